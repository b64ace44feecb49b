#pragma once
#include <maya/MFnBase.h>
#include <maya/MString.h>

// Flags and names of an attribute. Defaults of a new attribute: readable, writable, connectable,
// storable, not keyable, not hidden.
class OPENMAYA_EXPORT MFnAttribute : public MFnBase {
public:
    MFnAttribute();
    MFnAttribute(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override;

    MString name() const;
    MString shortName() const;

    bool isReadable(MStatus* ReturnStatus = NULL) const;
    bool isWritable(MStatus* ReturnStatus = NULL) const;
    bool isConnectable(MStatus* ReturnStatus = NULL) const;
    bool isStorable(MStatus* ReturnStatus = NULL) const;
    bool isKeyable(MStatus* ReturnStatus = NULL) const;
    bool isHidden(MStatus* ReturnStatus = NULL) const;

    MStatus setReadable(bool state);
    MStatus setWritable(bool state);
    MStatus setConnectable(bool state);
    MStatus setStorable(bool state);
    MStatus setKeyable(bool state);
    MStatus setHidden(bool state);
};
