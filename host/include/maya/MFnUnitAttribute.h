/*
 * Function set for attributes whose value carries a unit: angle, distance or time. A time default
 * can be given either as a plain double or as an MTime. getDefault returns it as an MTime, and
 * unitType reports which kind was created.
 */
#pragma once
#include <maya/MFnAttribute.h>
#include <maya/MTime.h>

class OPENMAYA_EXPORT MFnUnitAttribute : public MFnAttribute {
public:
    enum Type { kInvalid = 0, kAngle, kDistance, kTime, kLast };

    MFnUnitAttribute();
    MFnUnitAttribute(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override;

    // For time attributes the default is in the current UI unit.
    MObject create(const MString& fullName, const MString& briefName, Type unitType,
                   double defaultValue = 0.0, MStatus* ReturnStatus = NULL);
    MObject create(const MString& fullName, const MString& briefName, const MTime& defaultValue,
                   MStatus* ReturnStatus = NULL);
    Type unitType(MStatus* ReturnStatus = NULL) const;
    MStatus getDefault(MTime& value) const;
};
