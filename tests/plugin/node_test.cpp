// The sequence node inside the stand-in host: attributes, frame naming, evaluation with the frame
// cache, mesh assembly. The module is loaded the way the host loads it.
#include "host_session.h"
#include "kvt_ObjSeqCacheData.h"
#include "node_session.h"
#include "nvio/nvobjreader.h"

#include <fraskelhost/Host.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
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

using fraskel_test::TempDir;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using fraskel_test::gLog;
using fraskel_test::MeshView;

// Copies an MIntArray into a std::vector, so gtest can compare it with EXPECT_EQ and print both
// sides on a mismatch.
std::vector<int> toVector(const MIntArray& a) {
    std::vector<int> v;
    for (unsigned i = 0; i < a.length(); ++i)
        v.push_back(a[i]);
    return v;
}

// Adds patterns relative to a temporary folder, and ways to re-evaluate the current frame without
// moving scene time.
class SequenceNode : public fraskel_test::NodeSession {
protected:
    // Pattern in dir; window start..stop shown from scene frame display.
    void setSequence(const TempDir& dir, const std::string& pattern, int start, int stop,
                     int display, bool caching) {
        // dir.file turns the pattern into a full path inside the folder. The base class keeps it
        // in pattern_ for touchFilename.
        NodeSession::setSequence(dir.file(pattern), start, stop, display, caching);
    }
    // Makes Mesh dirty without moving time, so the same frame is evaluated again.
    void touchFilename() { ASSERT_TRUE(plug("Filename").setValue(MString(pattern_.c_str()))); }
    // Records the new pattern and then writes it, which dirties Mesh. Scene time stays put, so
    // readShape evaluates the current frame under the new name.
    void setFilename(const std::string& pattern) {
        pattern_ = pattern;
        touchFilename();
    }
};

// ---------------------------------------------------------------------------------------------
// Attributes

TEST_F(SequenceNode, HasTheThirteenAttributesInOrderWithTheirFlags) {
    // One row per attribute, in index order, with the flags the host must report.
    struct Row {
        const char* longName;
        const char* shortName;
        bool connectable, keyable, readable, writable, storable, hidden;
    };
    const Row rows[] = {
        {"Filename", "ifnm", true, false, true, true, true, false},
        {"PaddingChar", "ipac", true, false, true, true, true, false},
        {"LeadingZeros", "ipab", true, false, false, true, true, false},
        {"PaddingSize", "ipas", true, true, true, true, true, false},
        {"InTime", "itim", true, true, false, true, true, true},
        {"EnableCaching", "ieca", true, false, false, true, true, false},
        {"StartFrame", "idas", true, false, false, true, true, false},
        {"StopFrame", "idae", true, false, false, true, true, false},
        {"DisplayFrame", "itst", true, false, false, true, true, false},
        {"Mesh", "omsh", true, false, true, true, false, true},
        {"Obj-Cache", "ocac", false, false, true, true, true, true},
        {"ClearCacheIn", "occi", false, false, false, true, false, true},
        {"ClearCache", "occc", false, false, true, false, false, true},
    };
    MFnDependencyNode fn(node_);
    EXPECT_EQ(fn.typeName(), MString("kvtObjSequence"));
    EXPECT_EQ(fn.typeId(), MTypeId(1090857));
    // This is an ASSERT, not an EXPECT, because the loop below asks for exactly 13 indices. A
    // shorter list stops here instead of reading a missing index.
    ASSERT_EQ(fn.attributeCount(), 13u);
    for (unsigned i = 0; i < 13; ++i) {
        const Row& r = rows[i];
        MFnAttribute a(fn.attribute(i));
        // The trace names the attribute, so a failing flag shows which row it came from.
        SCOPED_TRACE(r.longName);
        EXPECT_EQ(a.name(), MString(r.longName));
        EXPECT_EQ(a.shortName(), MString(r.shortName));
        EXPECT_EQ(a.isConnectable(), r.connectable);
        EXPECT_EQ(a.isKeyable(), r.keyable);
        EXPECT_EQ(a.isReadable(), r.readable);
        EXPECT_EQ(a.isWritable(), r.writable);
        EXPECT_EQ(a.isStorable(), r.storable);
        EXPECT_EQ(a.isHidden(), r.hidden);
    }
}

