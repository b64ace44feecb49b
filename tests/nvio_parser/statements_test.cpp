// The parser's reading of statements and of what is not OBJ text: keywords taken whole, long face
// lines, other encodings and line ends, files that are no regular file, numbers beyond float
// range, and a file that changes between the two passes.

#include "nvio/nvobjio.h"

#include "temp_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

using Ints = std::vector<int32_t>;
using Floats = std::vector<float>;

// A parser loaded from `text` written to a fresh file.
struct Loaded {
    std::string path;
    nvObjIO io;
    bool ok = false;
    explicit Loaded(const std::string& text)
        : path(fraskel_test::uniqueTempPath("statements_test_", ".obj").string()) {
        EXPECT_TRUE(fraskel_test::writeFile(path, text));
        ok = io.load(path.c_str());
    }
    ~Loaded() { std::remove(path.c_str()); }
    Ints indices() {
        Ints out;
        io.getTriangleIndices(out);
        return out;
    }
    std::vector<nvTriInfo> tris() {
        std::vector<nvTriInfo> out;
        EXPECT_TRUE(io.getTriInfos(out));
        return out;
    }
    Floats positions() {
        Floats out;
        uint32_t unused1 = 0, unused2 = 0;
        EXPECT_TRUE(io.getAttribute(VERTEX_POSITION, out, unused1, unused2));
        return out;
    }
};

Ints pos(const nvTriInfo& t) {
    return Ints(t.positionIndices, t.positionIndices + 3);
}

const char kSixPositions[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 2 0\nv 3 3 0\n";

// Real statements of the format that begin with f or s (shadow objects, surfaces, curves,
// techniques) are neither faces nor smoothing groups; "fo" is a face like "f".
TEST(NvObjStatements, KeywordsAreTakenWhole) {
    Loaded f(std::string(kSixPositions) +
             "shadow_obj walk_shadow.obj\nsurf 0 1 0 1 1 2 3\nsp 1 2\nscrv 0 1 1 2\n"
             "stech cparm 1\ns 4\nfo 1 2 3\nfoo 4 5 6\nfaces 4 5 6\nf\t4 5 6\nsmooth 5\n"
             "s\t2\nf 1 3 4 5\nfo");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    EXPECT_EQ(f.indices(), (Ints{0, 1, 2, 3, 4, 5, 0, 2, 3, 0, 3, 4}));
    std::vector<int32_t> groups;
    for (const nvTriInfo& t : f.tris())
        groups.push_back(t.smoothingGroupId);
    EXPECT_EQ(groups, (Ints{1, 1, 2, 2})); // "4", then "2"; "default" is 0
    std::vector<const char*> names;
    ASSERT_TRUE(f.io.getGroupNames(SMOOTHING_GROUP, names));
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"2", "4", "default"}));
    // The vertex family still goes by its first letters: a word other than v, vn, vt fails.
    Loaded g(std::string(kSixPositions) + "vx 1 2\nf 1 2 3\n");
    EXPECT_FALSE(g.ok);
    EXPECT_EQ(g.io.getLastError(), g.path + ":7: unsupported statement 'vx'");
}

// A polygon on one line longer than the reader's block, with plain and with relative corners
// (which the counting pass cannot count in one sweep): the line is read once, and both passes
// agree on every corner.
TEST(NvObjStatements, LongFaceLinesCompleteAndCountEveryCorner) {
    const int corners = 600000;
    const struct {
        const char* corner;
        int32_t position; // of every corner
    } cases[] = {{" 1", 0}, {" -1", 5}, {" -3/1", 3}, {" 2//-1", 1}};
    for (const auto& c : cases) {
        std::string text = std::string(kSixPositions) + "vn 0 0 1\nf";
        for (int i = 0; i < corners; ++i)
            text += c.corner;
        text += "\nf 1 2 3\n";
        Loaded f(text);
        ASSERT_TRUE(f.ok) << c.corner << ": " << f.io.getLastError();
        ASSERT_EQ(f.io.getNumTriangles(), uint32_t(corners - 2 + 1)) << c.corner;
        const std::vector<nvTriInfo> tris = f.tris();
        ASSERT_EQ(tris.size(), size_t(corners - 2 + 1));
        EXPECT_EQ(pos(tris[corners / 2]), (Ints{c.position, c.position, c.position})) << c.corner;
        EXPECT_EQ(pos(tris.back()), (Ints{0, 1, 2}));
    }
}

std::string widen(const std::string& text, size_t width, bool bigEndian) {
    std::string out;
    for (char c : text) {
        std::string unit(width, '\0');
        unit[bigEndian ? width - 1 : 0] = c;
        out += unit;
    }
    return out;
}

