// fraskel play and fraskel run as a user calls them.
#include "fraskel_tool.h"
#include "host_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

using fraskel_test::fraskel;
using fraskel_test::quoted;
using fraskel_test::TempDir;
using fraskel_test::ToolRun;

namespace {

int countLines(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(FraskelPlay, PlaysTheShippedExampleTwiceFromTheCache) {
    const std::string pattern =
        std::string(FRASKEL_TEST_DATA) + "/../../examples/walk/walk_####.obj";
    const ToolRun r = fraskel("play " + quoted(pattern) + " --cache --loops 2");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(countLines(r.out, "  miss\n"), 24) << r.out;
    EXPECT_EQ(countLines(r.out, "  hit\n"), 24) << r.out;
    EXPECT_NE(r.out.find("walk_0001.obj"), std::string::npos);
    EXPECT_NE(r.out.find("walk_0024.obj"), std::string::npos);
    EXPECT_NE(r.out.find("frames 48, reads 24, hits 24, failed 0"), std::string::npos) << r.out;
    // The plug-in's number lines stay out of the table.
    EXPECT_EQ(r.out.find("\n0\n"), std::string::npos);
}

TEST(FraskelPlay, AMissingFrameFailsTheRun) {
    TempDir dir;
    for (const char* name : {"f_001.obj", "f_002.obj", "f_004.obj"})
        dir.put("triangle.obj", name);
    const ToolRun r = fraskel("play " + quoted(dir.file("f_#.obj")) + " --padding 3");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(countLines(r.out, "FAILED"), 1) << r.out;
    EXPECT_NE(r.out.find("f_003.obj"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frames 4, reads 4, hits 0, failed 1"), std::string::npos) << r.out;
}

TEST(FraskelPlay, WindowOptionsAndApiVersions) {
    TempDir dir;
    for (const char* name : {"s7.obj", "s8.obj", "s9.obj", "s10.obj"})
        dir.put("quad.obj", name);
    const std::string pattern = quoted(dir.file("s@.obj"));
    ToolRun r = fraskel("play " + pattern + " --char @ --start 8 --stop 9 --display 100 --api 7.0");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("     100  " + dir.file("s8.obj")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("     101  " + dir.file("s9.obj")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frames 2, reads 2, hits 0, failed 0"), std::string::npos) << r.out;

    // The frames found on disk, 7 to 10, and no padding.
    r = fraskel("play " + pattern + " --char @");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("frames 4,"), std::string::npos) << r.out;

    // A module for a newer API than the host's is refused.
    r = fraskel("play " + pattern + " --char @ --api 8.0 --module " +
                fraskel_test::modulePath("Fraskel_M85"));
    EXPECT_EQ(r.status, 1) << r.out;
}

TEST(FraskelPlay, BadInvocations) {
    TempDir dir;
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {"play", 2},
        {"play x_#.obj --loops 0", 2},
        {"play x_#.obj --padding -1", 2},
        {"play x_#.obj --char ab", 2},
        {"play x_#.obj --api 9.0", 2},
        {"play x_#.obj --start 5 --stop 4", 2},
        {"play x_#.obj --bogus", 2},
        {"play " + quoted(dir.file("none_#.obj")), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fraskel(c.args).status, c.status) << c.args;
    EXPECT_EQ(fraskel("play --help").status, 0);
}

TEST(FraskelRun, RunsScriptsAndCommandsAndFailsOnAFailedCommand) {
    TempDir dir;
    dir.put("triangle.obj", "f_1.obj");
    const std::string script = dir.file("scene.mel");
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(
            f,
            "loadPlugin \"%s\";\n"
            "createNode kvtObjSequence -n seq;\n"
            "createNode mesh -n shape;\n"
            "setAttr seq.Filename -type string \"%s\";\n"
            "setAttr seq.PaddingChar -type string \"#\";\n"
            "setAttr seq.StartFrame 1; setAttr seq.StopFrame 1; setAttr seq.DisplayFrame 1;\n"
            "connectAttr time1.outTime seq.InTime;\n"
            "connectAttr seq.Mesh shape.inMesh;\n"
            "currentTime 1;\n"
            "getAttr shape.inMesh;\n"
            "print \"scene done\\n\";\n",
            fraskel_test::modulePath("Fraskel_M85").c_str(), dir.file("f_#.obj").c_str());
        std::fclose(f);
    }
    ToolRun r = fraskel("run " + quoted(script));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("kvtObjSequence ready"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("scene done"), std::string::npos) << r.out;

    r = fraskel("run -c 'print \"one\\n\";' -c 'print \"two\\n\";'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("one\ntwo\n"), std::string::npos) << r.out;

    r = fraskel("run -c 'createNode noSuchType;' -c 'print \"not reached\\n\";'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("not reached"), std::string::npos) << r.out;

    EXPECT_EQ(fraskel("run " + quoted(dir.file("missing.mel"))).status, 1);
    EXPECT_EQ(fraskel("run").status, 2);
}

// The top-level script is read as `source` reads one: a FIFO or a device would block or never
// end, and a script over 16 MiB is refused rather than read whole.
TEST(FraskelRun, RefusesScriptsThatAreNotRegularFilesOrTooLarge) {
    TempDir dir;
    const std::string folder = dir.file("folder.mel");
    std::filesystem::create_directory(folder);
    const std::string fifo = dir.file("fifo.mel");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = dir.file("large.mel");
    {
        std::string text = "print \"x\";\n";
        text.resize((16u << 20) + 1, ' ');
        ASSERT_TRUE(fraskel_test::writeFile(large, text));
    }
    const struct {
        std::string path;
        const char* problem;
    } cases[] = {
        {folder, "not a regular file (a folder)"},
        {fifo, "not a regular file (a FIFO)"},
        {"/dev/zero", "not a regular file (a device)"},
        {large, "larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        const ToolRun r = fraskel("run " + quoted(c.path));
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.out, "") << c.path;
        EXPECT_EQ(r.err, "fraskel run: cannot read " + c.path + ": " + c.problem + "\n");
    }
}

TEST(FraskelRun, EchoesResultsNamesTheLineOfAnErrorAndFailsOnIt) {
    TempDir dir;
    dir.put("triangle.obj", "f_1.obj");
    // Frame 7 is missing: the node reports an error, but no command fails.
    const std::string script =
        dir.write("missing.mel",
                  "loadPlugin Fraskel_M85;\n"
                  "createNode kvtObjSequence -n seq; createNode mesh -n shape;\n"
                  "setAttr seq.Filename -type string \"" +
                      dir.file("f_#.obj") +
                      "\";\n"
                      "setAttr seq.StopFrame 9;\n"
                      "connectAttr time1.outTime seq.InTime; connectAttr seq.Mesh shape.inMesh;\n"
                      "currentTime 7;\n"
                      "getAttr shape.inMesh;\n");
    ToolRun r = fraskel("run " + quoted(script));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("// Result: Fraskel_M85\n// Result: seq\n// Result: shape\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("// Error: " + script + ":7: "), std::string::npos) << r.err;

    r = fraskel("run --no-echo -c 'createNode mesh;'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("// Result:"), std::string::npos) << r.out;

    r = fraskel("run -c 'print \"a\\n\";\nprint \"b\\n\" extra;'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("// Error: -c:2: "), std::string::npos) << r.err;
}

TEST(FraskelRun, LoadPluginFindsModulesAlongThePluginPath) {
    TempDir dir;
    std::filesystem::copy_file(
        fraskel_test::modulePath("Fraskel_M85"),
        dir.file(std::string("Elsewhere_M85") + fhost::moduleSuffix().asChar()));
    // A bare name is found next to the tool, whatever the current folder.
    ToolRun r = fraskel("run -c 'loadPlugin Fraskel_M85;'");
    EXPECT_EQ(r.status, 0) << r.err;
    r = fraskel("run -c 'loadPlugin Elsewhere_M85;'");
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(setenv("FRASKEL_PLUGIN_PATH", ("/nonexistent:" + dir.path().string()).c_str(), 1), 0);
    r = fraskel("run -c 'loadPlugin Elsewhere_M85;'");
    unsetenv("FRASKEL_PLUGIN_PATH");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("// Result: Elsewhere_M85"), std::string::npos) << r.out;
}

TEST(FraskelTool, VersionAndHelpForACommand) {
    ToolRun r = fraskel("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("fraskel ", 0), 0u) << r.out;
    r = fraskel("help run");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: fraskel run", 0), 0u) << r.out;
    EXPECT_EQ(fraskel("help nosuchcommand").status, 2);
}

} // namespace
