#pragma once
#include <maya/MFnData.h>
#include <maya/MTypeId.h>

class MPxData;

class OPENMAYA_EXPORT MFnPluginData : public MFnData {
public:
    MFnPluginData();
    MFnPluginData(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override;

    // A new data object of the registered type, made with the type's creator; the function set
    // is attached to it. Fails with kNotFound for an unregistered id.
    MObject create(const MTypeId& id, MStatus* ReturnStatus = NULL);
    MPxData* data(MStatus* ReturnStatus = NULL);
    const MPxData* constData(MStatus* ReturnStatus = NULL) const;
    MTypeId typeId(MStatus* ReturnStatus = NULL) const;
};
