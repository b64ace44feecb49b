/*
 * Function set for attributes whose value is a data object. One create takes a built-in
 * MFnData::Type and the other takes a plug-in type id registered through MFnPlugin::registerData.
 * Both accept optional default data, and attrType reads the kind back.
 */
#pragma once
#include <maya/MFnAttribute.h>
#include <maya/MFnData.h>
#include <maya/MTypeId.h>

class OPENMAYA_EXPORT MFnTypedAttribute : public MFnAttribute {
public:
    MFnTypedAttribute();
    MFnTypedAttribute(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override;

    MObject create(const MString& fullName, const MString& briefName, MFnData::Type type,
                   const MObject& defaultData = MObject::kNullObj, MStatus* ReturnStatus = NULL);
    // An attribute holding plug-in data of the registered type id.
    MObject create(const MString& fullName, const MString& briefName, const MTypeId& id,
                   const MObject& defaultData = MObject::kNullObj, MStatus* ReturnStatus = NULL);
    MFnData::Type attrType(MStatus* ReturnStatus = NULL) const;
};
