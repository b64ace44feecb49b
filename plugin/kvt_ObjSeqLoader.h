#pragma once
// The sequence node: its mesh output shows the OBJ file of the sequence that belongs to the
// current time, read through the frame cache.

#include "kvt_frameCache.h"

#include <maya/MDataBlock.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

class kvt_ObjSeqLoader : public MPxNode {
public:
    kvt_ObjSeqLoader();
    ~kvt_ObjSeqLoader() override;

    void postConstructor() override;
    MStatus compute(const MPlug& plug, MDataBlock& data) override;

    static void* creator();
    static MStatus initialize();
    // Drops the attribute handles once the type is deregistered.
    static void releaseAttributes();

    // The sequence frame for the current InTime, or -1 outside the frame window.
    int getFrameNumber(MDataBlock& data);
    // kFailure: Filename empty; kInvalidParameter: time outside the window; the name is left
    // untouched on both.
    MStatus getFrameFileName(MDataBlock& data, MString& fileName);
    // Never null; an empty geometry on every failing path. Frames come shared from the cache.
    kvt_frameGeometryRef getFrameGeometry(MDataBlock& data, bool cachingEnabled, MStatus* status);
    // kNotFound when the reader fails; its reason then goes to standard output.
    MStatus loadObjFrame(MString fileName, kvt_frameGeometry* geometry);
    MStatus clearCache(MDataBlock& data);
    // Appends the geometry's points, triangles and UVs (uArray and vArray are cleared first).
    MStatus fillMeshArrays(const kvt_frameGeometry& geometry, MFloatPointArray& mPoints,
                           MIntArray& polyCounts, MIntArray& polyConn, MIntArray& uvCount,
                           MFloatArray& uArray, MFloatArray& vArray, MIntArray& uvID);

    static const MTypeId id;
    static const MString typeName;

    static MObject Filename;
    static MObject PaddingChar;
    static MObject LeadingZeros;
    static MObject PaddingSize;
    static MObject InTime;
    static MObject EnableCaching;
    static MObject StartFrame;
    static MObject StopFrame;
    static MObject DisplayFrame;
    static MObject Mesh;
    static MObject ObjCache;
    static MObject ClearCacheIn;
    static MObject ClearCache;

    static const MString FilenameLongName, FilenameShortName;
    static const MString PaddingCharLongName, PaddingCharShortName;
    static const MString LeadingZerosLongName, LeadingZerosShortName;
    static const MString PaddingSizeLongName, PaddingSizeShortName;
    static const MString InTimeLongName, InTimeShortName;
    static const MString EnableCachingLongName, EnableCachingShortName;
    static const MString StartFrameLongName, StartFrameShortName;
    static const MString StopFrameLongName, StopFrameShortName;
    static const MString DisplayFrameLongName, DisplayFrameShortName;
    static const MString MeshLongName, MeshShortName;
    static const MString ObjCacheLongName, ObjCacheShortName;
    static const MString ClearCacheInLongName, ClearCacheInShortName;
    static const MString ClearCacheLongName, ClearCacheShortName;

private:
    MStatus evaluate(const MPlug& plug, MDataBlock& data);
    void buildMesh(const kvt_frameGeometry& geometry, MDataBlock& data);
};
