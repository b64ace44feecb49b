// fraskel check as a user calls it: the problems it finds, its exit status and its JSON lines.
#include "fraskel_tool.h"
#include "json_lines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using fraskel_test::fraskel;
using fraskel_test::jsonLines;
using fraskel_test::quoted;
using fraskel_test::TempDirBase;
using fraskel_test::ToolRun;
using nlohmann::json;

namespace {

// Two textured triangles; `z` moves one corner, `extra` adds statements.
std::string quad(const std::string& z, const std::string& extra = "") {
    // Two triangles share the edge between vertices 2 and 3; z is the fourth vertex's z, so
    // quad("0.1") has a bounding box max of [1, 1, 0.1], as the JSON test expects for frame 1.
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 " + z +
           "\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\nf 2/2 4/3 3/1\n" + extra;
}

// True when piece occurs anywhere in text.
bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// Frames 1-7: 3 missing, 4 does not parse, 5 has a NaN, 6 has other faces and triangles without
// texture index, 7 jumps far away.
class BrokenSequence : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("s_001.obj", quad("0.1"));
        dir.write("s_002.obj", quad("0.2"));
        dir.write("s_004.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
        dir.write("s_005.obj", quad("nan"));
        dir.write("s_006.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.3\nvt 0 0\nvt 1 0\nvt 0 1\n"
                               "f 1/1 2/2 3/3\nf 2 4 3\nf 1 3 4\n");
        dir.write("s_007.obj", quad("0.4").replace(0, 0, "v 90 90 90\nv 100 100 100\n"));
    }
    // The pattern is wrapped by quoted because it goes into a command line.
    std::string pattern() const { return quoted(dir.file("s_###.obj")); }
    TempDirBase dir;
};