TEST_F(SequenceNode, NewNodeHasTheDefaults) {
    MStatus st;
    // A second, unconnected node shows the defaults: "seq" has InTime connected to scene time.
    fhost::createNode("kvtObjSequence", "fresh", &st);
    ASSERT_TRUE(st);
    auto fresh = [](const char* a) { return fhost::findPlug(MString("fresh.") + a); };
    MTime inTime;
    ASSERT_TRUE(fresh("InTime").getValue(inTime));
    // An unconnected InTime reads film frame 1.
    EXPECT_DOUBLE_EQ(inTime.as(MTime::kFilm), 1.0);
    EXPECT_FALSE(fresh("EnableCaching").asBool());
    EXPECT_FALSE(fresh("LeadingZeros").asBool());
    for (const char* a : {"PaddingSize", "StartFrame", "StopFrame", "DisplayFrame"})
        EXPECT_EQ(fresh(a).asInt(), 0) << a;
    EXPECT_EQ(fresh("Filename").asString(), MString(""));
    // The post-constructor gave it an empty cache.
    MObject cache;
    // Reading Obj-Cache of a node that was never evaluated must already give a plug-in data
    // object.
    ASSERT_TRUE(fresh("Obj-Cache").getValue(cache));
    MFnPluginData fn(cache);
    ASSERT_NE(fn.constData(), nullptr);
    EXPECT_EQ(fn.constData()->name(), MString("ObjSeqCache"));
    EXPECT_EQ(static_cast<const kvt_ObjSeqCacheData*>(fn.constData())->getFrameCache()->size(), 0u);
}

TEST_F(SequenceNode, InputsThatDirtyTheMeshAndOnesThatDoNot) {
    MStatus st;
    // An unconnected node is used so that only the plug being set can dirty its outputs, and
    // InTime can be set directly.
    fhost::createNode("kvtObjSequence", "free", &st);
    ASSERT_TRUE(st);
    auto free = [](const char* a) { return fhost::findPlug(MString("free.") + a); };
    // Pulls Mesh and ClearCache so both are clean before each input is changed. Standard output is
    // captured because evaluating Mesh prints lines.
    auto cleanOutputs = [&] {
        MObject ignored;
        CaptureStdout();
        free("Mesh").getValue(ignored);
        free("ClearCache").asBool();
        GetCapturedStdout();
        ASSERT_FALSE(free("Mesh").isDirty());
        ASSERT_FALSE(free("ClearCache").isDirty());
    };
    struct Input {
        const char* name;
        void (*set)(MPlug);
    };
    // Each of these eight inputs must dirty Mesh but never ClearCache.
    const Input affecting[] = {
        {"Filename", [](MPlug p) { p.setValue(MString("x_#.obj")); }},
        {"InTime", [](MPlug p) { p.setValue(MTime(5.0, MTime::kFilm)); }},
        {"PaddingSize", [](MPlug p) { p.setValue(3); }},
        {"PaddingChar", [](MPlug p) { p.setValue(MString("@")); }},
        {"LeadingZeros", [](MPlug p) { p.setValue(true); }},
        {"StartFrame", [](MPlug p) { p.setValue(2); }},
        {"StopFrame", [](MPlug p) { p.setValue(9); }},
        {"DisplayFrame", [](MPlug p) { p.setValue(4); }},
    };
    for (const Input& in : affecting) {
        SCOPED_TRACE(in.name);
        cleanOutputs();
        in.set(free(in.name));
        EXPECT_TRUE(free("Mesh").isDirty());
        EXPECT_FALSE(free("ClearCache").isDirty());
    }

    cleanOutputs();
    // EnableCaching alone does not dirty Mesh. That is why the tests below call touchFilename
    // after toggling it to force a new evaluation.
    ASSERT_TRUE(free("EnableCaching").setValue(true));
    EXPECT_FALSE(free("Mesh").isDirty());

    cleanOutputs();
    // ClearCacheIn drives only ClearCache and leaves the mesh clean.
    ASSERT_TRUE(free("ClearCacheIn").setValue(true));
    EXPECT_TRUE(free("ClearCache").isDirty());
    EXPECT_FALSE(free("Mesh").isDirty());
}

