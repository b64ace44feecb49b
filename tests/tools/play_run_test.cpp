// fraskel play and fraskel run as a user calls them.
#include "fraskel_tool.h"
#include "json_lines.h"
#include "host_session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

using fraskel_test::fraskel;
using fraskel_test::jsonLines;
using fraskel_test::quoted;
using fraskel_test::TempDir;
using fraskel_test::ToolRun;

namespace {

// Counts occurrences of piece anywhere in text, not whole lines; the tests pass strings ending in
// "\n" so that each match is one table row, and "\n" alone counts newlines.
int countLines(const std::string& text, const std::string& piece) {
    int n = 0;
    // Each search resumes one past the previous match, so overlapping matches count too: "aaa"
    // holds "aa" twice.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Two loops over the 24 shipped walk frames with the cache on: the first loop reads every frame
// from disk and the second is served entirely from the cache.
TEST(FraskelPlay, PlaysTheShippedExampleTwiceFromTheCache) {
    // The pattern's four padding characters name walk_0001.obj to walk_0024.obj; the path climbs
    // from the test data folder to the shipped examples.
    const std::string pattern =
        std::string(FRASKEL_TEST_DATA) + "/../../examples/walk/walk_####.obj";
    const ToolRun r = fraskel("play " + quoted(pattern) + " --cache --loops 2");
    ASSERT_EQ(r.status, 0) << r.out;
    // Rows end with two spaces and the cache state, so matching "  miss\n" counts rows rather than
    // any other text containing the word.
    EXPECT_EQ(countLines(r.out, "  miss\n"), 24) << r.out;
    EXPECT_EQ(countLines(r.out, "  hit\n"), 24) << r.out;
    EXPECT_NE(r.out.find("walk_0001.obj"), std::string::npos);
    EXPECT_NE(r.out.find("walk_0024.obj"), std::string::npos);
    // 48 frames is 2 loops of 24, but only the first loop reads files, so reads and hits are 24
    // each.
    EXPECT_NE(r.out.find("frames 48, reads 24, hits 24, failed 0"), std::string::npos) << r.out;
    // The plug-in's number lines stay out of the table.
    EXPECT_EQ(r.out.find("\n0\n"), std::string::npos);
}

// Frames 1, 2 and 4 are on disk, so the range runs 1 to 4 and frame 3 has no file.
TEST(FraskelPlay, AMissingFrameFailsTheRun) {
    TempDir dir;
    for (const char* name : {"f_001.obj", "f_002.obj", "f_004.obj"})
        dir.put("triangle.obj", name);
    // A single padding character with --padding 3 makes three-digit names, so frame 3 is looked
    // for as f_003.obj.
    const ToolRun r = fraskel("play " + quoted(dir.file("f_#.obj")) + " --padding 3");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(countLines(r.out, "FAILED"), 1) << r.out;
    EXPECT_NE(r.out.find("f_003.obj"), std::string::npos) << r.out;
    // The missing frame's attempt still counts as a read: reads 4, failed 1, and the run exits 1.
    EXPECT_NE(r.out.find("frames 4, reads 4, hits 0, failed 1"), std::string::npos) << r.out;
}

// Frame 3 exists but holds a bad face, so it fails while parsing rather than for lack of a file;
// the checks pin where its reason is printed and which stream carries the plug-in's own output
// under the default, -v and -q.
TEST(FraskelPlay, AFailedFramesReasonFollowsItsLineAndTheSummaryNamesIt) {
    TempDir dir;
    for (const char* name : {"f_001.obj", "f_002.obj", "f_004.obj"})
        dir.put("triangle.obj", name);
    dir.put("bad_face.obj", "f_003.obj");
    ToolRun r = fraskel("play " + quoted(dir.file("f_###.obj")));
    EXPECT_EQ(r.status, 1) << r.out;
    // The frame's row begins with two spaces, then the file name and a space.
    const size_t failed = r.out.find("  f_003.obj ");
    ASSERT_NE(failed, std::string::npos) << r.out;
    const size_t lineEnd = r.out.find('\n', failed);
    // The row's last eight characters, just before its newline, are "  FAILED".
    EXPECT_EQ(r.out.substr(lineEnd - 8, 8), "  FAILED") << r.out;
    // The reason is the very next line: ten spaces of indent, then the frame's full path and a
    // colon, starting exactly at lineEnd + 1.
    EXPECT_EQ(r.out.find("          " + dir.file("f_003.obj") + ":", lineEnd), lineEnd + 1)
        << r.out;
    // After the table, the summary names each failed frame by its number.
    EXPECT_NE(r.out.find("\nfailed: frame 3\n"), std::string::npos) << r.out;
    // The plug-in's banner and marks only with -v.
    EXPECT_EQ(r.out.find("kvtObjSequence ready"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("kvtObjSequence ready"), std::string::npos) << r.err;
    // With -v the banner appears, and standard error is where it is looked for.
    r = fraskel("play -v " + quoted(dir.file("f_###.obj")));
    EXPECT_NE(r.err.find("kvtObjSequence ready"), std::string::npos) << r.err;

    // With -q the table is dropped; the output still fails with exit 1.
    r = fraskel("play -q " + quoted(dir.file("f_###.obj")));
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 matches only at the start, so the summary must be the very first line.
    EXPECT_EQ(r.out.rfind("frames 4, reads 4, hits 0, failed 1", 0), 0u) << r.out;
    // Two newlines in all: the summary line and the line naming frame 3.
    EXPECT_EQ(countLines(r.out, "\n"), 2) << r.out;
}

// Frames 1 and 3 are on disk, so the range 1 to 3 has frame 2 missing and the run exits 1.
TEST(FraskelPlay, JsonLinesParseBack) {
    TempDir dir;
    for (const char* name : {"f_1.obj", "f_3.obj"})
        dir.put("triangle.obj", name);
    // --loops=2 checks the option=value form next to the spaced form used elsewhere.
    const ToolRun r = fraskel("play --json --cache --loops=2 " + quoted(dir.file("f_#.obj")));
    EXPECT_EQ(r.status, 1);
    const std::vector<nlohmann::json> lines = jsonLines(r.out);
    // Two loops of three frames give six frame objects, plus one summary object: seven lines.
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0]["status"], "ok");
    EXPECT_EQ(lines[0]["triangles"], 1);
    EXPECT_EQ(lines[0]["cache"], "miss");
    EXPECT_EQ(lines[1]["status"], "failed");
    EXPECT_TRUE(lines[1]["error"].is_string());
    // lines[3] is frame 1 again, the first frame of the second loop, now a cache hit.
    EXPECT_EQ(lines[3]["cache"], "hit");
    EXPECT_EQ(lines[3]["scene"], 1);
    const nlohmann::json& s = lines.back();
    EXPECT_EQ(s["type"], "summary");
    EXPECT_EQ(s["frames"], 6);
    // Frame 2 fails once per loop, so it is listed twice.
    EXPECT_EQ(s["failed"], nlohmann::json::parse("[2, 2]"));
    // Only frames 1 and 3 loaded, so only those two are cached.
    EXPECT_EQ(s["cacheFrames"], 2);
    EXPECT_GT(s["cacheBytes"], 0);
}

// Given one file, m.0010.obj, play finds its neighbours 9 to 11 on disk and their four-digit
// padding, and --script prints the commands that set the node up the same way for run.
TEST(FraskelPlay, TheScriptSetsUpTheSameNodeInRun) {
    TempDir dir;
    for (const char* name : {"m.0009.obj", "m.0010.obj", "m.0011.obj"})
        dir.put("quad.obj", name);
    const ToolRun script = fraskel("play --script --display 100 " + quoted(dir.file("m.0010.obj")));
    ASSERT_EQ(script.status, 0) << script.err;
    EXPECT_NE(script.out.find("setAttr seq.PaddingSize 4;\nsetAttr seq.StartFrame 9;\n"
                              "setAttr seq.StopFrame 11;\nsetAttr seq.DisplayFrame 100;\n"),
              std::string::npos)
        << script.out;
    // The printed setup is followed by a time change and a mesh query, and the whole is saved as
    // one script.
    const std::string file = dir.write("setup.mel", script.out + "currentTime 102;\n"
                                                                 "getAttr shape.inMesh;\n");
    // Display 100 puts start frame 9 at time 100, so time 102 evaluates frame 11, which exists.
    const ToolRun r = fraskel("run " + quoted(file));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" vertices, 2 faces"), std::string::npos) << r.out;
}