// Problems found give exit status 1; the header counts the range 1-7 although only 6 files exist,
// since frame 3 is missing.
TEST_F(BrokenSequence, EveryProblemOnItsOwnLineAndExitOne) {
    const ToolRun r = fraskel("check " + pattern() + " --jobs 2");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "s_###.obj in " + dir.path().string() +
                               ": files 1-7 on disk (6 files, padding 3)"))
        << r.out;
    EXPECT_TRUE(has(r.out, "\n  frame 3: missing (1 file)\n")) << r.out;
    EXPECT_TRUE(has(r.out, "\n  " + dir.file("s_004.obj") + ":4: ")) << r.out;
    EXPECT_TRUE(has(r.out, "\n  frame 5: 2 vertices with non-finite coordinates\n")) << r.out;
    EXPECT_TRUE(has(r.out, "\n  OBJ topology changes at frame 6")) << r.out;
    EXPECT_TRUE(has(r.out, "\n  converted topology changes at frame 6")) << r.out;
    EXPECT_TRUE(has(r.out, "\n  frame 6: vt present but 2 triangles have no texture index: "
                           "coordinates projected\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "\n  frame 7: the bounding box jumps from frame 6")) << r.out;
    // Alike frames are grouped.
    EXPECT_TRUE(has(r.out, "\n  frames 1, 2: 2 triangles, 4 positions; converted ")) << r.out;
}

TEST_F(BrokenSequence, JsonLinesParseBackInFrameOrderWithASummary) {
    // 3 jobs must still give lines in frame order.
    const ToolRun r = fraskel("check " + pattern() + " --json --jobs=3");
    EXPECT_EQ(r.status, 1);
    const std::vector<json> lines = jsonLines(r.out);
    // 7 frame lines plus one summary line.
    ASSERT_EQ(lines.size(), 8u) << r.out;
    // Frames 5, 6 and 7 have problems but still convert, so their status stays "ok"; only the
    // missing and the unparsable frame differ.
    const char* statuses[] = {"ok", "ok", "missing", "failed", "ok", "ok", "ok"};
    for (int i = 0; i < 7; ++i) {
        const json& f = lines[i];
        EXPECT_EQ(f["type"], "frame");
        EXPECT_EQ(f["frame"], i + 1);
        EXPECT_EQ(f["status"], statuses[i]) << f;
        if (f["status"] == "ok") {
            for (const char* key : {"triangles", "positions", "vertices", "nonFinite", "ms"})
                EXPECT_TRUE(f[key].is_number()) << key;
            EXPECT_TRUE(f["zeroLength"]["tangents"].is_number());
            EXPECT_TRUE(f["withheld"].is_array());
            EXPECT_EQ(f["bbox"]["min"].size(), 3u);
        } else {
            EXPECT_TRUE(f["error"].is_string());
        }
    }
    EXPECT_EQ(lines[0]["file"], "s_001.obj");
    EXPECT_EQ(lines[0]["bbox"]["max"], json::parse("[1, 1, 0.1]")) << lines[0];
    EXPECT_EQ(lines[4]["nonFinite"], 2);
    EXPECT_EQ(lines[5]["withheld"].size(), 1u);
    // The summary's converted count is 7 frames minus 1 missing and 1 failed.
    const json& s = lines[7];
    EXPECT_EQ(s["type"], "summary");
    EXPECT_EQ(s["frames"], 7);
    EXPECT_EQ(s["converted"], 5);
    EXPECT_EQ(s["missing"], json::parse("[3]"));
    EXPECT_EQ(s["failed"], json::parse("[4]"));
    EXPECT_EQ(s["objTopologyConstant"], false);
    EXPECT_EQ(s["objTopologyFirstChange"], 6);
    EXPECT_EQ(s["convertedTopologyFirstChange"], 6);
    EXPECT_EQ(s["bboxJumps"].back(), 7);
    EXPECT_EQ(s["jobs"], 3);
    EXPECT_EQ(s["exitStatus"], 1);
    EXPECT_GE(s["problems"].size(), 7u);
}

// Four unpadded frames, clean.1.obj to clean.4.obj, with no problems give exit status 0.
TEST(FraskelCheck, ACleanSequencePasses) {
    TempDirBase dir;
    for (int i = 1; i <= 4; ++i)
        dir.write("clean." + std::to_string(i) + ".obj", quad("0." + std::to_string(i)));
    ToolRun r = fraskel("check " + quoted(dir.file("clean.#.obj")));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "frames 1-4: 2 triangles, 4 positions; converted ")) << r.out;
    EXPECT_TRUE(has(r.out, "OBJ topology constant; converted topology constant\n")) << r.out;
    EXPECT_TRUE(has(r.out, "no problems found\n")) << r.out;
    // The same through the other pattern forms, a file of the sequence and the folder.
    for (const char* form : {"clean.%d.obj", "clean.$F.obj", "clean.3.obj", ""}) {
        r = fraskel("check -q --json " + quoted(dir.file(form)));
        EXPECT_EQ(r.status, 0) << form << r.err;
        const std::vector<json> lines = jsonLines(r.out);
        ASSERT_EQ(lines.size(), 5u) << form;
        EXPECT_EQ(lines.back()["first"], 1) << form;
        EXPECT_EQ(lines.back()["last"], 4) << form;
    }
}