// ---------------------------------------------------------------------------------------------
// Frame and file-name resolution, seen through which file the node reads

struct NamingCase {
    const char* pattern;
    const char* paddingChar;
    bool leadingZeros;
    int paddingSize;
    // The file number shown at a scene frame is start + (sceneFrame - display), kept within
    // start..stop. For example, 1 + (12 - 10) = 3 gives walk_0003.obj.
    int start, stop, display;
    double sceneFrame;
    const char* file; // the file the node must read; null: no frame at this time
};

class SequenceNaming : public SequenceNode, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(SequenceNaming, ReadsTheFileThePatternNames) {
    const NamingCase& c = GetParam();
    TempDir dir;
    // The triangle fixture is stored under the expected name. For a case with no file, the folder
    // stays empty, so any read would fail.
    if (c.file != nullptr) dir.put("triangle.obj", c.file);
    ASSERT_TRUE(plug("Filename").setValue(MString(dir.file(c.pattern).c_str())));
    ASSERT_TRUE(plug("PaddingChar").setValue(MString(c.paddingChar)));
    ASSERT_TRUE(plug("LeadingZeros").setValue(c.leadingZeros));
    ASSERT_TRUE(plug("PaddingSize").setValue(c.paddingSize));
    ASSERT_TRUE(plug("StartFrame").setValue(c.start));
    ASSERT_TRUE(plug("StopFrame").setValue(c.stop));
    ASSERT_TRUE(plug("DisplayFrame").setValue(c.display));
    const MeshView mesh = showFrame(c.sceneFrame);
    if (c.file != nullptr) {
        // out_ is printed on failure to show what the node wrote while evaluating.
        EXPECT_TRUE(gLog.errors().empty()) << out_;
        ASSERT_TRUE(mesh.valid);
        EXPECT_EQ(mesh.numPolygons, 1) << out_;
    } else {
        // Outside the window no host message appears at all. The only sign is the "Error checking
        // Cache" line on standard output.
        EXPECT_TRUE(gLog.lines.empty());
        EXPECT_NE(out_.find("Error checking Cache"), std::string::npos) << out_;
    }
}

constexpr int kMaxInt = 2147483647;