struct TextFormCase {
    const char* name;
    std::string text;
    const char* reason; // after "FILE: "
};

class TextForms : public ::testing::TestWithParam<TextFormCase> {};

// Text that would otherwise read as no statements at all (and so "no triangles") is named.
TEST_P(TextForms, AreRecognisedAndNamed) {
    Loaded f(GetParam().text);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.io.getLastError(), f.path + ": " + GetParam().reason);
    EXPECT_TRUE(f.indices().empty());
}

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const std::string kCrTriangle = "# exported\rv 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r";

INSTANTIATE_TEST_SUITE_P(
    NvObjStatements, TextForms,
    ::testing::Values(
        TextFormCase{"Utf16LittleEndianWithMark", "\xFF\xFE" + widen(kTriangle, 2, false),
                     "UTF-16 text is not supported; save as UTF-8"},
        TextFormCase{"Utf16BigEndianWithMark", "\xFE\xFF" + widen(kTriangle, 2, true),
                     "UTF-16 text is not supported; save as UTF-8"},
        TextFormCase{"Utf16WithoutMark", widen(kTriangle, 2, false),
                     "UTF-16 text is not supported; save as UTF-8"},
        TextFormCase{"Utf32LittleEndianWithMark",
                     std::string("\xFF\xFE\0\0", 4) + widen(kTriangle, 4, false),
                     "UTF-32 text is not supported; save as UTF-8"},
        TextFormCase{"Utf32BigEndianWithoutMark", widen(kTriangle, 4, true),
                     "UTF-32 text is not supported; save as UTF-8"},
        TextFormCase{"CarriageReturnsOnly", kCrTriangle, "lines end in CR only"},
        // No line feed in the first block: the check reads on to the end.
        TextFormCase{"CarriageReturnsOnlyBeyondOneBlock",
                     kCrTriangle + "#" + std::string(3 << 20, 'c') + "\r" + kCrTriangle,
                     "lines end in CR only"}),
    [](const ::testing::TestParamInfo<TextFormCase>& info) { return info.param.name; });

TEST(NvObjStatements, OrdinaryTextIsNotMistakenForOtherForms) {
    // A stray CR in a file with line feeds (even only after the first block), a NUL byte later
    // on, and a UTF-8 byte-order mark all load as before.
    for (const std::string& text :
         {"#\r" + std::string(2 << 20, 'c') + "\n" + kTriangle,
          std::string("v 0 0 0\rv 1 0 0\nv 0 1 0\nv 2 2 2\nf 1 2 3\n"),
          kTriangle + std::string("# \0\0\n", 5), "\xEF\xBB\xBF" + kTriangle}) {
        Loaded f(text);
        EXPECT_TRUE(f.ok) << f.io.getLastError();
        EXPECT_EQ(f.io.getNumTriangles(), 1u);
    }
}

// 0x1p99999 is beyond float range just as 1e99999 is: both saturate alike.
TEST(NvObjStatements, NumbersBeyondRangeSaturateInEitherNotation) {
    Loaded f("v 1e99999 -1e99999 1e-99999\nv 0x1p99999 -0x1p99999 0x1p-99999\n"
             "v 1e300 0X1.8P200 -0x1p-200\nf 1 2 3\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    const Floats p = f.positions();
    ASSERT_EQ(p.size(), 9u);
    const float inf = INFINITY;
    EXPECT_EQ(Floats(p.begin(), p.begin() + 3), (Floats{inf, -inf, 0.0f}));
    EXPECT_EQ(Floats(p.begin() + 3, p.begin() + 6), (Floats{inf, -inf, 0.0f}));
    EXPECT_EQ(Floats(p.begin() + 6, p.end()), (Floats{inf, inf, -0.0f}));
    EXPECT_TRUE(std::signbit(p[8]));
}

// Refused by their kind before they are opened: a FIFO would block the load, a device would
// never end.
TEST(NvObjStatements, WhatIsNoRegularFileIsRefusedBeforeOpening) {
    const std::filesystem::path folder = fraskel_test::uniqueTempPath("statements_test_", "");
    std::filesystem::create_directories(folder);
    std::vector<std::pair<std::string, std::string>> cases = {{folder.string(), "a folder"}};
#if defined(__linux__)
    const std::string fifo = (folder / "frame.obj").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "a FIFO"});
    cases.push_back({"/dev/zero", "a device"});
#endif
    for (const auto& [path, kind] : cases) {
        nvObjIO io;
        EXPECT_FALSE(io.load(path.c_str()));
        EXPECT_EQ(io.getLastError(), path + ": not a regular file (" + kind + ")");
        EXPECT_EQ(io.getNumTriangles(), 0u);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
