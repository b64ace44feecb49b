#pragma once
#include <maya/MFnData.h>

class OPENMAYA_EXPORT MFnMeshData : public MFnData {
public:
    MFnMeshData();
    MFnMeshData(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override;

    // A new, empty mesh data object that MFnMesh::create can fill.
    MObject create(MStatus* ReturnStatus = NULL);
};
