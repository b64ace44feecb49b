// Loading the plug-in modules: exports, registration, the companion script, API versions.
#include "host_session.h"

#include <fraskelhost/Host.h>
#include <maya/MFnMesh.h>
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

using fraskel_test::MessageLog;
using fraskel_test::modulePath;
using fraskel_test::TempDir;

namespace {

// typesRegistered and typesGone are not complements. With only one of the two types registered,
// both return false, so a test that expects either state also catches a half registration.
bool typesRegistered() {
    return fhost::isNodeTypeRegistered("kvtObjSequence") && fhost::isDataTypeRegistered(1090858);
}
bool typesGone() {
    return !fhost::isNodeTypeRegistered("kvtObjSequence") && !fhost::isDataTypeRegistered(1090858);
}

// Each test starts from a new scene, with host API 850 and with the script path set to the binary
// folder, where the companion menu script is found.
class PluginModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is attached before anything else, so messages from newScene and every later load
        // are recorded.
        log_.attach();
        fhost::newScene();
        // 850 matches the version string Fraskel_M85 exports, so the newest variant is accepted by
        // default.
        fhost::setApiVersion(850);
        MStringArray path;
        path.append(fraskel_test::binDir().c_str());
        // The script path decides where the host sources the companion script from.
        // LoadsWithoutTheCompanionScript replaces it with an empty folder.
        fhost::setScriptPath(path);
    }
    void TearDown() override {
        fhost::newScene();
        // loaded is a copy taken before any unload, so removing plug-ins in the loop does not
        // change the array being walked.
        const MStringArray loaded = fhost::loadedPlugins();
        for (unsigned i = 0; i < loaded.length(); ++i)
            fhost::unloadPlugin(loaded[i]);
        // The version is restored because ModuleForANewerApiIsRefused lowers it, and the next test
        // must start at 850 again.
        fhost::setApiVersion(850);
        MessageLog::detach();
    }
    MessageLog log_;
};

