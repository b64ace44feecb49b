// A file that changes between the parser's two passes. The parser rewinds the file with fseek
// between them; on Linux this executable's own fseek stands in for the C library's (the parser is
// linked in statically), so the test can rewrite the file at exactly that moment.

#include "nvio/nvobjio.h"

#include "temp_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#if defined(__linux__)
#include <sys/types.h>

namespace {
// While armed: the file to rewrite, its new content, and the rewinds still to let pass.
std::string g_path;
std::string g_content;
int g_rewindsBefore = -1;
} // namespace

extern "C" int fseek(std::FILE* f, long offset, int whence) noexcept {
    if (g_rewindsBefore >= 0 && g_rewindsBefore-- == 0)
        fraskel_test::writeFile(g_path, g_content); // same file, so the open handle sees it
    return fseeko(f, off_t(offset), whence);
}
#endif

namespace {

struct ChangeCase {
    const char* name;
    const char* before;
    const char* after;
};

class ChangedFile : public ::testing::TestWithParam<ChangeCase> {};

// Whatever the second pass meets, the report says what happened instead of blaming the parser.
TEST_P(ChangedFile, IsReportedAsChanged) {
#if !defined(__linux__)
    GTEST_SKIP() << "needs the C library's fseek to be replaceable";
#else
    const std::string path = fraskel_test::uniqueTempPath("changed_file_test_", ".obj").string();
    ASSERT_TRUE(fraskel_test::writeFile(path, GetParam().before));
    g_path = path;
    g_content = GetParam().after;
    g_rewindsBefore = 1; // the reader rewinds once on opening, then before the second pass
    nvObjIO io;
    EXPECT_FALSE(io.load(path.c_str()));
    g_rewindsBefore = -1;
    EXPECT_EQ(io.getLastError(), path + ": the file changed while it was read");
    std::vector<int32_t> indices;
    io.getTriangleIndices(indices);
    EXPECT_TRUE(indices.empty());
    // Unchanged, the same file loads.
    ASSERT_TRUE(fraskel_test::writeFile(path, GetParam().before));
    EXPECT_TRUE(io.load(path.c_str())) << io.getLastError();
    std::remove(path.c_str());
#endif
}

const char kQuad[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";

INSTANTIATE_TEST_SUITE_P(
    NvObjIO, ChangedFile,
    ::testing::Values(ChangeCase{"Truncated", kQuad,
                                 "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\n"},
                      ChangeCase{"GrownByAComment", kQuad,
                                 "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                 "f 1 2 3\nf 2 4 3\n# more\n"},
                      ChangeCase{"RewrittenWithARefusedStatement", kQuad,
                                 "v 0 0 0\nv 1 0 0\nv 0 1 0\nvp 1 1 0\nf 1 2 3\nf 2 4 3\n"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

} // namespace