// Worked cases: a run of placeholders ("####") is replaced once, while separate ones ("a#b#c") are
// each replaced. Padding never truncates (12345 stays five digits). An empty PaddingChar leaves
// the name untouched, and "@x" acts as '@', so "@@" with padding 2 gives 07. Scene 12.7 truncates
// to 12, giving file 3, while 9.9 truncates to 9, which is before display 10. Display and scene at
// INT_MIN still give kMaxInt without overflow. A window with start above stop, or start -5 at
// scene 0, reads nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, SequenceNaming,
    ::testing::Values(NamingCase{"walk_#.obj", "#", true, 4, 1, 100, 10, 12, "walk_0003.obj"},
                      NamingCase{"walk_####.obj", "#", true, 4, 1, 100, 10, 12, "walk_0003.obj"},
                      NamingCase{"walk_#.obj", "#", true, 4, 1, 100, 10, 10, "walk_0001.obj"},
                      NamingCase{"walk_#.obj", "#", true, 4, 1, 100, 10, 109, "walk_0100.obj"},
                      NamingCase{"walk_#.obj", "#", true, 4, 1, 100, 10, 9, nullptr},
                      NamingCase{"walk_#.obj", "#", true, 4, 1, 100, 10, 110, nullptr},
                      NamingCase{"walk_#.obj", "#", true, 4, 20, 10, 10, 10, nullptr},
                      NamingCase{"walk_#.obj", "#", true, 4, -5, 5, 0, 0, nullptr},
                      NamingCase{"walk_#.obj", "#", false, 4, 7, 7, 0, 0, "walk_7.obj"},
                      NamingCase{"walk_#.obj", "#", true, 4, 12345, 12345, 0, 0, "walk_12345.obj"},
                      NamingCase{"#.obj", "#", false, 0, 7, 7, 0, 0, "7.obj"},
                      NamingCase{"shot.#", "#", false, 0, 7, 7, 0, 0, "shot.7"},
                      NamingCase{"a#b#c", "#", false, 0, 7, 7, 0, 0, "a7b7c"},
                      NamingCase{"walk.obj", "#", false, 0, 7, 7, 0, 0, "walk.obj"},
                      NamingCase{"walk_#.obj", "", false, 0, 7, 7, 0, 0, "walk_#.obj"},
                      NamingCase{"walk_@@.obj", "@x", true, 2, 7, 7, 0, 0, "walk_07.obj"},
                      // Fractional times truncate toward zero.
                      NamingCase{"walk_#.obj", "#", false, 0, 1, 100, 10, 12.7, "walk_3.obj"},
                      NamingCase{"walk_#.obj", "#", false, 0, 1, 100, 10, 9.9, nullptr},
                      NamingCase{"walk_#.obj", "#", false, 0, 5, 9, 0, -0.7, "walk_5.obj"},
                      // Ten digits and 32-bit extremes.
                      NamingCase{"walk_#.obj", "#", false, 0, 1000000000, kMaxInt, 0, 0,
                                 "walk_1000000000.obj"},
                      NamingCase{"walk_#.obj", "#", false, 0, kMaxInt, kMaxInt, -2147483647 - 1,
                                 -2147483647 - 1, "walk_2147483647.obj"},
                      NamingCase{"walk_#.obj", "#", false, 0, 0, kMaxInt, 10, 5, nullptr}));

// ---------------------------------------------------------------------------------------------
// Evaluation and the frame cache

TEST_F(SequenceNode, FirstEvaluationWithCachingReadsAndCachesTheFrame) {
    TempDir dir;
    dir.put("triangle.obj", "walk_0001.obj");
    setSequence(dir, "walk_#.obj", 1, 10, 1, true);
    // The post-constructor's empty cache is kept, to show that evaluation stores a new object
    // instead of changing it.
    const MObject emptyCache = cacheObject();
    const MeshView mesh = showFrame(1);
    ASSERT_TRUE(mesh.valid);
    EXPECT_EQ(mesh.numPolygons, 1);
    // A successful read leaves no host message.
    EXPECT_TRUE(gLog.lines.empty());
    EXPECT_NE(cacheObject(), emptyCache); // a new cache object, the old one untouched
    EXPECT_EQ(cachedFrames(), std::vector<int32_t>{1});
}

TEST_F(SequenceNode, LargestFrameNumberIsCachedWithoutAHugeIndex) {
    TempDir dir;
    // quad.obj gives two polygons and triangle.obj one, so the polygon count tells which file was
    // read.
    dir.put("triangle.obj", "walk_2147483647.obj");
    dir.put("quad.obj", "walk_0001.obj");
    // Display 0 makes scene frame 0 show StartFrame, the largest int.
    setSequence(dir, "walk_#.obj", 2147483647, 2147483647, 0, true);
    EXPECT_EQ(showFrame(0).numPolygons, 1);
    ASSERT_TRUE(plug("StartFrame").setValue(1));
    ASSERT_TRUE(plug("StopFrame").setValue(1));
    // Changing the window dirties Mesh, so the same scene frame 0 now names walk_0001.obj.
    EXPECT_EQ(showFrame(0).numPolygons, 2);
    EXPECT_TRUE(gLog.errors().empty());
    // The entries follow insertion order, so the largest frame came first even though it is the
    // larger number.
    EXPECT_EQ(cachedFrames(), (std::vector<int32_t>{2147483647, 1}));
}