#if !defined(_WIN32)
// Each module is opened straight through dlopen, without the host. RTLD_LOCAL keeps one module's
// symbols from resolving against another's. The test checks three things: the two entry points are
// exported, the MApiVersion data symbol matches the variant, and none of the listed internal
// symbols can be found.
TEST(PluginExports, EachModuleExportsOnlyItsEntryPointsAndVersion) {
    struct Module {
        const char* name;
        const char* version;
    };
    for (const Module& m :
         {Module{"Fraskel_M85", "850"}, Module{"Fraskel_M8", "800"}, Module{"Fraskel_M7", "700"}}) {
        SCOPED_TRACE(m.name);
        // RTLD_NOW resolves every undefined symbol at open time, so a module with a missing
        // dependency fails here and dlerror gives the reason.
        void* handle = dlopen(modulePath(m.name).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_NE(dlsym(handle, "initializePlugin"), nullptr);
        EXPECT_NE(dlsym(handle, "uninitializePlugin"), nullptr);
        // MApiVersion is looked up as data. The symbol's address is read as a NUL-terminated
        // string, for example "700" for Fraskel_M7.
        const char* version = static_cast<const char*>(dlsym(handle, "MApiVersion"));
        ASSERT_NE(version, nullptr);
        EXPECT_STREQ(version, m.version);
        // The node, data and reader classes stay inside the module.
        for (const char* hidden :
             {"_ZN16kvt_ObjSeqLoader10initializeEv", "_ZN16kvt_ObjSeqLoader7creatorEv",
              "_ZN19kvt_ObjSeqCacheData7creatorEv", "_ZN11nvObjReaderC1Ev",
              "_ZN16kvt_ObjSeqLoader4MeshE"})
            EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
        // Each handle is closed before the next module is opened, so the three opens stay
        // independent.
        dlclose(handle);
    }
}
#endif

TEST_F(PluginModule, LoadRegistersBothTypesAndRunsTheMenuScript) {
    MString name;
    // The host reports the plug-in name through name. The test expects the module's file name
    // without fhost::moduleSuffix.
    ASSERT_TRUE(fhost::loadPlugin(modulePath("Fraskel_M85").c_str(), &name));
    EXPECT_EQ(name, MString("Fraskel_M85"));
    EXPECT_TRUE(typesRegistered());
    EXPECT_TRUE(log_.errors().empty());
    EXPECT_TRUE(log_.contains("kvtObjSequence ready")); // printed by kvt_ObjSeqInitMenu

    // Unloading must take back both the node type and the data type id, which typesGone checks
    // together.
    ASSERT_TRUE(fhost::unloadPlugin("Fraskel_M85"));
    EXPECT_TRUE(typesGone());
    EXPECT_FALSE(fhost::isPluginLoaded("Fraskel_M85"));

    // Again, with the same ids, and the node works.
    ASSERT_TRUE(fhost::loadPlugin(modulePath("Fraskel_M85").c_str()));
    EXPECT_TRUE(typesRegistered());
    MStatus st;
    // A node made after the reload must get a non-null Obj-Cache value, so the reloaded module
    // sets nodes up as fully as the first load did.
    fhost::createNode("kvtObjSequence", "seq", &st);
    EXPECT_TRUE(st);
    MObject cache;
    ASSERT_TRUE(fhost::findPlug("seq.Obj-Cache").getValue(cache));
    EXPECT_FALSE(cache.isNull());
}

TEST_F(PluginModule, LoadsWithoutTheCompanionScript) {
    // The empty temporary folder becomes the only script folder, so Fraskel.mel cannot be found.
    TempDir empty;
    MStringArray path;
    path.append(empty.path().string().c_str());
    fhost::setScriptPath(path);
    fhost::forgetProcedures(); // the menu procedure of an earlier load must not answer
    // A missing companion script does not fail the load. Both types still register and the plug-in
    // counts as loaded.
    EXPECT_TRUE(fhost::loadPlugin(modulePath("Fraskel_M85").c_str()));
    EXPECT_TRUE(typesRegistered());
    EXPECT_TRUE(fhost::isPluginLoaded("Fraskel_M85"));
    // The host's own error lines for the failed source and the unknown procedure are the only
    // sign.
    EXPECT_TRUE(log_.contains("Fraskel.mel"));
    EXPECT_TRUE(log_.contains("kvt_ObjSeqInitMenu"));
    // Without the script, the menu procedure never ran, so its ready line is absent.
    EXPECT_FALSE(log_.contains("kvtObjSequence ready"));
}

// A module loads only when its API version is no higher than the host's. For example, host 800
// refuses Fraskel_M85 (850) but accepts Fraskel_M8 (800) and Fraskel_M7 (700).
TEST_F(PluginModule, ModuleForANewerApiIsRefused) {
    struct Case {
        int hostVersion;
        const char* module;
        bool loads;
    };
    const Case cases[] = {
        {800, "Fraskel_M85", false}, {700, "Fraskel_M8", false}, {700, "Fraskel_M85", false},
        {700, "Fraskel_M7", true},   {800, "Fraskel_M8", true},  {800, "Fraskel_M7", true},
        {850, "Fraskel_M7", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " in host " + std::to_string(c.hostVersion));
        // The host must accept each version before the load result means anything.
        ASSERT_TRUE(fhost::setApiVersion(c.hostVersion));
        // The log is cleared so the error check below sees only this load's messages.
        log_.clear();
        const MStatus st = fhost::loadPlugin(modulePath(c.module).c_str());
        EXPECT_EQ(bool(st), c.loads);
        EXPECT_EQ(typesRegistered(), c.loads);
        if (c.loads) {
            // A module that loaded is unloaded at once. Otherwise the next case's load would find
            // the types already registered and fail for that reason instead of the version.
            ASSERT_TRUE(fhost::unloadPlugin(c.module));
            EXPECT_TRUE(typesGone());
        } else {
            // A refused load must leave at least one error line, not fail silently.
            EXPECT_FALSE(log_.errors().empty());
        }
    }
}

// A sequence node "seq" of the loaded module showing triangle.obj at every frame, with caching
// on, feeding the mesh shape "shape".
void makeSequenceNode(const TempDir& dir) {
    // Two copies of the same triangle give frames 1 and 2 an identical one-triangle mesh, so any
    // frame that is read shows one polygon.
    std::filesystem::copy_file(fraskel_test::dataPath("triangle.obj"), dir.file("walk_1.obj"));
    std::filesystem::copy_file(fraskel_test::dataPath("triangle.obj"), dir.file("walk_2.obj"));
    MStatus st;
    fhost::createNode("kvtObjSequence", "seq", &st);
    ASSERT_TRUE(st);
    fhost::createNode("mesh", "shape", &st);
    ASSERT_TRUE(st);
    // Driving InTime from time1.outTime makes setCurrentTime change which file the node reads.
    ASSERT_TRUE(fhost::connect(fhost::findPlug("time1.outTime"), fhost::findPlug("seq.InTime")));
    ASSERT_TRUE(fhost::connect(fhost::findPlug("seq.Mesh"), fhost::findPlug("shape.inMesh")));
    // LeadingZeros stays at its default of false, so '#' becomes the bare frame number: walk_1.obj
    // and walk_2.obj.
    ASSERT_TRUE(fhost::findPlug("seq.Filename").setValue(MString(dir.file("walk_#.obj").c_str())));
    ASSERT_TRUE(fhost::findPlug("seq.PaddingChar").setValue(MString("#")));
    ASSERT_TRUE(fhost::findPlug("seq.StartFrame").setValue(1));
    ASSERT_TRUE(fhost::findPlug("seq.StopFrame").setValue(2));
    // With StartFrame 1 and DisplayFrame 1, scene frame f shows file 1 + (f - 1), so scene frame 2
    // reads walk_2.obj.
    ASSERT_TRUE(fhost::findPlug("seq.DisplayFrame").setValue(1));
    ASSERT_TRUE(fhost::findPlug("seq.EnableCaching").setValue(true));
}

// Triangles the shape shows at a scene frame, or -1 when it has no mesh.
int trianglesAt(double frame) {
    fhost::setCurrentTime(MTime(frame, MTime::kFilm));
    // Standard output is captured and thrown away, because evaluating the mesh prints number
    // lines.
    testing::internal::CaptureStdout();
    MObject data;
    const MStatus st = fhost::findPlug("shape.inMesh").getValue(data);
    testing::internal::GetCapturedStdout();
    MFnMesh mesh(data);
    // The function set is built even when getValue failed. Its count is used only when st
    // succeeded; otherwise the result is -1.
    return st ? mesh.numPolygons() : -1;
}

// Both cases register the same type names and ids as the already loaded Fraskel_M85, so their
// initializePlugin must fail.
TEST_F(PluginModule, ASecondCopyOrVariantFailsAndLeavesTheFirstWorking) {
    TempDir dir;
    // The copied file carries another name, so the host treats it as a different plug-in,
    // "Fraskel_Copy".
    const std::string copy = dir.file(std::string("Fraskel_Copy") + fhost::moduleSuffix().asChar());
    std::filesystem::copy_file(modulePath("Fraskel_M85"), copy);
    struct Case {
        const char* what;
        std::string module;
        const char* name;
    };
    const Case cases[] = {{"the same module under another file name", copy, "Fraskel_Copy"},
                          {"another API variant", modulePath("Fraskel_M8"), "Fraskel_M8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new scene. The previous case ended with no module loaded.
        fhost::newScene();
        ASSERT_TRUE(fhost::loadPlugin(modulePath("Fraskel_M85").c_str()));
        TempDir frames;
        makeSequenceNode(frames);
        // The first module's node must work before the clash, so a later failure is caused only by
        // the second load.
        ASSERT_EQ(trianglesAt(1), 1);

        log_.clear();
        EXPECT_FALSE(fhost::loadPlugin(c.module.c_str()));
        EXPECT_FALSE(fhost::isPluginLoaded(c.name));
        EXPECT_TRUE(log_.contains("is already registered"));
        EXPECT_TRUE(log_.contains("initializePlugin of " + std::string(c.name) + " failed"));
        EXPECT_FALSE(log_.contains("left registered")) << "the module took back its own types";
        EXPECT_TRUE(log_.warnings().empty());

        // Unloading the failed module touches nothing of the first one.
        EXPECT_FALSE(fhost::unloadPlugin(c.name));
        EXPECT_TRUE(typesRegistered());
        log_.clear();
        // Frame 2 must still be read through the first module's node, and frame 1 must come back
        // after the failed load.
        EXPECT_EQ(trianglesAt(2), 1) << "the first module's node still reads frames";
        EXPECT_EQ(trianglesAt(1), 1) << "and finds its cached ones";
        EXPECT_TRUE(log_.errors().empty());
        MStatus st;
        // The first module can still create nodes, so the failed load did not remove the first
        // module's node type registration.
        fhost::createNode("kvtObjSequence", "another", &st);
        EXPECT_TRUE(st);

        // Alone, the refused module loads.
        fhost::newScene();
        ASSERT_TRUE(fhost::unloadPlugin("Fraskel_M85"));
        EXPECT_TRUE(typesGone());
        // Loaded alone, the refused module succeeds, which shows the clash was the only reason it
        // failed.
        ASSERT_TRUE(fhost::loadPlugin(c.module.c_str()));
        EXPECT_TRUE(typesRegistered());
        ASSERT_TRUE(fhost::unloadPlugin(c.name));
        EXPECT_TRUE(typesGone());
    }
}

TEST_F(PluginModule, AFailedNodeRegistrationTakesBackTheDataType) {
    // Another plug-in already owns the node type name.
    const fhost::PluginEntryPoint init = [](MObject plugin) {
        MFnPlugin fn(plugin, "Other", "1.0", "Any");
        return fn.registerNode(
            "kvtObjSequence", MTypeId(0x7F2F1), []() -> void* { return nullptr; },
            []() { return MStatus(MStatus::kSuccess); });
    };
    const fhost::PluginEntryPoint uninit = [](MObject plugin) {
        MFnPlugin fn(plugin);
        return fn.deregisterNode(MTypeId(0x7F2F1));
    };
    // A static plug-in needs no module file. It takes the node type name before Fraskel_M85 tries
    // to register it.
    ASSERT_TRUE(fhost::loadStaticPlugin("other", init, uninit));
    log_.clear();
    EXPECT_FALSE(fhost::loadPlugin(modulePath("Fraskel_M85").c_str()));
    EXPECT_FALSE(fhost::isPluginLoaded("Fraskel_M85"));
    // After the name clash, the module's data type id must not stay registered.
    EXPECT_FALSE(fhost::isDataTypeRegistered(1090858));
    EXPECT_FALSE(log_.contains("left registered"));
    EXPECT_FALSE(log_.contains("kvtObjSequence ready")) << "no menu for a module that failed";
    EXPECT_TRUE(fhost::isNodeTypeRegistered("kvtObjSequence")) << "the other plug-in's type stays";
    ASSERT_TRUE(fhost::unloadPlugin("other"));

    // Once the other plug-in is gone, the same module loads and registers both types.
    ASSERT_TRUE(fhost::loadPlugin(modulePath("Fraskel_M85").c_str()));
    EXPECT_TRUE(typesRegistered());
}

} // namespace
