#pragma once
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFnBase.h>
#include <maya/MIntArray.h>
#include <maya/MStringArray.h>

// A polygon mesh. A new mesh has one UV set, "map1", with no UVs.
class OPENMAYA_EXPORT MFnMesh : public MFnBase {
public:
    MFnMesh();
    MFnMesh(const MObject& object, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override;

    // Builds the mesh inside parentOrOwner (a mesh data object) and attaches the function set.
    MObject create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                   const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                   MObject parentOrOwner = MObject::kNullObj, MStatus* ReturnStatus = NULL);

    int numVertices(MStatus* ReturnStatus = NULL) const;
    int numPolygons(MStatus* ReturnStatus = NULL) const;
    int numFaceVertices(MStatus* ReturnStatus = NULL) const;
    int numUVs(const MString* uvSet = NULL, MStatus* ReturnStatus = NULL) const;
    int numUVSets(MStatus* ReturnStatus = NULL) const;

    MStatus getPoints(MFloatPointArray& vertexArray) const;
    MStatus getVertices(MIntArray& vertexCount, MIntArray& vertexList) const;
    MStatus getUVSetNames(MStringArray& setNames) const;
    // uvSet NULL means the current (first) UV set.
    MStatus setUVs(const MFloatArray& uArray, const MFloatArray& vArray,
                   const MString* uvSet = NULL);
    MStatus getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet = NULL) const;
    MStatus assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds,
                      const MString* uvSet = NULL);
    MStatus getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds,
                           const MString* uvSet = NULL) const;
};