TEST_F(SequenceNode, FramesThreeFourThreeReadTwiceAndCacheInOrder) {
    TempDir dir;
    dir.put("triangle.obj", "walk_0003.obj");
    dir.put("quad.obj", "walk_0004.obj");
    setSequence(dir, "walk_#.obj", 1, 10, 1, true);
    EXPECT_EQ(showFrame(3).numPolygons, 1);
    EXPECT_EQ(showFrame(4).numPolygons, 2);
    // Nothing on disk any more: frame 3 can only come from the cache.
    dir.remove("walk_0003.obj");
    dir.remove("walk_0004.obj");
    // A cache hit must neither read the disk nor make a new cache object, so the current one is
    // kept for the identity check.
    const MObject cacheBefore = cacheObject();
    EXPECT_EQ(showFrame(3).numPolygons, 1);
    EXPECT_TRUE(gLog.errors().empty());
    EXPECT_EQ(cacheObject(), cacheBefore);
    EXPECT_EQ(cachedFrames(), (std::vector<int32_t>{3, 4}));
}

TEST_F(SequenceNode, MissingFileWithCachingIsReportedAndRetried) {
    TempDir dir;
    dir.put("triangle.obj", "walk_0001.obj");
    setSequence(dir, "walk_#.obj", 1, 10, 1, true);
    ASSERT_EQ(showFrame(1).numPolygons, 1);
    const MObject meshBefore = meshValue();
    const MObject cacheBefore = cacheObject();
    gLog.clear();

    // The output plug is read directly, not the shape, so the node's MObject can be compared with
    // the one before.
    fhost::setCurrentTime(MTime(2.0, MTime::kFilm));
    out_.clear();
    const MObject meshAfter = meshValue();
    const std::string out = out_;
    // Exactly one error, even though the read failed. The reader's own reason goes to standard
    // output instead.
    EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
    EXPECT_EQ(meshAfter, meshBefore); // no new value
    EXPECT_EQ(cacheObject(), cacheBefore);
    EXPECT_EQ(cachedFrames(), std::vector<int32_t>{1});
    // The reader's reason names the file.
    EXPECT_NE(out.find(dir.file("walk_0002.obj")), std::string::npos) << out;

    // The file appears; the next evaluation reads it.
    dir.put("quad.obj", "walk_0002.obj");
    gLog.clear();
    // The failed frame was not remembered as a miss. Re-evaluating the same frame with the file
    // now present reads it and caches it after frame 1.
    touchFilename();
    EXPECT_EQ(readShape().numPolygons, 2);
    EXPECT_TRUE(gLog.errors().empty());
    EXPECT_EQ(cachedFrames(), (std::vector<int32_t>{1, 2}));
}

TEST_F(SequenceNode, MissingFileWithoutCachingShowsAnEmptyMeshAndTheError) {
    TempDir dir;
    setSequence(dir, "walk_#.obj", 1, 10, 1, false);
    // With caching off, a failed read replaces the mesh with an empty one, where with caching on
    // the old mesh stays.
    const MeshView mesh = showFrame(2);
    ASSERT_TRUE(mesh.valid);
    EXPECT_EQ(mesh.numVertices, 0);
    EXPECT_EQ(mesh.numPolygons, 0);
    EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
    EXPECT_NE(out_.find(dir.file("walk_0002.obj")), std::string::npos) << out_;
    // The two number lines of the (empty) mesh build.
    EXPECT_NE(out_.find("0\n0\n"), std::string::npos) << out_;
    // A failed read adds nothing to the cache.
    EXPECT_TRUE(cachedFrames().empty());
}

TEST_F(SequenceNode, UnreadableFileReportsTheReadersReason) {
    TempDir dir;
    // bad_face.obj is a fixture the reader rejects. Its reason is printed after the file path and
    // a colon.
    dir.put("bad_face.obj", "walk_0001.obj");
    setSequence(dir, "walk_#.obj", 1, 10, 1, true);
    showFrame(1);
    EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
    EXPECT_NE(out_.find(dir.file("walk_0001.obj") + ":"), std::string::npos) << out_;
    EXPECT_TRUE(cachedFrames().empty());
}

