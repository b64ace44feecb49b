/*
 * Tests for the nvObjIO OBJ loader. Each case writes OBJ text to a temporary file with writeTemp
 * and loads it through Parsed, which keeps the parser and the path and removes the file when it
 * goes out of scope. The case then queries triangle indices, per-triangle nvTriInfo records,
 * attribute streams and group lists, and compares them with hand-worked values. Parameterised
 * suites cover fan triangulation, corner syntax, texture-coordinate widths and load errors. The
 * queries only make sense after load, and the take* calls empty the lists, so later queries on the
 * same parser report failure.
 */
#include "nvio/nvobjio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Ints = std::vector<int32_t>;
using Floats = std::vector<float>;

// The name joins suite and case, so for a parameterised case it might be
// nvobjio_test_NvObjIO_FanTriangulation_CutsPolygonsIntoFans_0_0.obj once the slashes are
// replaced. The counter separates several files written by one case.
std::string writeTemp(const std::string& text) {
    // ctest runs every case as its own process, in parallel: the case's name keeps files apart.
    static int counter = 0;
    std::string name = "nvobjio_test";
    // Outside a running test current_test_info is null, and the name stays the bare prefix.
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("_") + info->test_suite_name() + "_" + info->name();
    // Parameterised suite and case names contain '/', which would otherwise be read as directories
    // in the path.
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    std::string path = ::testing::TempDir() + name + "_" + std::to_string(counter++) + ".obj";
    // Binary mode writes the text byte for byte, so "\r\n" and embedded NUL bytes reach the parser
    // unchanged. The temporary stream is closed at the end of this statement, before the path is
    // returned and loaded.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Loads `text` through a temporary file; the parser keeps the file's name for its messages.
struct Parsed {
    nvObjIO io;
    std::string path;
    bool ok = false;
    // Both members are built before the body runs, so load sees a complete path; ok keeps the load
    // result for the case to assert on.
    explicit Parsed(const std::string& text) : path(writeTemp(text)) { ok = io.load(path.c_str()); }
    ~Parsed() { std::remove(path.c_str()); }
    // getTriangleIndices reports nothing, so an empty result is the only sign that there was
    // nothing to hand out.
    Ints indices() {
        Ints out;
        io.getTriangleIndices(out);
        return out;
    }
    std::vector<nvTriInfo> tris() {
        std::vector<nvTriInfo> out;
        // Cases that call tris() after a failed load therefore also require getTriInfos to succeed
        // with an empty list there.
        EXPECT_TRUE(io.getTriInfos(out));
        return out;
    }
    Floats attribute(const char* key) {
        Floats out;
        // Preset to 77 and 88 so the helper can require that getAttribute leaves its two counter
        // outputs as they were.
        uint32_t a = 77, b = 88;
        EXPECT_TRUE(io.getAttribute(key, out, a, b));
        EXPECT_EQ(a, 77u);
        EXPECT_EQ(b, 88u);
        return out;
    }
    std::vector<std::string> groupNames(const char* kind) {
        std::vector<const char*> names;
        EXPECT_TRUE(io.getGroupNames(kind, names));
        // Copied into strings so that comparisons go by content, not by pointer.
        return std::vector<std::string>(names.begin(), names.end());
    }
};

// The three helpers copy one fixed three-int array of a record into a vector, so EXPECT_EQ can
// compare and print it.
Ints pos(const nvTriInfo& t) {
    return Ints(t.positionIndices, t.positionIndices + 3);
}
Ints nor(const nvTriInfo& t) {
    return Ints(t.normalIndices, t.normalIndices + 3);
}
Ints tex(const nvTriInfo& t) {
    return Ints(t.texCoordIndices, t.texCoordIndices + 3);
}

// Nine positions, so faces may use indices 1 to 9, which become 0 to 8.
const char* kPositions = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 2 0\nv 3 3 0\n"
                         "v 4 4 0\nv 5 5 0\nv 6 6 0\n";

TEST(NvObjIO, KeysAndTriInfoLayout) {
    EXPECT_STREQ(VERTEX_POSITION, "VERTEX_POSITION");
    EXPECT_STREQ(VERTEX_NORMAL, "VERTEX_NORMAL");
    EXPECT_STREQ(TEX_COORD0, "TEX_COORD0");
    EXPECT_STREQ(TRIANGLE_INDICES, "TRIANGLE_INDICES");
    EXPECT_STREQ(SMOOTHING_GROUP, "SMOOTHING_GROUP");
    EXPECT_STREQ(TEXCOORD_GROUP, "TEXCOORD_GROUP");
    // 13 is triIndex, groupId, three positions, smoothingGroupId, three normals, texCoordGroupId
    // and three texture coordinates.
    static_assert(sizeof(nvTriInfo) == 13 * sizeof(int32_t), "thirteen int32");
    nvObjIO io;
    const auto& ext = io.getFileExtensions();
    ASSERT_EQ(ext.size(), 2u);
    EXPECT_STREQ(ext[0], "obj");
    EXPECT_STREQ(ext[1], "OBJ");
    // A fresh parser already holds both default groups but reports nothing loaded.
    std::vector<const char*> names;
    // Before any load the names query fails and leaves its output empty.
    EXPECT_FALSE(io.getAttributeNames(names));
    EXPECT_TRUE(names.empty());
    std::vector<const char*> types;
    io.getGroupTypes(types);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(io.getNumTriangles(), 0u);
}

TEST(NvObjIO, SingleTriangle) {
    Parsed f("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    EXPECT_EQ(f.io.getLastError(), "");
    EXPECT_EQ(f.io.getNumTriangles(), 1u);
    EXPECT_EQ(f.attribute(VERTEX_POSITION), (Floats{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // File indices start at 1 and are stored from 0: "f 1 2 3" becomes {0, 1, 2}.
    EXPECT_EQ(f.indices(), (Ints{0, 1, 2}));
    auto tris = f.tris();
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(tris[0].triIndex, 0);
    EXPECT_EQ(tris[0].groupId, 0);
    EXPECT_EQ(pos(tris[0]), (Ints{0, 1, 2}));
    EXPECT_EQ(tris[0].smoothingGroupId, 0);
    // Missing normal and texture coordinate indices are stored as -1.
    EXPECT_EQ(nor(tris[0]), (Ints{-1, -1, -1}));
    EXPECT_EQ(tris[0].texCoordGroupId, 0);
    EXPECT_EQ(tex(tris[0]), (Ints{-1, -1, -1}));

    std::vector<const char*> names;
    ASSERT_TRUE(f.io.getAttributeNames(names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0], VERTEX_POSITION);
    EXPECT_STREQ(names[1], TRIANGLE_INDICES);

    std::vector<const char*> keys;
    std::vector<Floats> data;
    std::vector<uint32_t> sizes, counts;
    // The streams leave out TRIANGLE_INDICES, although the names list includes it.
    ASSERT_TRUE(f.io.getAttributeStreams(keys, data, sizes, counts));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_STREQ(keys[0], VERTEX_POSITION);
    EXPECT_EQ(data[0].size(), 9u);
    // The size is bytes per element (three floats of 4 bytes is 12) and the count is the number of
    // elements (3), not floats.
    EXPECT_EQ(sizes[0], 12u);
    EXPECT_EQ(counts[0], 3u);

    std::vector<const char*> types;
    f.io.getGroupTypes(types);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_STREQ(types[0], SMOOTHING_GROUP);
    EXPECT_STREQ(types[1], TEXCOORD_GROUP);

    Floats untouched{42};
    uint32_t a = 0, b = 0;
    // TRIANGLE_INDICES is not a float stream: the call fails and the output keeps its 42.
    EXPECT_FALSE(f.io.getAttribute("TRIANGLE_INDICES", untouched, a, b));
    EXPECT_EQ(untouched, Floats{42});
}

TEST(NvObjIO, AllStreamsAndKeysComparedByContent) {
    Parsed f(std::string(kPositions) + "vn 0 0 1\nvn 0 1 0\nvt 0.5 0.25\nvt 1 1\nvt 0 0\n"
                                       "f 1/1/1 2/2/2 3/3/1\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    std::vector<const char*> names;
    ASSERT_TRUE(f.io.getAttributeNames(names));
    std::vector<std::string> got(names.begin(), names.end());
    // Names come in this fixed order: positions, triangle indices, normals, texture coordinates.
    EXPECT_EQ(got, (std::vector<std::string>{"VERTEX_POSITION", "TRIANGLE_INDICES", "VERTEX_NORMAL",
                                             "TEX_COORD0"}));
    std::vector<const char*> keys;
    std::vector<Floats> data;
    std::vector<uint32_t> sizes, counts;
    ASSERT_TRUE(f.io.getAttributeStreams(keys, data, sizes, counts));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_STREQ(keys[1], VERTEX_NORMAL);
    EXPECT_STREQ(keys[2], TEX_COORD0);
    // Texture coordinates here have two numbers each, so their element size is 8 bytes.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{12, 12, 8}));
    // Nine positions from kPositions, two normals and three texture coordinates.
    EXPECT_EQ(counts, (std::vector<uint32_t>{9, 2, 3}));
    EXPECT_EQ(data[1], (Floats{0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(data[2], (Floats{0.5f, 0.25f, 1, 1, 0, 0}));
    // Keys given as copies of the strings still match.
    std::string copy = "VERTEX_NORMAL";
    EXPECT_EQ(f.attribute(copy.c_str()), data[1]);
    EXPECT_EQ(f.groupNames(std::string("SMOOTHING_GROUP").c_str()),
              std::vector<std::string>{"default"});
}

struct FanCase {
    const char* face;
    Ints indices;
};

class FanTriangulation : public ::testing::TestWithParam<FanCase> {};

// A polygon of n corners gives n - 2 triangles, each made of corner 0 and two neighbours: five
// corners give three triangles, nine indices.
TEST_P(FanTriangulation, CutsPolygonsIntoFans) {
    Parsed f(std::string(kPositions) + GetParam().face + "\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    EXPECT_EQ(f.indices(), GetParam().indices);
    EXPECT_EQ(f.io.getNumTriangles(), GetParam().indices.size() / 3);
    auto tris = f.tris();
    ASSERT_EQ(tris.size() * 3, GetParam().indices.size());
    for (size_t i = 0; i < tris.size(); ++i) {
        // triIndex equals the record's position in the list.
        EXPECT_EQ(tris[i].triIndex, int32_t(i));
        EXPECT_EQ(pos(tris[i]),
                  Ints(GetParam().indices.begin() + 3 * i, GetParam().indices.begin() + 3 * i + 3));
    }
}

// "f 1 2 3 4" gives {0, 1, 2} and {0, 2, 3}; in the "f 1 2 3 g x" case the words after the corners
// add nothing and the next line is read normally.
INSTANTIATE_TEST_SUITE_P(NvObjIO, FanTriangulation,
                         ::testing::Values(FanCase{"f 1 2 3 4", {0, 1, 2, 0, 2, 3}},
                                           FanCase{"f 1 2 3 4 5", {0, 1, 2, 0, 2, 3, 0, 3, 4}},
                                           // Two faces in a row: numbering goes on.
                                           FanCase{"f 1 2 3\nf 4 5 6 7",
                                                   {0, 1, 2, 3, 4, 5, 3, 5, 6}},
                                           // Fewer than three corners add nothing.
                                           FanCase{"f 1 2\nf\nf 1 2 3", {0, 1, 2}},
                                           // The word is only looked at by its first character.
                                           FanCase{"fo 1 2 3", {0, 1, 2}},
                                           // A face ends at the first word that is not a number.
                                           FanCase{"f 1 2 3 g x\nf 4 5 6", {0, 1, 2, 3, 4, 5}},
                                           // Signs as C formatted input accepts them.
                                           FanCase{"f +1 +2 +3", {0, 1, 2}}));

// Expected indices counted from 0, with -1 where a corner names no such value.
struct CornerCase {
    const char* face;
    Ints positions, texCoords, normals;
};

class CornerSyntax : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CornerSyntax, ReadsEachCornerOnItsOwn) {
    std::string text = kPositions;
    // Nine vt and nine vn statements, so corner values 1 to 9 are in range for every stream.
    for (int i = 0; i < 9; ++i)
        text += "vt 0 " + std::to_string(i) + "\nvn 0 0 " + std::to_string(i) + "\n";
    Parsed f(text + GetParam().face + "\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    auto tris = f.tris();
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(pos(tris[0]), GetParam().positions);
    EXPECT_EQ(tex(tris[0]), GetParam().texCoords);
    EXPECT_EQ(nor(tris[0]), GetParam().normals);
}

// In "f 1//2 2/3/4 3/5" the texture coordinates are -1, 2, 4 and the normals 1, 3, -1: each
// corner's parts are read alone. With nine statements of each kind, -9 resolves to 0.
INSTANTIATE_TEST_SUITE_P(
    NvObjIO, CornerSyntax,
    ::testing::Values(CornerCase{"f 1/4/7 2/5/8 3/6/9", {0, 1, 2}, {3, 4, 5}, {6, 7, 8}},
                      CornerCase{"f 1//7 2//8 3//9", {0, 1, 2}, {-1, -1, -1}, {6, 7, 8}},
                      CornerCase{"f 1/4 2/5 3/6", {0, 1, 2}, {3, 4, 5}, {-1, -1, -1}},
                      CornerCase{"f 1 2 3", {0, 1, 2}, {-1, -1, -1}, {-1, -1, -1}},
                      // Mixed forms: what a corner lacks is absent, nothing shifts.
                      CornerCase{"f 1/1 2 3/3", {0, 1, 2}, {0, -1, 2}, {-1, -1, -1}},
                      CornerCase{"f 1//2 2/3/4 3/5", {0, 1, 2}, {-1, 2, 4}, {1, 3, -1}},
                      // Relative indices: -1 is the last statement of its kind read.
                      CornerCase{"f -1/-1/-1 -2/-2/-2 -9/-9/-9", {8, 7, 0}, {8, 7, 0}, {8, 7, 0}},
                      // Blanks around the slashes are not allowed; extra blanks between are.
                      CornerCase{"f \t1/2/3   2/3/4\t\t3/4/5", {0, 1, 2}, {1, 2, 3}, {2, 3, 4}}));

// Relative indices count only the statements read before the face. In the first face, five vt have
// been read, so -1, -2, -3 give 4, 3, 2. In the second face there are four v, six vt and one vn:
// -4 gives position 0, -6 gives texture coordinate 0, and -1 gives normal 0.
TEST(NvObjIO, RelativeIndicesCountStatementsReadSoFar) {
    Parsed f("v 0 0 0\nv 1 0 0\nv 0 1 0\n"
             "vt 0 0\nvt 1 0\nvt 2 0\nvt 3 0\nvt 4 0\n"
             "f 1/-1 2/-2 3/-3\n"
             "v 5 5 5\nvn 1 0 0\nvt 9 9\n"
             "f -1/-1/-1 -2/-2/-1 -4/-6/-1\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    auto tris = f.tris();
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tex(tris[0]), (Ints{4, 3, 2}));
    EXPECT_EQ(pos(tris[1]), (Ints{3, 2, 0}));
    EXPECT_EQ(tex(tris[1]), (Ints{5, 4, 0}));
    EXPECT_EQ(nor(tris[1]), (Ints{0, 0, 0}));
}

// With an empty stream, an index into it becomes -1 rather than the range error LoadErrors expects
// when a stream exists but is too short.
TEST(NvObjIO, MissingNormalAndTexCoordStreamsMakeIndicesAbsent) {
    // Corners name normals and texture coordinates, but the file has none of them.
    Parsed f("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1 2/2/2 3/3/3\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    auto tris = f.tris();
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(nor(tris[0]), (Ints{-1, -1, -1}));
    EXPECT_EQ(tex(tris[0]), (Ints{-1, -1, -1}));
    EXPECT_EQ(tris[0].texCoordGroupId, 0);
}

struct WidthCase {
    const char* lines;
    uint32_t elementSize;
    Floats data;
};

class TexCoordWidth : public ::testing::TestWithParam<WidthCase> {};

// The element size is 4 bytes times the widest vt line, and shorter lines are padded with 0. For
// {1, 2, 0, 3, 4, 5, 6, 7, 0} that is 9 floats * 4 / 12 = 3 elements.
TEST_P(TexCoordWidth, FollowsTheLongestLine) {
    // The corners use texture coordinate 1, and no vn lines are given, so stream 1 is TEX_COORD0.
    Parsed f(std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n") + GetParam().lines + "f 1/1 2/1 3/1\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    std::vector<const char*> keys;
    std::vector<Floats> data;
    std::vector<uint32_t> sizes, counts;
    ASSERT_TRUE(f.io.getAttributeStreams(keys, data, sizes, counts));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(sizes[1], GetParam().elementSize);
    EXPECT_EQ(data[1], GetParam().data);
    EXPECT_EQ(counts[1], GetParam().data.size() * 4 / GetParam().elementSize);
}

INSTANTIATE_TEST_SUITE_P(
    NvObjIO, TexCoordWidth,
    ::testing::Values(WidthCase{"vt 1 2\nvt 3 4\n", 8, {1, 2, 3, 4}},
                      WidthCase{"vt 1 2\nvt 3 4 5\nvt 6 7\n", 12, {1, 2, 0, 3, 4, 5, 6, 7, 0}},
                      // A fourth number is skipped with the rest of its line.
                      WidthCase{"vt 1 2 3 4\nvt 5 6\n", 12, {1, 2, 3, 5, 6, 0}},
                      // Missing numbers read as 0.
                      WidthCase{"vt 1\nvt\nvt 2 3\n", 8, {1, 0, 0, 0, 2, 3}},
                      // "vtx" is read as a texture coordinate.
                      WidthCase{"vtx 1 2\n", 8, {1, 2}}));

TEST(NvObjIO, NumberForms) {
    // The forms covered are a leading plus sign, a missing integer part, exponents, infinities in
    // any case, overflow (1e50), underflow (1e-50), hexadecimal floats and a trailing dot.
    Parsed f("v +1.5 -.5e1 1e2\nv inf -INF 1e50\nv 1e-50 0x1p3 5.\nv 1 2 3 1\nf 1 2 3\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    Floats p = f.attribute(VERTEX_POSITION);
    // Four positions of three numbers each is 12 floats.
    ASSERT_EQ(p.size(), 12u); // the trailing weight of the last position is skipped
    EXPECT_EQ(p[0], 1.5f);
    EXPECT_EQ(p[1], -5.0f);
    EXPECT_EQ(p[2], 100.0f);
    EXPECT_TRUE(std::isinf(p[3]) && p[3] > 0);
    EXPECT_TRUE(std::isinf(p[4]) && p[4] < 0);
    // 1e50 is beyond float range and reads as positive infinity; 1e-50 reads as 0 below.
    EXPECT_TRUE(std::isinf(p[5]) && p[5] > 0);
    EXPECT_EQ(p[6], 0.0f);
    EXPECT_EQ(p[7], 8.0f);
    EXPECT_EQ(p[8], 5.0f);
    EXPECT_EQ(Floats(p.begin() + 9, p.end()), (Floats{1, 2, 3}));
    // Single-precision rounding of the decimal text, as C's strtof does.
    Parsed g("v 0.1 3.4028235e38 1.17549435e-38\nf 1 1 1\n");
    ASSERT_TRUE(g.ok) << g.io.getLastError();
    Floats q = g.attribute(VERTEX_POSITION);
    // Comparing with strtof's own result, rather than with a literal, checks for the same
    // rounding.
    EXPECT_EQ(q, (Floats{std::strtof("0.1", nullptr), std::strtof("3.4028235e38", nullptr),
                         std::strtof("1.17549435e-38", nullptr)}));
}

TEST(NvObjIO, SmoothingGroups) {
    Parsed f(std::string(kPositions) + "vn 0 0 1\n"
                                       "f 1//1 2//1 3//1\n"
                                       "s 2\nf 2//1 3//1 4//1 5//1\n"
                                       "s 1\nf 1 2 3\n"
                                       "s off\nf 4 5 6\n"
                                       "s 2\nf 7 8 9\n"
                                       "s 0\nf 1 2 3\n"
                                       "s\nf 1 2 3\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    // Names are listed in byte order, while ids below follow first appearance: "default" 0, "2" 1,
    // "1" 2, "0" 3.
    EXPECT_EQ(f.groupNames(SMOOTHING_GROUP), (std::vector<std::string>{"0", "1", "2", "default"}));
    std::vector<int32_t> ids;
    for (const auto& t : f.tris())
        ids.push_back(t.smoothingGroupId);
    // "s off" and a bare "s" both go back to group 0; the quad after "s 2" gives two triangles
    // with id 1.
    EXPECT_EQ(ids, (Ints{0, 1, 1, 2, 0, 1, 3, 0}));

    Ints positions, attribs{-7}, triangles;
    bool hasAttrib = false;
    // Group "2" holds the quad's two triangles (1 and 2) and triangle 5 from "f 7 8 9".
    ASSERT_TRUE(f.io.getGroup(SMOOTHING_GROUP, "2", positions, hasAttrib, attribs, triangles));
    EXPECT_TRUE(hasAttrib);
    // Corner 0 of a fan is stored once per triangle.
    EXPECT_EQ(positions, (Ints{1, 2, 3, 1, 3, 4, 6, 7, 8}));
    // Only the quad's six corners carry normals, so attribs has six entries against nine
    // positions.
    EXPECT_EQ(attribs, (Ints{0, 0, 0, 0, 0, 0}));
    // hasAttrib is true here because some of the group's triangles carry normals.
    EXPECT_EQ(triangles, (Ints{1, 2, 5}));

    attribs = {-7};
    ASSERT_TRUE(f.io.getGroup(SMOOTHING_GROUP, "1", positions, hasAttrib, attribs, triangles));
    // No triangle of group "1" has normals, so hasAttrib is false and attribs is not written.
    EXPECT_FALSE(hasAttrib);
    EXPECT_EQ(attribs, Ints{-7}); // left as it was
    EXPECT_EQ(triangles, (Ints{3}));

    positions = {5};
    // An unknown group name fails and leaves the output lists unchanged.
    EXPECT_FALSE(f.io.getGroup(SMOOTHING_GROUP, "nope", positions, hasAttrib, attribs, triangles));
    EXPECT_EQ(positions, Ints{5});
    // Only the two group types are known; any other kind fails, and so does asking for names of a
    // stream key.
    EXPECT_FALSE(f.io.getGroup("GROUPS", "default", positions, hasAttrib, attribs, triangles));
    std::vector<const char*> names;
    EXPECT_FALSE(f.io.getGroupNames("VERTEX_POSITION", names));
    EXPECT_TRUE(names.empty());
}

TEST(NvObjIO, LongSmoothingGroupNamesAreCut) {
    std::string longName(300, 'x');
    Parsed f(std::string(kPositions) + "s " + longName + "\nf 1 2 3\ns " + longName +
             "yy\nf 1 2 3\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    EXPECT_EQ(f.groupNames(SMOOTHING_GROUP),
              (std::vector<std::string>{"default", std::string(127, 'x')}));
    // Names are handed out zero-terminated: a NUL byte ends one, so every listed name is found.
    Parsed g(std::string(kPositions) + "s 5" + std::string(3, '\0') + "x\nf 1 2 3\n");
    ASSERT_TRUE(g.ok) << g.io.getLastError();
    EXPECT_EQ(g.groupNames(SMOOTHING_GROUP), (std::vector<std::string>{"5", "default"}));
    Ints positions, attribs, triangles;
    bool hasAttrib = false;
    EXPECT_TRUE(g.io.getGroup(SMOOTHING_GROUP, "5", positions, hasAttrib, attribs, triangles));
}

TEST(NvObjIO, TexCoordGroupsFollowTheKindOfCorners) {
    const std::string head = std::string(kPositions) + "vt 0 0\nvt 1 0\nvt 0 1\n";
    {
        Parsed all(head + "f 1/1 2/2 3/3\nf 4/1 5/2 6/3\n");
        ASSERT_TRUE(all.ok);
        for (const auto& t : all.tris())
            EXPECT_EQ(t.texCoordGroupId, 0);
        // Faces all of one kind, with or without texture coordinates, all stay in group 0.
        Parsed none(head + "f 1 2 3\nf 4 5 6\n");
        ASSERT_TRUE(none.ok);
        for (const auto& t : none.tris())
            EXPECT_EQ(t.texCoordGroupId, 0);
        EXPECT_EQ(none.groupNames(TEXCOORD_GROUP), std::vector<std::string>{"default"});
    }
    // Every change of kind selects the one second group.
    Parsed f(head + "f 1/1 2/2 3/3\nf 4 5 6\nf 7/1 8/2 9/3\nf 1 2 3\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    std::vector<int32_t> ids;
    for (const auto& t : f.tris())
        ids.push_back(t.texCoordGroupId);
    EXPECT_EQ(ids, (Ints{0, 1, 1, 1}));
    // The second group's name is the empty string and is listed before "default".
    EXPECT_EQ(f.groupNames(TEXCOORD_GROUP), (std::vector<std::string>{"", "default"}));
    Ints positions, attribs, triangles;
    bool hasAttrib = false;
    ASSERT_TRUE(f.io.getGroup(TEXCOORD_GROUP, "default", positions, hasAttrib, attribs, triangles));
    EXPECT_EQ(positions, (Ints{0, 1, 2}));
    // Only the first, textured face lies in "default", and its texture coordinates come back
    // 0-based.
    EXPECT_EQ(attribs, (Ints{0, 1, 2}));
    EXPECT_EQ(triangles, (Ints{0}));
    ASSERT_TRUE(f.io.getGroup(TEXCOORD_GROUP, "", positions, hasAttrib, attribs, triangles));
    EXPECT_EQ(positions, (Ints{3, 4, 5, 6, 7, 8, 0, 1, 2}));
    // Of the group's three triangles only triangle 2 has texture coordinates, so attribs has three
    // entries against nine positions.
    EXPECT_EQ(attribs, (Ints{0, 1, 2}));
    EXPECT_EQ(triangles, (Ints{1, 2, 3}));

    // The group is taken at the triangle's third corner.
    Parsed mid(head + "f 1 2 3\nf 4 5/1 6/2\n");
    ASSERT_TRUE(mid.ok);
    auto tris = mid.tris();
    EXPECT_EQ(tris[1].texCoordGroupId, 1);
}

TEST(NvObjIO, SkipsUnrecognisedStatements) {
    // Comments, object, material, group and line statements are skipped. So is a long comment
    // ending in "f 1 2 3", a trailing comment on a vn line, an unknown word, and a 200-character
    // word followed by "v 1 2 3".
    Parsed f("# a comment\no vase\nmtllib a.mtl\nusemtl skin\ng body\nl 1 2\n" +
             std::string(kPositions) + "#" + std::string(300, 'c') + " f 1 2 3\n" +
             "vn 0 0 1 # trailing\n" + "xyz 1 2 3\n" + std::string(200, 'w') +
             " v 1 2 3\nf 1 2 3\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    EXPECT_EQ(f.indices(), (Ints{0, 1, 2}));
    // Only the nine positions of kPositions count, 27 floats.
    EXPECT_EQ(f.attribute(VERTEX_POSITION).size(), 27u);
    EXPECT_EQ(f.attribute(VERTEX_NORMAL), (Floats{0, 0, 1}));
}

TEST(NvObjIO, FileWithoutFaces) {
    Parsed f("v 0 0 0\nv 1 0 0\n");
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.io.getNumTriangles(), 0u);
    std::vector<const char*> keys;
    std::vector<Floats> data;
    std::vector<uint32_t> sizes, counts;
    // With no faces the load succeeds, but the stream query fails and its outputs stay empty.
    EXPECT_FALSE(f.io.getAttributeStreams(keys, data, sizes, counts));
    EXPECT_TRUE(keys.empty() && data.empty() && sizes.empty() && counts.empty());
    Parsed empty("");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.io.getNumTriangles(), 0u);
}

TEST(NvObjIO, UnsupportedVertexStatementFailsAfterCounting) {
    Parsed f("v 0 0 0\nv 1 0 0\nv 0 1 0\ns 3\nf 1 2 3 1\nvp 0.5 0.5\nf 1 2 3\n");
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.io.getLastError(), f.path + ":6: unsupported statement 'vp'");
    // What was counted before the statement stays; the content stays empty.
    EXPECT_EQ(f.io.getNumTriangles(), 2u);
    EXPECT_TRUE(f.indices().empty());
    EXPECT_TRUE(f.tris().empty());
    EXPECT_EQ(f.groupNames(SMOOTHING_GROUP), (std::vector<std::string>{"3", "default"}));
    std::vector<const char*> names;
    EXPECT_FALSE(f.io.getAttributeNames(names));
    std::vector<const char*> keys;
    std::vector<Floats> data;
    std::vector<uint32_t> sizes, counts;
    EXPECT_FALSE(f.io.getAttributeStreams(keys, data, sizes, counts));
}

struct ErrorCase {
    const char* text;
    const char* message; // after "FILE:"
};

// Each case runs as written and again followed by ordinary faces, so that the bad statement is
// met by the reading pass's loop for plain lines as well as by its general one.
class LoadErrors : public ::testing::TestWithParam<std::tuple<ErrorCase, bool>> {};

// Every message has the form path:line: reason, and after a failure no indices, records or streams
// are handed out.
TEST_P(LoadErrors, FailWithFileLineAndReason) {
    const ErrorCase& error = std::get<0>(GetParam());
    std::string text = error.text;
    // The eight appended faces use indices 1 to 3, which the cases whose bad statement is not a
    // face line keep in range.
    if (std::get<1>(GetParam())) {
        for (int i = 0; i < 8; ++i)
            text += "f 1 2 3\n";
    }
    Parsed f(text);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.io.getLastError(), f.path + ":" + error.message);
    EXPECT_TRUE(f.indices().empty());
    EXPECT_TRUE(f.tris().empty());
    std::vector<const char*> keys;
    std::vector<Floats> data;
    std::vector<uint32_t> sizes, counts;
    EXPECT_FALSE(f.io.getAttributeStreams(keys, data, sizes, counts));
}

INSTANTIATE_TEST_SUITE_P(
    NvObjIO, LoadErrors,
    ::testing::Combine(
        ::testing::Values(
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n",
                      "4: position index 0 out of range (3 positions)"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n",
                      "4: position index 4 out of range (3 positions)"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nf 1 2 -3\nv 0 1 0\n",
                      "3: position index -3 out of range (3 positions)"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//2 3//1\n",
                      "5: normal index 2 out of range (1 normals)"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/-2 3/1\n",
                      "5: texture coordinate index -2 out of range (1 texture coordinates)"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/0 2/1 3/1\n",
                      "5: texture coordinate index 0 out of range (1 texture coordinates)"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/x/3 2 3\n",
                      "4: malformed face corner '1/x/3'"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2.5 3\n", "4: malformed face corner '2.5'"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/2/3/4 2 3\n",
                      "4: malformed face corner '1/2/3/4'"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/ 2 3\n", "4: malformed face corner '1/'"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999\n",
                      "4: face corner index out of range '99999999999'"},
            ErrorCase{"v 0 0 0\nv 1 0\nv 0 1 0\nf 1 2 3\n", "2: a position needs three numbers"},
            // The numbers of a vertex statement are on its own line.
            ErrorCase{"v 0 0 0\nv 1 0\n0v 0 1 0\nf 1 2 3\n", "2: a position needs three numbers"},
            ErrorCase{"v 0 0 0\nv 1 0 0\nv 0 1 0\n\n\nvn 1 x 0\nf 1 2 3\n",
                      "6: a normal needs three numbers"}),
        ::testing::Bool()));

TEST(NvObjIO, UnopenableFile) {
    nvObjIO io;
    std::string path = ::testing::TempDir() + "does/not/exist.obj";
    EXPECT_FALSE(io.load(path.c_str()));
    // rfind with position 0 equal to 0 means the message begins with the path and the reason; more
    // text may follow.
    EXPECT_EQ(io.getLastError().rfind(path + ": cannot open file", 0), 0u) << io.getLastError();
    EXPECT_EQ(io.getNumTriangles(), 0u);
    // A null path fails too.
    EXPECT_FALSE(io.load(nullptr));
}

// FRASKEL_TEST_DATA is the directory of test data files; the expected values are the content of
// that file.
TEST(NvObjIO, ByteOrderMarkCrLfAndTabs) {
    nvObjIO io;
    ASSERT_TRUE(io.load(FRASKEL_TEST_DATA "/nvio_parser/quad_bom_crlf.obj")) << io.getLastError();
    Floats p;
    uint32_t a, b;
    ASSERT_TRUE(io.getAttribute(VERTEX_POSITION, p, a, b));
    EXPECT_EQ(p, (Floats{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
    std::vector<nvTriInfo> tris;
    io.getTriInfos(tris);
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(pos(tris[1]), (Ints{0, 3, 2}));
    EXPECT_EQ(tex(tris[1]), (Ints{0, 3, 2}));
    EXPECT_EQ(nor(tris[1]), (Ints{0, 0, 0}));
    EXPECT_EQ(tris[1].smoothingGroupId, 1);
}

TEST(NvObjIO, ReloadReplacesEarlierContent) {
    std::string a = writeTemp("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    std::string b = writeTemp("v 5 5 5\nv 6 6 6\nv 7 7 7\nv 8 8 8\nf 1 2 3 4\n");
    nvObjIO io;
    ASSERT_TRUE(io.load(a.c_str()));
    // A second load on the same parser succeeds and replaces the first file's content.
    ASSERT_TRUE(io.load(b.c_str()));
    Floats p, n;
    uint32_t x, y;
    io.getAttribute(VERTEX_POSITION, p, x, y);
    io.getAttribute(VERTEX_NORMAL, n, x, y);
    EXPECT_EQ(p.size(), 12u);
    // Normals from the first file are gone, since the second file has none.
    EXPECT_TRUE(n.empty());
    Ints idx;
    io.getTriangleIndices(idx);
    // The second file's quad alone: {0, 1, 2, 0, 2, 3}.
    EXPECT_EQ(idx, (Ints{0, 1, 2, 0, 2, 3}));
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// Content far larger than the read block, with statements, words and numbers that straddle
// block boundaries, a comment longer than a block, and a polygon of many corners.
TEST(NvObjIO, LargeFileAcrossBlocks) {
    std::string text;
    // 60000 lines of each kind; every i + 0.25 below that is exact in a float, so plain equality
    // works.
    const int n = 60000;
    for (int i = 0; i < n; ++i) {
        text += "v " + std::to_string(i) + ".25 " + std::to_string(-i) + " 1e-3\n";
        text += "vt 0." + std::to_string(i % 1000) + " 0.5\n";
    }
    // 3 << 20 is a comment of more than three million characters on one line.
    text += "#" + std::string(3 << 20, 'c') + "\n";
    // i runs over the odd numbers 1 to 59997, giving (n - 1) / 2 = 29999 triangle faces. Each last
    // corner uses texture coordinate -1, the last vt read.
    for (int i = 1; i + 2 <= n; i += 2)
        text += "f " + std::to_string(i) + "/" + std::to_string(i) + " " + std::to_string(i + 1) +
                "/" + std::to_string(i + 1) + " " + std::to_string(i + 2) + "/-1\n";
    text += "f";
    // One polygon of 5000 corners gives 4998 triangles.
    for (int i = 1; i <= 5000; ++i)
        text += " " + std::to_string(i);
    text += "\n";
    Parsed f(text);
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    const uint32_t faces = (n - 1) / 2;
    EXPECT_EQ(f.io.getNumTriangles(), faces + 4998);
    Floats p = f.attribute(VERTEX_POSITION);
    ASSERT_EQ(p.size(), 3u * n);
    // Sampling every 997th position covers the whole file without checking all 60000.
    for (int i = 0; i < n; i += 997) {
        EXPECT_EQ(p[3 * i], float(i) + 0.25f);
        EXPECT_EQ(p[3 * i + 1], float(-i));
        EXPECT_EQ(p[3 * i + 2], 1e-3f);
    }
    auto tris = f.tris();
    ASSERT_EQ(tris.size(), faces + 4998);
    // The last small face is 59997 59998 59999, stored as n - 4, n - 3, n - 2; its -1 texture
    // coordinate resolves to n - 1.
    EXPECT_EQ(pos(tris[faces - 1]), (Ints{n - 4, n - 3, n - 2}));
    EXPECT_EQ(tex(tris[faces - 1]), (Ints{n - 4, n - 3, n - 1}));
    // The fan's last triangle joins corner 0 with corners 4998 and 4999.
    EXPECT_EQ(pos(tris.back()), (Ints{0, 4998, 4999}));
    EXPECT_EQ(tris.back().triIndex, int32_t(tris.size() - 1));
}

// Both passes must agree on every face, whatever blanks, line ends and corner forms it uses;
// the lines here are long enough for the counting pass's wide scans, and some continue on the
// next line (a line that begins with a number goes on with the face).
TEST(NvObjIO, FaceLayoutsCountAsRead) {
    // The "\r\n" and "\n" separators put later corners on a new line that begins with a number.
    const char* separators[] = {" ", "  ", "\t", " \t ", "\r\n", "\n"};
    // Every form takes at most three values; snprintf ignores the arguments a form does not use.
    const char* forms[] = {"%d", "%d/%d", "%d//%d", "%d/%d/%d", "-%d/%d/%d", "+%d//%d"};
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "v 1 2 3\nvt 0 1\nvn 0 0 1\n";
    uint32_t expected = 0;
    for (int face = 0; face < 400; ++face) {
        const int corners = 3 + face % 17;
        const char* form = forms[face % 6];
        text += face % 5 == 0 ? "f\t" : "f ";
        for (int c = 0; c < corners; ++c) {
            char corner[48];
            // i runs from 1 to 40, in range for each of the 40 statements of every kind, and "-%d"
            // resolves within the 40 read.
            const int i = 1 + (face + c) % 40;
            std::snprintf(corner, sizeof corner, form, i, i, i);
            text += corner;
            if (c + 1 < corners) text += separators[(face + c) % 6];
        }
        text += face % 7 == 0 ? " \r\n" : (face % 3 == 0 ? "\t\n" : "\n");
        // Each face of c corners adds c - 2 triangles; corners run from 3 to 19.
        expected += uint32_t(corners - 2);
    }
    Parsed f(text);
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    EXPECT_EQ(f.io.getNumTriangles(), expected);
    EXPECT_EQ(f.tris().size(), expected);
}

TEST(NvObjIO, OverlongWordsAndNumbers) {
    // A statement word of any length is judged by its first characters alone.
    Parsed f("v 0 0 0\nv 1 0 0\nv 0 1 0\n" + std::string(20000, 'g') + " 1 2\nf 1 2 3\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    EXPECT_EQ(f.io.getNumTriangles(), 1u);
    // A number of over 9000 digits fails with the line it is on.
    Parsed g("v 0 0 0\nv 1 0 0\nv 0." + std::string(9000, '1') + " 1 0\nf 1 2 3\n");
    EXPECT_FALSE(g.ok);
    EXPECT_EQ(g.io.getLastError(), g.path + ":3: number too long");
    Parsed h("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 " + std::string(9000, '3') + "\n");
    EXPECT_FALSE(h.ok);
    // For an overlong index only the line number in the message is checked.
    EXPECT_NE(h.io.getLastError().find(":4: "), std::string::npos) << h.io.getLastError();
}

} // namespace

TEST(NvObjIO, TakeHandsOverTheListsOnce) {
    // The quad gives two triangles in smoothing group "1".
    Parsed f(std::string(kPositions) + "vn 0 0 1\nvt 0.5 0.5\ns 1\nf 1/1/1 2/1/1 3/1/1 4/1/1\n");
    ASSERT_TRUE(f.ok) << f.io.getLastError();
    const std::vector<nvTriInfo> copied = f.tris();
    std::vector<const char*> keys, takenKeys;
    std::vector<Floats> data, takenData;
    std::vector<uint32_t> sizes, counts, takenSizes, takenCounts;
    ASSERT_TRUE(f.io.getAttributeStreams(keys, data, sizes, counts));

    std::vector<nvTriInfo> taken;
    ASSERT_TRUE(f.io.takeTriInfos(taken));
    ASSERT_EQ(taken.size(), copied.size());
    // nvTriInfo is thirteen int32_t, so a byte comparison checks every field of the records handed
    // over.
    EXPECT_EQ(std::memcmp(taken.data(), copied.data(), taken.size() * sizeof(nvTriInfo)), 0);
    ASSERT_TRUE(f.io.takeAttributeStreams(takenKeys, takenData, takenSizes, takenCounts));
    EXPECT_EQ(takenKeys, keys);
    EXPECT_EQ(takenData, data);
    EXPECT_EQ(takenSizes, sizes);
    EXPECT_EQ(takenCounts, counts);

    // Once taken, the lists are gone and the queries say so rather than answer with empty lists.
    std::vector<nvTriInfo> again;
    // The records can be taken only once, and afterwards getTriInfos fails as well.
    EXPECT_FALSE(f.io.takeTriInfos(again));
    EXPECT_FALSE(f.io.getTriInfos(again));
    EXPECT_TRUE(again.empty());
    EXPECT_TRUE(f.indices().empty());
    Floats out;
    uint32_t a = 0, b = 0;
    EXPECT_FALSE(f.io.getAttribute(VERTEX_POSITION, out, a, b));
    keys.clear();
    // keys was cleared so the failed call can be seen to leave it empty.
    EXPECT_FALSE(f.io.getAttributeStreams(keys, data, sizes, counts));
    EXPECT_FALSE(f.io.takeAttributeStreams(keys, data, sizes, counts));
    Ints positions, attribs, triangles;
    bool hasAttrib = false;
    EXPECT_FALSE(f.io.getGroup(SMOOTHING_GROUP, "1", positions, hasAttrib, attribs, triangles));
    // The triangle count and the group names survive the take calls, though the lists they
    // describe are gone.
    EXPECT_EQ(f.io.getNumTriangles(), 2u);
    EXPECT_EQ(f.groupNames(SMOOTHING_GROUP), (std::vector<std::string>{"1", "default"}));
}
