#pragma once
// A fixture for tests that drive one sequence node inside the stand-in host: the module loaded
// once per suite, and per test a fresh scene with node "seq" fed by scene time and feeding the
// mesh shape "shape".

#include "host_session.h"
#include "kvt_ObjSeqCacheData.h"

#include <fraskelhost/Host.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFnMesh.h>
#include <maya/MFnPluginData.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fraskel_test {

// The messages the host showed while the suite ran.
inline MessageLog gLog;

// What the mesh shape received.
struct MeshView {
    bool valid = false;
    int numVertices = -1;
    int numPolygons = -1;
    MFloatPointArray points;
    MIntArray counts, connects;
    MFloatArray u, v;
    MIntArray uvCounts, uvIds;
    MStringArray uvSets;
};

inline MeshView viewMesh(const MObject& data) {
    MeshView view;
    MStatus st;
    MFnMesh mesh(data, &st);
    if (!st) return view;
    view.valid = true;
    view.numVertices = mesh.numVertices();
    view.numPolygons = mesh.numPolygons();
    mesh.getPoints(view.points);
    mesh.getVertices(view.counts, view.connects);
    mesh.getUVSetNames(view.uvSets);
    mesh.getUVs(view.u, view.v);
    mesh.getAssignedUVs(view.uvCounts, view.uvIds);
    return view;
}

class NodeSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gLog.attach();
        MStringArray path;
        path.append(binDir().c_str());
        fhost::setScriptPath(path);
        ASSERT_TRUE(fhost::loadPlugin(modulePath("Fraskel_M85").c_str()));
    }
    static void TearDownTestSuite() {
        fhost::newScene();
        fhost::unloadPlugin("Fraskel_M85");
        MessageLog::detach();
    }

    void SetUp() override {
        fhost::newScene();
        MTime::setUIUnit(MTime::kFilm);
        MStatus st;
        node_ = fhost::createNode("kvtObjSequence", "seq", &st);
        ASSERT_TRUE(st);
        fhost::createNode("mesh", "shape", &st);
        ASSERT_TRUE(st);
        ASSERT_TRUE(fhost::connect(fhost::findPlug("time1.outTime"), plug("InTime")));
        ASSERT_TRUE(fhost::connect(plug("Mesh"), fhost::findPlug("shape.inMesh")));
        gLog.clear();
    }

    void TearDown() override {
        fhost::newScene();
        // Every cache and mesh object the node made went back to the host.
        EXPECT_EQ(fhost::liveDataObjects(), 0u);
    }

    static MPlug plug(const char* attribute) {
        return fhost::findPlug(MString("seq.") + attribute);
    }

    // Files start..stop of pattern ('#' the placeholder, four digits with leading zeros) shown
    // from scene frame display on.
    void setSequence(const std::string& pattern, int start, int stop, int display, bool caching) {
        pattern_ = pattern;
        ASSERT_TRUE(plug("Filename").setValue(MString(pattern.c_str())));
        ASSERT_TRUE(plug("PaddingChar").setValue(MString("#")));
        ASSERT_TRUE(plug("LeadingZeros").setValue(true));
        ASSERT_TRUE(plug("PaddingSize").setValue(4));
        ASSERT_TRUE(plug("StartFrame").setValue(start));
        ASSERT_TRUE(plug("StopFrame").setValue(stop));
        ASSERT_TRUE(plug("DisplayFrame").setValue(display));
        ASSERT_TRUE(plug("EnableCaching").setValue(caching));
    }

    // Moves scene time and reads what the shape shows; standard output goes to out_.
    MeshView showFrame(double sceneFrame) {
        fhost::setCurrentTime(MTime(sceneFrame, MTime::kFilm));
        return readShape();
    }
    MeshView readShape() {
        capture();
        MObject data;
        const MStatus st = fhost::findPlug("shape.inMesh").getValue(data);
        release();
        return st ? viewMesh(data) : MeshView();
    }
    MObject meshValue() {
        MObject data;
        capture();
        plug("Mesh").getValue(data);
        release();
        return data;
    }
    MObject cacheObject() {
        MObject data;
        plug("Obj-Cache").getValue(data);
        return data;
    }
    // Frame numbers in the node's cache, in the order they were added.
    std::vector<int32_t> cachedFrames() {
        std::vector<int32_t> frames;
        MFnPluginData fn(cacheObject());
        const MPxData* data = fn.constData();
        if (data == nullptr || data->typeId() != MTypeId(1090858)) {
            ADD_FAILURE() << "Obj-Cache holds no cache object";
            return frames;
        }
        const auto* cache = static_cast<const kvt_ObjSeqCacheData*>(data);
        for (const kvt_cacheDataSet& f : cache->getFrameCache()->frames())
            frames.push_back(f.getFrame());
        return frames;
    }

    MObject node_;
    std::string pattern_;
    std::string out_;

private:
    // Standard output (reports) goes to out_; standard error (a dot per zero-length vector) is
    // dropped.
    static void capture() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    void release() {
        testing::internal::GetCapturedStderr();
        out_ = testing::internal::GetCapturedStdout();
    }
};

} // namespace fraskel_test