TEST_F(SequenceNode, EmptyFilenameWarnsOnEveryEvaluationEvenWithTheFrameCached) {
    TempDir dir;
    // Caching is on and a window is set, but Filename stays empty.
    ASSERT_TRUE(plug("EnableCaching").setValue(true));
    ASSERT_TRUE(plug("StopFrame").setValue(10));
    const MObject meshBefore = meshValue();
    gLog.clear();
    showFrame(1);
    showFrame(2);
    // One warning per evaluation, with no error and no new output value.
    EXPECT_EQ(gLog.warnings(),
              (std::vector<std::string>{"No Filename for ObjLoad", "No Filename for ObjLoad"}));
    EXPECT_TRUE(gLog.errors().empty());
    EXPECT_EQ(meshValue(), meshBefore);

    // A cached frame belongs to its file; an empty Filename names none.
    dir.put("triangle.obj", "walk_0003.obj");
    // Start 0 with display 0 maps scene frame 3 to walk_0003.obj.
    setSequence(dir, "walk_#.obj", 0, 10, 0, true);
    ASSERT_EQ(showFrame(3).numPolygons, 1);
    const MObject meshOfFrame3 = meshValue();
    gLog.clear();
    // Emptying Filename dirties Mesh. The next evaluation warns and keeps the mesh, although frame
    // 3 is cached.
    ASSERT_TRUE(plug("Filename").setValue(MString("")));
    EXPECT_EQ(meshValue(), meshOfFrame3); // no new value
    EXPECT_EQ(gLog.warnings(), std::vector<std::string>{"No Filename for ObjLoad"});
    // The cache keeps frame 3; only the lookup under an empty name is skipped.
    EXPECT_EQ(cachedFrames(), std::vector<int32_t>{3});
}

TEST_F(SequenceNode, CachedFramesBelongToTheFileTheyWereReadFrom) {
    TempDir dir;
    dir.put("triangle.obj", "walk_0001.obj");
    dir.put("triangle.obj", "walk_0002.obj");
    dir.put("quad.obj", "take2_0001.obj");
    setSequence(dir, "walk_#.obj", 1, 10, 1, true);
    ASSERT_EQ(showFrame(1).numPolygons, 1);
    ASSERT_EQ(showFrame(2).numPolygons, 1);
    const MObject cacheOfWalk = cacheObject();

    // Another take under the same frame numbers: its own file, not the cached one.
    fhost::setCurrentTime(MTime(1.0, MTime::kFilm));
    gLog.clear();
    setFilename(dir.file("take2_#.obj"));
    EXPECT_EQ(readShape().numPolygons, 2);
    EXPECT_TRUE(gLog.lines.empty());
    // Reading the new take's frame stores a new cache object.
    EXPECT_NE(cacheObject(), cacheOfWalk);
    // Frame 1's entry was replaced where it stood, not added a second time.
    EXPECT_EQ(cachedFrames(), (std::vector<int32_t>{1, 2}));
    // The object saved after walk's frames still holds three indices for frame 1, one triangle,
    // although the current cache now holds the quad for that frame.
    MFnPluginData before(cacheOfWalk);
    EXPECT_EQ(static_cast<const kvt_ObjSeqCacheData*>(before.constData())
                  ->getFrameCache()
                  ->find(1)
                  ->indices.size(),
              3u)
        << "the stored cache object is never changed";

    // Toggling caching brings back the new take's frame, from the cache once the file is gone.
    dir.remove("take2_0001.obj");
    // With caching off and the file gone, frame 1 gives an empty mesh and an error, so the cache
    // is not consulted while off.
    ASSERT_TRUE(plug("EnableCaching").setValue(false));
    touchFilename();
    EXPECT_EQ(readShape().numPolygons, 0);
    EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
    gLog.clear();
    ASSERT_TRUE(plug("EnableCaching").setValue(true));
    // Turning caching back on needs an evaluation, and the cache then gives take2's frame 1, the
    // quad.
    touchFilename();
    EXPECT_EQ(readShape().numPolygons, 2);
    EXPECT_TRUE(gLog.lines.empty());

    // Frame 2 of the new take was never read: a miss, not the old take's frame.
    const MObject meshOfTake2 = meshValue();
    // take2 has no frame 2 on disk or in the cache. The read fails and the mesh keeps its value
    // rather than showing walk's frame 2.
    fhost::setCurrentTime(MTime(2.0, MTime::kFilm));
    EXPECT_EQ(meshValue(), meshOfTake2); // no new value
    EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});

    // Back to the first take: frame 2 is still cached under its name; frame 1 was replaced.
    dir.remove("walk_0001.obj");
    dir.remove("walk_0002.obj");
    gLog.clear();
    // Time is still at frame 2, and walk's frame 2 is still cached under walk's name.
    setFilename(dir.file("walk_#.obj"));
    EXPECT_EQ(readShape().numPolygons, 1);
    EXPECT_TRUE(gLog.lines.empty());
    gLog.clear();
    const MObject meshOfWalk2 = meshValue();
    // Walk's frame 1 entry was replaced by take2's, so this is a miss. The file is gone, so the
    // read fails and the output stays.
    fhost::setCurrentTime(MTime(1.0, MTime::kFilm));
    EXPECT_EQ(meshValue(), meshOfWalk2);
    EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
}

