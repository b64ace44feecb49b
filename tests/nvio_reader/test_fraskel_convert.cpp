// `fraskel dump` and `fraskel info` run as a user runs them.

#include "nvio/nvobjreader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Same fixture path builder as in the reader tests.
std::string data(const char* name) {
    return std::string(FRASKEL_TEST_DATA "/nvio_reader/") + name;
}

struct ToolRun {
    // -1 stands for a tool that could not be started or did not exit normally.
    int status = -1;
    std::string out, err;
};

// Runs the tool through the shell; on Windows the tests skip instead (see kCanRunTool).
#ifdef _WIN32
constexpr bool kCanRunTool = false;
ToolRun fraskel(const std::string&) {
    return ToolRun();
}
#else
constexpr bool kCanRunTool = true;
// Runs the tool through popen and reads its standard output through the pipe. Standard error is
// redirected to a temporary file, read back after pclose, and removed afterwards.
ToolRun fraskel(const std::string& args) {
    // ctest runs cases in parallel processes: one standard-error file per process.
    const std::string errFile =
        testing::TempDir() + "fraskel_convert_stderr_" + std::to_string(getpid()) + ".txt";
    const std::string cmd = std::string(FRASKEL_BIN_DIR "/fraskel ") + args + " 2>" + errFile;
    ToolRun r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    // fread returns 0 at end of file, when the tool has closed its output.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int raw = pclose(p);
    // A run ended by a signal has no exit code, so it reports -1 like a failed start.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (std::FILE* e = std::fopen(errFile.c_str(), "r")) {
        while ((n = std::fread(buf, 1, sizeof buf, e)) > 0)
            r.err.append(buf, n);
        std::fclose(e);
    }
    std::remove(errFile.c_str());
    return r;
}
#endif

class FraskelConvert : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp means the test body never calls the stub that does nothing.
        if (!kCanRunTool) GTEST_SKIP() << "runs the tool through a POSIX shell";
    }
};

// Numbers of the JSON list `name` (null read as NaN).
std::vector<double> jsonList(const std::string& json, const std::string& name) {
    std::vector<double> out;
    // The pattern needs exactly one space after the colon, matching the dump's layout; for
    // example, "indices" matches "\"indices\": [".
    const size_t at = json.find("\"" + name + "\": [");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no list " << name;
        return out;
    }
    const char* p = json.c_str() + json.find('[', at) + 1;
    while (*p && *p != ']') {
        char* end = nullptr;
        // strtod skips leading whitespace, so the space after each comma needs no handling here.
        out.push_back(std::strtod(p, &end));
        // If nothing could be parsed, the loop stops so that p cannot keep pointing at the same
        // character forever.
        if (end == p) {
            ADD_FAILURE() << "bad number in " << name;
            break;
        }
        p = end;
        if (*p == ',') ++p;
    }
    return out;
}

// Casting the parsed double back to T must give exactly the original value, so the dump has to
// print enough digits for every float, such as 0.4f, to read back to the same bits.
template <class T> void expectExact(const std::vector<double>& got, const std::vector<T>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(static_cast<T>(got[i]), want[i]) << "element " << i;
}

TEST_F(FraskelConvert, DumpWritesTheFrameSoThatFloatsReadBackExactly) {
    for (const char* file : {"quad_full.obj", "plain_cube.obj", "two_groups.obj"}) {
        SCOPED_TRACE(file);
        uint32_t numVertices = 0;
        std::vector<int32_t> indices;
        std::vector<float> positions, normals, tangents, binormals, texCoords;
        nvObjReader reader;
        testing::internal::CaptureStderr(); // the reader's dots for zero-length vectors
        // The in-process read is the reference that the tool's dump of the same file has to
        // reproduce.
        const bool ok = reader.read(data(file).c_str(), numVertices, indices, positions, normals,
                                    tangents, binormals, texCoords);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok);
        const ToolRun r = fraskel("dump " + data(file));
        ASSERT_EQ(r.status, 0) << r.err;
        // The comma after the number stops a vertex count of, say, 4 from matching a dump that
        // reports 40.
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

TEST_F(FraskelConvert, InfoSummarisesCountsAndStages) {
    const ToolRun r = fraskel("info " + data("two_groups.obj"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Checks the input counts, the triangle count, the group-split count and one label for each
    // stage.
    for (const char* text : {"6 v, 0 vn, 6 vt", "triangles            4", "group splits       +2",
                             "parse ", "preprocess ", "mend ", "finish "})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

TEST_F(FraskelConvert, FailuresAndBadArguments) {
    struct Case {
        std::string args;
        int status;
        std::string err; // expected on standard error
    };
    // Read failures exit with 1 and bring the reader's path-prefixed message; argument errors exit
    // with 2.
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
        // Nothing may reach standard output when a run fails.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    for (const char* cmd : {"dump --help", "info --help"}) {
        const ToolRun r = fraskel(cmd);
        EXPECT_EQ(r.status, 0);
        // rfind(text, 0) == 0 checks only that the output begins with the usage line.
        EXPECT_EQ(r.out.rfind("usage: fraskel ", 0), 0u) << r.out;
    }
}

} // namespace
