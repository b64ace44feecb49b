/*
 * Function set for numeric attributes: create makes one from a long name, a short name, an
 * MFnNumericData::Type and a double default, and unitType and getDefault read them back.
 */
#pragma once
#include <maya/MFnAttribute.h>
#include <maya/MFnNumericData.h>

class OPENMAYA_EXPORT MFnNumericAttribute : public MFnAttribute {
public:
    MFnNumericAttribute();
    MFnNumericAttribute(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override;

    MObject create(const MString& fullName, const MString& briefName,
                   MFnNumericData::Type unitType, double defaultValue = 0.0,
                   MStatus* ReturnStatus = NULL);
    MFnNumericData::Type unitType(MStatus* ReturnStatus = NULL) const;
    MStatus getDefault(double& value) const;
};
