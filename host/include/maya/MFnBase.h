#pragma once
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

// Function sets operate on the object they are attached to.
class OPENMAYA_EXPORT MFnBase {
public:
    MFnBase();
    virtual ~MFnBase();
    virtual MFn::Type type() const;
    MObject object(MStatus* ReturnStatus = NULL) const;
    virtual MStatus setObject(const MObject& object);

protected:
    MObject object_;

private:
    MFnBase(const MFnBase&) = delete;
    MFnBase& operator=(const MFnBase&) = delete;
};