// Usage errors give status 2 with a message on standard error: no pattern, zero or non-numeric
// jobs, an unknown option, a pattern with no files, a refused printf form and an extra argument.
TEST(FraskelCheck, UsageErrorsExitTwo) {
    TempDirBase dir;
    dir.write("a_1.obj", quad("0"));
    for (const std::string& args : std::vector<std::string>{
             "check", "check --jobs 0 " + quoted(dir.file("a_#.obj")),
             "check --jobs=x " + quoted(dir.file("a_#.obj")), "check --nope a_#.obj",
             "check " + quoted(dir.file("b_#.obj")), "check " + quoted(dir.file("a_%-3d.obj")),
             "check " + quoted(dir.file("a_#.obj")) + " extra"}) {
        const ToolRun r = fraskel(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_FALSE(r.err.empty()) << args;
    }
    EXPECT_EQ(fraskel("help check").status, 0);
}

// Each bad pattern must end in status 2 with its own message on standard error.
TEST(FraskelCheck, BadInputIsNamedNeverACrash) {
    TempDirBase dir;
    std::filesystem::create_directories(dir.path() / "empty");
    std::filesystem::create_directories(dir.path() / "f01");
    dir.write("f01/m_01.obj", quad("0"));
    struct Case {
        std::string pattern;
        std::string err;
    };
    const Case cases[] = {
        {"empty", "no numbered .obj files in "},
        {"f##/m_##.obj", "a frame number in a folder name and in the file name"},
        {"x_%-3d.obj", "'%-3d' is not a frame number format"},
        {"x_%099d.obj", "'%099d' is not a frame number format"},
        {"x_$F99.obj", "'$F99' is not a frame number format"},
        {"nowhere/a_#.obj", "no folder "},
    };
    for (const Case& c : cases) {
        const ToolRun r = fraskel("check " + quoted(dir.file(c.pattern)));
        EXPECT_EQ(r.status, 2) << c.pattern;
        EXPECT_TRUE(has(r.err, c.err)) << c.pattern << ": " << r.err;
    }
}

// A relative link target is read from the link's own folder, so the link to frame 2 reads fine
// while the dangling one fails and appears in the summary's failed list; 4 frames plus a summary
// make 5 lines.
TEST(FraskelCheck, NamesWithSpacesAndLettersBeyondAsciiAndLinks) {
    TempDirBase dir;
    const std::string stem = "my shot \xc3\xa9_";
    dir.write(stem + "0001.obj", quad("0.1"));
    dir.write(stem + "0002.obj", quad("0.2"));
    std::filesystem::create_symlink(stem + "0002.obj", dir.path() / (stem + "0003.obj"));
    std::filesystem::create_symlink("nowhere.obj", dir.path() / (stem + "0004.obj"));
    const ToolRun r = fraskel("check --json " + quoted(dir.file(stem + "####.obj")));
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<json> lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0]["file"], stem + "0001.obj");
    EXPECT_EQ(lines[2]["status"], "ok");     // the link to frame 2
    EXPECT_EQ(lines[3]["status"], "failed"); // the broken link
    EXPECT_EQ(lines[4]["failed"], json::parse("[4]"));
}

// 200 frames keep check busy long enough for frame 100 to change while it runs.
TEST(FraskelCheck, AFrameReplacedWhileCheckRunsIsReportedNotACrash) {
    TempDirBase dir;
    for (int i = 1; i <= 200; ++i)
        dir.write("r_" + std::to_string(i) + ".obj", quad("0." + std::to_string(i)));
    // Frame 100 is swapped between a good file, a bad one and none, over and over.
    std::atomic<bool> done{false};
    // Odd passes write a good quad and even passes a face with no vertices, always through a
    // rename over r_100.obj; every third pass also removes the file.
    std::thread swapper([&] {
        const std::string frame = dir.file("r_100.obj"), next = dir.file("next.tmp");
        for (int n = 0; !done; ++n) {
            fraskel_test::writeFile(next, n % 2 ? quad("1") : "f 1 2 3\n");
            // The error_code overloads do not throw, so a failed rename or remove does not end the
            // thread.
            std::error_code ignored;
            std::filesystem::rename(next, frame, ignored);
            if (n % 3 == 0) std::filesystem::remove(frame, ignored);
        }
    });
    const ToolRun r = fraskel("check --json --jobs 2 " + quoted(dir.file("r_#.obj")));
    // done is set only after the run has returned, so the swapping lasts through the whole check.
    done = true;
    swapper.join();
    // Whichever version of frame 100 check read, the output must still hold one line per frame and
    // the summary, and lines[99] must be frame 100.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
    const std::vector<json> lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 201u);
    EXPECT_EQ(lines[99]["frame"], 100);
    EXPECT_EQ(lines.back()["type"], "summary");
}

} // namespace
