// `fraskel dump` and `fraskel info` run as a user runs them.

#include "fraskel_tool.h"
#include "json_lines.h"
#include "nvio/nvobjreader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using fraskel_test::fraskel;
using fraskel_test::jsonLines;
using fraskel_test::ToolRun;

namespace {

// Path of a file under the nvio_reader folder of FRASKEL_TEST_DATA.
std::string data(const char* name) {
    return std::string(FRASKEL_TEST_DATA "/nvio_reader/") + name;
}

// Numbers of the JSON list `name` (null read as NaN).
std::vector<double> jsonList(const std::string& json, const std::string& name) {
    std::vector<double> out;
    // Finds the list by its key; strtod skips the space after each comma, so "[1, 2.5]" gives {1,
    // 2.5}, and "[]" gives an empty vector.
    const size_t at = json.find("\"" + name + "\": [");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no list " << name;
        return out;
    }
    const char* p = json.c_str() + json.find('[', at) + 1;
    while (*p && *p != ']') {
        char* end = nullptr;
        out.push_back(std::strtod(p, &end));
        if (end == p) {
            ADD_FAILURE() << "bad number in " << name;
            break;
        }
        p = end;
        if (*p == ',') ++p;
    }
    return out;
}

// Converts each double back to the reader's type and compares exactly, so the dump must write
// floats with enough digits to give back the same values; ASSERT stops at the first element that
// differs.
template <class T> void expectExact(const std::vector<double>& got, const std::vector<T>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(static_cast<T>(got[i]), want[i]) << "element " << i;
}

TEST(FraskelConvert, DumpWritesTheFrameSoThatFloatsReadBackExactly) {
    // Each file is read directly with nvObjReader and then dumped by the tool, and the two results
    // must agree element by element.
    for (const char* file : {"quad_full.obj", "plain_cube.obj", "two_groups.obj"}) {
        SCOPED_TRACE(file);
        uint32_t numVertices = 0;
        std::vector<int32_t> indices;
        std::vector<float> positions, normals, tangents, binormals, texCoords;
        nvObjReader reader;
        // The captured text is discarded.
        testing::internal::CaptureStderr(); // the reader's dots for zero-length vectors
        const bool ok = reader.read(data(file).c_str(), numVertices, indices, positions, normals,
                                    tangents, binormals, texCoords);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        const ToolRun r = fraskel("dump " + data(file));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"vertexCount\": " + std::to_string(numVertices) + ","),
                  std::string::npos);
        expectExact(jsonList(r.out, "indices"), indices);
        expectExact(jsonList(r.out, "positions"), positions);
        expectExact(jsonList(r.out, "normals"), normals);
        expectExact(jsonList(r.out, "tangents"), tangents);
        expectExact(jsonList(r.out, "binormals"), binormals);
        expectExact(jsonList(r.out, "texCoords"), texCoords);
    }
}

// info prints counts of statements, triangles and group splits, and the time of each stage by
// name.
TEST(FraskelConvert, InfoSummarisesCountsAndStages) {
    const ToolRun r = fraskel("info " + data("two_groups.obj"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* text : {"6 v, 0 vn, 6 vt", "triangles            4", "group splits       +2",
                             "parse ", "preprocess ", "mend ", "finish "})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

// Words that begin with f or s but are no face or smoothing group are passed over, and named.
TEST(FraskelConvert, InfoNamesStatementsByTheirWholeKeyword) {
    fraskel_test::TempDirBase dir;
    const std::string file = dir.write(
        "keywords.obj", "shadow_obj walk_shadow.obj\nv 0 0 0\nv 2 0 0\nv 0 1 -1\nv 2 1 0\n"
                        "s 1\nstech cparm 1\nfo 1 2 3\nsurf 0 1 0 1 1 2 3\nf 2 4 3\n");
    const ToolRun r = fraskel("info " + file);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* text :
         {"triangles            2\n", "ignored statements   shadow_obj 1, stech 1, surf 1\n"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

TEST(FraskelConvert, InfoTakesSeveralFilesAndNamesWhatTheReaderPassesOver) {
    fraskel_test::TempDirBase dir;
    // Both usemtl lines are counted, and f 2 4 3 is the one triangle without a texture index, so
    // it is withheld.
    const std::string skipped =
        dir.write("skipped.obj", "mtllib a.mtl\no thing\ng part\nusemtl red\nusemtl blue\nv 0 0 0\n"
                                 "v 2 0 0\nv 0 1 -1\nv 2 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                 "f 1/1 2/2 3/3\nf 2 4 3\nl 1 2\n");
    ToolRun r = fraskel("info " + skipped + " " + data("two_groups.obj"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* text :
         {"bounding box         0 0 -1 .. 2 1 0\n",
          "withheld             vt present but 1 triangle has no texture index: coordinates "
          "projected\n",
          "ignored statements   usemtl 2, g 1, l 1, mtllib 1, o 1\n", "file                 ",
          "\n2 files, 2 converted, 0 failed\n"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;

    // no_faces.obj fails, so the exit status is 1; 2 file lines plus a summary make 3 lines.
    r = fraskel("info --json " + skipped + " " + data("no_faces.obj"));
    EXPECT_EQ(r.status, 1);
    const std::vector<nlohmann::json> lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0]["ignored"]["usemtl"], 2);
    EXPECT_EQ(lines[0]["bbox"]["min"], nlohmann::json::parse("[0, 0, -1]"));
    EXPECT_EQ(lines[0]["withheld"].size(), 1u);
    EXPECT_EQ(lines[1]["status"], "failed");
    EXPECT_EQ(lines[2]["failed"].size(), 1u);

    // A pattern stands for its frames.
    dir.write("seq_1.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    dir.write("seq_2.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // With -q only the summary line is printed.
    r = fraskel("info -q " + dir.file("seq_#.obj"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 files, 2 converted, 0 failed\n");
}

// Failures and usage errors leave standard output empty and write only to standard error; a bad
// file gives status 1 and a bad command line gives 2.
TEST(FraskelConvert, FailuresAndBadArguments) {
    struct Case {
        std::string args;
        int status;
        std::string err; // expected on standard error
    };
    const Case cases[] = {
        {"dump " + data("bad_statement.obj"), 1, data("bad_statement.obj") + ":4: "},
        {"info " + data("no_faces.obj"), 1, data("no_faces.obj") + ": no triangles"},
        {"dump " + data("missing.obj"), 1, data("missing.obj") + ": "},
        {"dump", 2, "missing argument FILE.obj"},
        {"info --fast x.obj", 2, "unknown option '--fast'"},
        {"dump a.obj b.obj", 2, "unexpected argument 'b.obj'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = fraskel(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Help goes to standard output with status 0 and begins with the usage line.
    for (const char* cmd : {"dump --help", "info --help"}) {
        const ToolRun r = fraskel(cmd);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("usage: fraskel ", 0), 0u) << r.out;
    }
}

} // namespace