// With @ as padding character and no padding, s@.obj matches s7 to s10 on disk.
TEST(FraskelPlay, WindowOptionsAndApiVersions) {
    TempDir dir;
    for (const char* name : {"s7.obj", "s8.obj", "s9.obj", "s10.obj"})
        dir.put("quad.obj", name);
    const std::string pattern = quoted(dir.file("s@.obj"));
    // --start 8 --stop 9 --display 100 shows frame 8 at time 100 and frame 9 at 101, so only two
    // frames play.
    ToolRun r = fraskel("play " + pattern + " --char @ --start 8 --stop 9 --display 100 --api 7.0");
    ASSERT_EQ(r.status, 0) << r.out;
    // Rows begin with the time right-aligned in eight columns, two spaces, then the file name.
    EXPECT_NE(r.out.find("     100  s8.obj "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("     101  s9.obj "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frames 2, reads 2, hits 0, failed 0"), std::string::npos) << r.out;

    // The frames found on disk, 7 to 10, and no padding.
    r = fraskel("play " + pattern + " --char @");
    EXPECT_EQ(r.status, 0) << r.out;
    // Without a window the whole range found on disk plays.
    EXPECT_NE(r.out.find("frames 4,"), std::string::npos) << r.out;

    // A module for a newer API than the host's is refused.
    r = fraskel("play " + pattern + " --char @ --api 8.0 --module " +
                fraskel_test::modulePath("Fraskel_M85"));
    // Exit 1, a run failure, not the 2 of a usage error.
    EXPECT_EQ(r.status, 1) << r.out;
}

// Each invocation is refused as a usage error with exit 2: no pattern, zero loops, negative
// padding, a two-character padding char, an unknown API version, a start after the stop, an
// unknown option, a pattern matching no file, and -q with -v together.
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
        {"play " + quoted(dir.file("none_#.obj")), 2},
        {"play x_#.obj -q -v", 2},
    };
    // The arguments go into the failure message so a failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(fraskel(c.args).status, c.status) << c.args;
    // --help alone is a success, exit 0.
    EXPECT_EQ(fraskel("play --help").status, 0);
}

// A script written out here loads the plug-in by full path, sets up a one-frame sequence and reads
// its mesh; under run the plug-in's banner goes to standard output.
TEST(FraskelRun, RunsScriptsAndCommandsAndFailsOnAFailedCommand) {
    TempDir dir;
    dir.put("triangle.obj", "f_1.obj");
    const std::string script = dir.file("scene.mel");
    {
        // Written with fprintf so the module path and the pattern can be put in with %s.
        std::FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The doubled backslash leaves \n inside the script's print string, an escape for the
        // script language itself.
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

    // Shell single quotes keep each -c text whole; the two commands run in order and their output
    // runs together.
    r = fraskel("run -c 'print \"one\\n\";' -c 'print \"two\\n\";'");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("one\ntwo\n"), std::string::npos) << r.out;

    // createNode of an unknown type fails, so the run exits 1 and the second -c never runs.
    r = fraskel("run -c 'createNode noSuchType;' -c 'print \"not reached\\n\";'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("not reached"), std::string::npos) << r.out;

    // A script that cannot be read is a run failure, exit 1.
    EXPECT_EQ(fraskel("run " + quoted(dir.file("missing.mel"))).status, 1);
    // No script and no -c is a usage error, exit 2.
    EXPECT_EQ(fraskel("run").status, 2);
}

// The top-level script is read as `source` reads one: a FIFO or a device would block or never
// end, and a script over 16 MiB is refused rather than read whole.
TEST(FraskelRun, RefusesScriptsThatAreNotRegularFilesOrTooLarge) {
    // A folder, a FIFO and a file one byte over the limit are made here; /dev/zero serves as the
    // device.
    TempDir dir;
    const std::string folder = dir.file("folder.mel");
    std::filesystem::create_directory(folder);
    const std::string fifo = dir.file("fifo.mel");
    // mkfifo needs POSIX; mode 0600 lets the tool open it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = dir.file("large.mel");
    {
        std::string text = "print \"x\";\n";
        // 16u << 20 is 16,777,216 bytes, exactly 16 MiB, so the padded text is 16,777,217 bytes,
        // one over; spaces keep it a valid script.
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
        // Refused before anything runs, so standard output stays empty.
        EXPECT_EQ(r.out, "") << c.path;
        // Standard error holds exactly one line naming the path and the problem.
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
    // Each command's result is echoed: loadPlugin gives the module name and each createNode its
    // node's name, one line each even when two commands share a line.
    EXPECT_NE(r.out.find("// Result: Fraskel_M85\n// Result: seq\n// Result: shape\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("// Error: " + script + ":7: "), std::string::npos) << r.err;

    // --no-echo turns the result lines off; createNode still succeeds.
    r = fraskel("run --no-echo -c 'createNode mesh;'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("// Result:"), std::string::npos) << r.out;

    // The -c text holds a real newline, so the stray word on its second line is reported as -c:2.
    r = fraskel("run -c 'print \"a\\n\";\nprint \"b\\n\" extra;'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("// Error: -c:2: "), std::string::npos) << r.err;
}

// A copy of the module under another name, with the platform's module suffix, goes into a
// temporary folder; a bare name resolves beside the tool, but the copy is found only once
// FRASKEL_PLUGIN_PATH lists its folder.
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
    // The path is colon-separated; the nonexistent first entry is passed over and the search goes
    // on to the temporary folder.
    ASSERT_EQ(setenv("FRASKEL_PLUGIN_PATH", ("/nonexistent:" + dir.path().string()).c_str(), 1), 0);
    r = fraskel("run -c 'loadPlugin Elsewhere_M85;'");
    // Unset at once, before any check, so later tests run without it.
    unsetenv("FRASKEL_PLUGIN_PATH");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("// Result: Elsewhere_M85"), std::string::npos) << r.out;
}

// Output that cannot be written fails the command: a report lost to a full disk is no success.
TEST(FraskelTool, CommandsFailWhenTheirOutputCannotBeWritten) {
    const std::string triangle = quoted(std::string(FRASKEL_TEST_DATA) + "/plugin/triangle.obj");
    const std::string walk =
        quoted(std::string(FRASKEL_TEST_DATA) + "/../../examples/walk/walk_####.obj");
    for (const std::string& args :
         {"dump " + triangle, "info " + triangle, "play " + walk + " --stop 2",
          std::string("run -c 'print \"x\\n\";'")}) {
        // Each command is first shown to succeed with writable output, so the failure below can
        // only come from writing.
        ASSERT_EQ(fraskel(args + " >/dev/null").status, 0) << args;
        // On Linux every write to /dev/full fails for lack of space; each command must notice,
        // exit 1 and say "cannot write" on standard error.
        const ToolRun r = fraskel(args + " >/dev/full");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << args << "\n" << r.err;
    }
}

// --version starts with "fraskel ", help for a known command starts with its usage line, and help
// for an unknown command is a usage error, exit 2.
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
