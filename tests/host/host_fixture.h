/*
 * Each test gets a fresh scene with the test plug-in loaded and a sink that appends every host
 * message to lines. Warnings and errors are given script-log prefixes. TearDown unloads the
 * plug-in if a test has not done so, clears the scene, and fails the test if any TestData object
 * is still alive.
 */
#pragma once
// Common fixture: a fresh scene with the test plug-in loaded and every host line captured.
#include "node_fixture.h"

#include <fraskelhost/Host.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        fhost::setMessageSink(&HostTest::capture, this);
        fhost::newScene();
        ASSERT_TRUE(
            fhost::loadStaticPlugin("hostTests", testPluginInitialize, testPluginUninitialize));
        baselineData = fhost::liveDataObjects();
    }
    void TearDown() override {
        if (fhost::isPluginLoaded("hostTests")) fhost::unloadPlugin("hostTests");
        fhost::newScene();
        // The sink is detached only after unloading and clearing, so any messages from those steps
        // still reach this test's lines.
        fhost::setMessageSink(nullptr, nullptr);
        EXPECT_EQ(TestData::alive, 0) << "plug-in data leaked";
    }
    static void capture(fhost::MessageKind kind, const char* text, void* user) {
        // The table is indexed by the kind's integer value: kind 1 gets the warning prefix, kind 2
        // the error prefix, and kinds 0 and 3 get none.
        static const char* prefix[] = {"", "// Warning: ", "// Error: ", ""};
        static_cast<HostTest*>(user)->lines.push_back(prefix[static_cast<int>(kind)] +
                                                      std::string(text));
    }
    MObject node(const char* name) {
        MStatus s;
        MObject n = fhost::createNode("testNode", name, &s);
        EXPECT_TRUE(s);
        return n;
    }
    MPlug plug(const char* nodeDotAttribute) {
        MStatus s;
        MPlug p = fhost::findPlug(nodeDotAttribute, &s);
        EXPECT_TRUE(s) << nodeDotAttribute;
        return p;
    }

    std::vector<std::string> lines;
    unsigned baselineData = 0;
};