TEST_F(SequenceNode, TimeOutsideTheWindowKeepsTheMeshQuietly) {
    TempDir dir;
    dir.put("triangle.obj", "walk_0001.obj");
    // The window holds only frame 1, so scene frame 2 falls outside it.
    setSequence(dir, "walk_#.obj", 1, 1, 1, true);
    ASSERT_EQ(showFrame(1).numPolygons, 1);
    const MObject meshBefore = meshValue();
    gLog.clear();
    fhost::setCurrentTime(MTime(2.0, MTime::kFilm));
    out_.clear();
    EXPECT_EQ(meshValue(), meshBefore);
    EXPECT_TRUE(gLog.lines.empty());
    // rfind at position 0 requires the output to begin with this line, so nothing was printed
    // before it.
    EXPECT_EQ(out_.rfind("Error checking Cache", 0), 0u) << out_;
}

TEST_F(SequenceNode, ClearCacheEmptiesTheCache) {
    TempDir dir;
    dir.put("triangle.obj", "walk_0001.obj");
    dir.put("triangle.obj", "walk_0002.obj");
    setSequence(dir, "walk_#.obj", 1, 10, 1, true);
    showFrame(1);
    showFrame(2);
    ASSERT_EQ(cachedFrames(), (std::vector<int32_t>{1, 2}));
    // Setting ClearCacheIn only dirties ClearCache. Pulling ClearCache with asBool runs the clear
    // and leaves the plug clean.
    ASSERT_TRUE(plug("ClearCacheIn").setValue(true));
    EXPECT_TRUE(plug("ClearCache").isDirty());
    plug("ClearCache").asBool();
    EXPECT_TRUE(cachedFrames().empty());
    EXPECT_FALSE(plug("ClearCache").isDirty());

    // Frame 1 is read from disk again.
    dir.remove("walk_0001.obj");
    // With the cache empty and walk_0001.obj removed, frame 1 must fail on disk, which proves the
    // clear took effect.
    gLog.clear();
    showFrame(1);
    EXPECT_EQ(gLog.errors(), std::vector<std::string>{"Error Reading File"});
}

TEST_F(SequenceNode, CachingOffThenOnFindsTheFramesCachedBefore) {
    TempDir dir;
    dir.put("triangle.obj", "walk_0001.obj");
    dir.put("quad.obj", "walk_0002.obj");
    setSequence(dir, "walk_#.obj", 1, 10, 1, true);
    showFrame(1);
    ASSERT_TRUE(plug("EnableCaching").setValue(false));
    // With caching off, frame 2 is read from disk and not added.
    EXPECT_EQ(showFrame(2).numPolygons, 2);
    EXPECT_EQ(cachedFrames(), std::vector<int32_t>{1}); // nothing added while off

    dir.remove("walk_0001.obj");
    // Frames cached before caching was switched off are still found once it is back on, even with
    // the file removed.
    ASSERT_TRUE(plug("EnableCaching").setValue(true));
    EXPECT_EQ(showFrame(1).numPolygons, 1);
    EXPECT_TRUE(gLog.errors().empty());
}

TEST_F(SequenceNode, CacheObjectsStayIndependent) {
    TempDir dir;
    dir.put("triangle.obj", "walk_0001.obj");
    dir.put("quad.obj", "walk_0002.obj");
    setSequence(dir, "walk_#.obj", 1, 10, 1, true);
    showFrame(1);
    const MObject afterOne = cacheObject();
    showFrame(2);
    // The object stored after frame 1 was not changed when frame 2 was added.
    MFnPluginData fn(afterOne);
    const auto* first = static_cast<const kvt_ObjSeqCacheData*>(fn.constData());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getFrameCache()->size(), 1u);
    EXPECT_EQ(cachedFrames(), (std::vector<int32_t>{1, 2}));
}

// ---------------------------------------------------------------------------------------------
// Mesh assembly

TEST_F(SequenceNode, MeshCarriesTheReadersTrianglesPointsAndUVs) {
    TempDir dir;
    dir.put("quad.obj", "walk_0001.obj");
    // The expected geometry comes from reading the file with nvObjReader directly, apart from the
    // node.
    kvt_frameGeometry g;
    nvObjReader reader;
    ASSERT_TRUE(reader.read(dir.file("walk_0001.obj").c_str(), g.vertexCount, g.indices,
                            g.positions, g.normals, g.tangents, g.binormals, g.texCoords));
    // positions holds x, y, z for each vertex and texCoords holds u, v, so n is positions.size() /
    // 3.
    const int n = int(g.positions.size() / 3);
    ASSERT_EQ(g.texCoords.size(), size_t(2 * n));

    // With caching off, the mesh is built straight from this read.
    setSequence(dir, "walk_#.obj", 1, 1, 1, false);
    const MeshView mesh = showFrame(1);
    ASSERT_TRUE(mesh.valid);
    ASSERT_EQ(mesh.numPolygons, 2);
    ASSERT_EQ(mesh.numVertices, n);
    // The quad arrives as two triangles, with one polygon count and one UV count per triangle.
    EXPECT_EQ(toVector(mesh.counts), (std::vector<int>{3, 3}));
    EXPECT_EQ(toVector(mesh.uvCounts), (std::vector<int>{3, 3}));
    EXPECT_EQ(toVector(mesh.connects), std::vector<int>(g.indices.begin(), g.indices.end()));
    // UV ids equal vertex ids: one UV per vertex, in the first UV set, "map1".
    EXPECT_EQ(toVector(mesh.uvIds), toVector(mesh.connects));
    ASSERT_EQ(mesh.points.length(), unsigned(n));
    ASSERT_EQ(mesh.u.length(), unsigned(n));
    ASSERT_EQ(mesh.v.length(), unsigned(n));
    ASSERT_GE(mesh.uvSets.length(), 1u);
    EXPECT_EQ(mesh.uvSets[0], MString("map1"));
    for (unsigned i = 0; i < unsigned(n); ++i) {
        // Each point is the reader's position with w set to 1.
        EXPECT_EQ(mesh.points[i], MFloatPoint(g.positions[3 * i], g.positions[3 * i + 1],
                                              g.positions[3 * i + 2], 1.0f))
            << i;
        EXPECT_EQ(mesh.u[i], g.texCoords[2 * i]) << i;
        EXPECT_EQ(mesh.v[i], g.texCoords[2 * i + 1]) << i;
    }
    // The two number lines: floats of texture coordinates, then vertices.
    EXPECT_EQ(out_, std::to_string(2 * n) + "\n" + std::to_string(n) + "\n");
}

} // namespace
