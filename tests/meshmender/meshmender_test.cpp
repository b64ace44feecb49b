/*
 * Checks NVMeshMender::Mend by its visible results: validation failures and the messages they
 * append, normals under both weightings, generated texture coordinates, wrap-seam repair and the
 * texture matrix. Inputs come from the fixture's literal helpers. Most calls go through
 * mendAsReader or mendTex, which differ only in the outputs they name and the wrap mode they pass.
 * Results are read by name with entry, or by position in the reader's fixed order. A vertex copy
 * made by a split is checked through the rewritten indices, and by comparing the floats appended
 * for it with those of its source vertex.
 */
#include "meshmender/NVMeshMender.h"
#include "mender_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

using namespace mendertest;

namespace {

// ---------------------------------------------------------------------------------------------
// Validation

struct FailureCase {
    // This becomes the gtest parameter name, so it must be a valid test-name identifier.
    const char* label;
    AttList in;
    AttList out;
    const char* message; // prefix of the expected message
    // This is the expected length of out after the failed call; in every case it is the number of
    // inputs plus four.
    size_t outputSize;
};

class MendFailure : public ::testing::TestWithParam<FailureCase> {};

// Seeding "earlier" shows that Mend appends one message and does not clear the old ones. Filling
// each output with {9, 9, 9} shows that a failure still rewrites every entry: an entry whose name
// is among the inputs gets that input's vectors, and any other entry ends up empty.
TEST_P(MendFailure, FailsWithMessageAndLeavesOutputResizedAndCopied) {
    const FailureCase& c = GetParam();
    NVMeshMender m;
    m.errors.push_back("earlier");
    AttList out = c.out;
    for (Att& a : out)
        a.floatVector = {9, 9, 9}; // must be cleared
    EXPECT_FALSE(mendAsReader(m, c.in, out));
    ASSERT_EQ(m.errors.size(), 2u);
    EXPECT_EQ(m.errors[0], "earlier");
    // rfind with a start position of 0 can only match at offset 0, so this is a prefix test.
    EXPECT_EQ(m.errors[1].rfind(c.message, 0), 0u) << m.errors[1];
    ASSERT_EQ(out.size(), c.outputSize);
    for (const Att& a : out) {
        const Att* src = nullptr;
        // The last input with a matching name wins, the same as entry's backward search.
        for (const Att& i : c.in)
            if (i.name == a.name) src = &i;
        EXPECT_EQ(a.floatVector, src ? src->floatVector : std::vector<float>()) << a.name;
        EXPECT_EQ(a.intVector, src ? src->intVector : std::vector<int>()) << a.name;
    }
}

// A single triangle with vertices at the origin, +x and +y.
const std::vector<float> kTriPos = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// Each case breaks a valid triangle in exactly one way. The expected output size tracks the input
// count: ShortNormals has three inputs and expects seven entries. The index messages report the
// offending value and its position in the index list, as with -1 at corner 0. Stream lengths must
// be three floats per vertex: three vertices need 9, so both 3 and 12 are rejected.
INSTANTIATE_TEST_SUITE_P(
    Validation, MendFailure,
    ::testing::Values(
        // Position only: the list is cut from six to five entries.
        FailureCase{"NoInputIndices",
                    {floats("position", kTriPos)},
                    readerOutputs(),
                    "Missing indices from input",
                    5},
        FailureCase{"NoOutputIndices",
                    {floats("position", kTriPos), ints({0, 1, 2})},
                    named({"position"}),
                    "Missing indices from output",
                    6},
        FailureCase{"NoInputPosition",
                    {ints({0, 1, 2})},
                    readerOutputs(),
                    "Missing position from input",
                    5},
        FailureCase{"NoOutputPosition",
                    {floats("position", kTriPos), ints({0, 1, 2})},
                    named({"indices", "normal"}),
                    "Missing position from output",
                    6},
        FailureCase{"EmptyPosition",
                    {floats("position", {}), ints({0, 1, 2})},
                    readerOutputs(),
                    "Empty position",
                    6},
        FailureCase{"EmptyIndices",
                    {floats("position", kTriPos), ints({})},
                    readerOutputs(),
                    "Empty indices",
                    6},
        FailureCase{"IndicesNotTriples",
                    {floats("position", kTriPos), ints({0, 1, 2, 0})},
                    readerOutputs(),
                    "Indices count 4",
                    6},
        FailureCase{"PositionNotTriples",
                    {floats("position", {0, 0, 0, 1, 0, 0, 0, 1}), ints({0, 1, 2})},
                    readerOutputs(),
                    "Position count 8",
                    6},
        FailureCase{"IndexTooLarge",
                    {floats("position", kTriPos), ints({0, 1, 3})},
                    readerOutputs(),
                    "Index 3 at corner 2",
                    6},
        FailureCase{"IndexNegative",
                    {floats("position", kTriPos), ints({-1, 1, 2})},
                    readerOutputs(),
                    "Index -1 at corner 0",
                    6},
        FailureCase{"ShortNormals",
                    {floats("position", kTriPos), ints({0, 1, 2}), floats("normal", {0, 0, 1})},
                    readerOutputs(),
                    "Stream \"normal\" has 3 floats",
                    7},
        // Checked even when the output does not name it: the tangent stage would read it.
        FailureCase{"LongTexCoords",
                    {floats("position", kTriPos), ints({0, 1, 2}),
                     floats("tex0", std::vector<float>(12, 0.0f))},
                    named({"position", "indices", "tangent"}),
                    "Stream \"tex0\" has 12 floats",
                    7}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------------
// Normals

TEST(MendNormals, FlatQuadGetsUnitUpNormalsWithEitherWeighting) {
    // For a flat quad, the face normals are equal under both weightings, so both must give +z.
    for (int weighting : {5, 4}) {
        NVMeshMender m;
        AttList in = flatQuad();
        // Dropping tex0 leaves only position and indices as inputs.
        in.pop_back();
        AttList out = named({"position", "indices", "normal"});
        ASSERT_TRUE(m.Mend(in, out, kCrease, nullptr, 0, 2, weighting));
        // Two inputs plus four gives six. Nothing is appended, because no tangent or binormal was
        // asked for.
        EXPECT_EQ(out.size(), 6u);
        EXPECT_EQ(vertexCount(out), 4u); // no texture stream wanted: no splits
        EXPECT_EQ(entry(out, "indices").intVector, (std::vector<int>{0, 1, 2, 0, 2, 3}));
        for (int v = 0; v < 4; ++v)
            EXPECT_V3_NEAR(at(entry(out, "normal"), v), 0, 0, 1);
        EXPECT_TRUE(m.errors.empty());
    }
}

// Triangle (0, 1, 2) has a right angle at vertex 0 and faces +z. Triangle (0, 2, 3) lies in x = 0
// with a 30-degree angle at vertex 0. With weighting 4 the +x face adds 0.5 and the +z face adds
// 1, as sin 30 = 0.5 and sin 90 = 1. Normalised, that is (0.447, 0, 0.894). With weighting 5 both
// faces add 1, giving (0.707, 0, 0.707).
TEST(MendNormals, WeightingScalesByAngleAtFirstCornerUnlessFive) {
    // Vertex 0 is shared by a right-angled triangle facing +z and a 30-degree one facing +x.
    const float c30 = std::cos(0.5235988f), s30 = std::sin(0.5235988f);
    const AttList in = {floats("position", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, c30, s30}),
                        ints({0, 1, 2, 0, 2, 3})};
    struct {
        int weighting;
        float ex, ez;
    } cases[] = {{5, 1, 1}, {4, 0.5f, 1}};
    for (const auto& c : cases) {
        NVMeshMender m;
        AttList out = named({"position", "indices", "normal"});
        ASSERT_TRUE(m.Mend(in, out, kCrease, nullptr, 0, 2, c.weighting));
        // The expected pair is normalised here, since the table holds raw weights.
        const float len = std::sqrt(c.ex * c.ex + c.ez * c.ez);
        EXPECT_V3_NEAR(at(entry(out, "normal"), 0), c.ex / len, 0, c.ez / len);
        // Vertices 1 and 3 each belong to a single face, so the weighting cannot change them.
        EXPECT_V3_NEAR(at(entry(out, "normal"), 1), 0, 0, 1);
        EXPECT_V3_NEAR(at(entry(out, "normal"), 3), 1, 0, 0);
    }
}

TEST(MendNormals, InputNormalsPassThroughAndCopiesCarryThem) {
    // s wraps from 0.9 to 0.05 between corners 0 and 1: vertex 1 is copied.
    const std::vector<float> normals = {0, 0, 2, 0, 3, 0, 4, 0, 0};
    const AttList in = {floats("position", kTriPos), ints({0, 1, 2}), floats("normal", normals),
                        floats("tex0", {0.9f, 0, 0, 0.05f, 0, 0, 0.1f, 0, 0})};
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(mendAsReader(m, in, out));
    ASSERT_EQ(vertexCount(out), 5u);
    const std::vector<float>& n = entry(out, "normal").floatVector;
    EXPECT_EQ(std::vector<float>(n.begin(), n.begin() + 9), normals);
    // The two copies are of vertices 1 and 2, in that order (the same split as SeamBeforeCorner1),
    // so they carry (0, 3, 0) and (4, 0, 0).
    EXPECT_EQ(std::vector<float>(n.begin() + 9, n.end()), (std::vector<float>{0, 3, 0, 4, 0, 0}));
}

TEST(MendNormals, EmptyInputNormalsAreComputed) {
    AttList in = flatQuad();
    // An empty normal stream is treated as absent, so Mend computes the normals.
    in.push_back(floats("normal", {}));
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(mendAsReader(m, in, out));
    // out[2] is the normal entry in the reader's output order.
    for (int v = 0; v < 4; ++v)
        EXPECT_V3_NEAR(at(out[2], v), 0, 0, 1);
}

TEST(MendNormals, AppendedWhenOnlyTangentsAreWantedAndNotWhenInputHasThem) {
    AttList in = flatQuad();
    {
        NVMeshMender m;
        AttList out = named({"position", "indices", "tangent"});
        ASSERT_TRUE(mendAsReader(m, in, out));
        // 3 inputs + 4 entries, then "normal", "tex0" and "binormal" appended.
        ASSERT_EQ(out.size(), 10u);
        EXPECT_EQ(out[7].name, "normal");
        EXPECT_EQ(out[8].name, "tex0");
        EXPECT_EQ(out[9].name, "binormal");
        EXPECT_V3_NEAR(at(out[7], 0), 0, 0, 1);
    }
    {
        // With four per-vertex normals of +z as input, the second call finds normals already
        // present.
        in.push_back(floats("normal", {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
        NVMeshMender m;
        AttList out = named({"position", "indices", "tangent", "tex0"});
        ASSERT_TRUE(mendAsReader(m, in, out));
        // 4 inputs + 4 entries, then only "binormal" appended.
        ASSERT_EQ(out.size(), 9u);
        EXPECT_EQ(out[8].name, "binormal");
        for (const Att& a : out)
            EXPECT_NE(a.name, "normal");
    }
}

// ---------------------------------------------------------------------------------------------
// Texture coordinates: generation, wrap repair, matrix

AttList mendTex(const AttList& in, int wrapMode, const float* matrix = nullptr) {
    NVMeshMender m;
    AttList out = named({"position", "indices", "tex0"});
    EXPECT_TRUE(m.Mend(in, out, kCrease, matrix, 0, wrapMode, 4));
    return out;
}

// With zero extent, every vertex must get s = 0.25, t = 1 and r = 1. The r of 1 also appears in
// every cylinder case.
TEST(MendTexGen, CoincidentVerticesGetQuarterOneOne) {
    const AttList in = {floats("position", {2, 3, 4, 2, 3, 4, 2, 3, 4}), ints({0, 1, 2})};
    const AttList out = mendTex(in, 2);
    ASSERT_EQ(vertexCount(out), 3u);
    for (int v = 0; v < 3; ++v)
        EXPECT_V3_NEAR(at(entry(out, "tex0"), v), 0.25f, 1.0f, 1.0f);
}

TEST(MendTexGen, CylinderAroundLongestAxis) {
    struct Case {
        const char* label;
        std::vector<float> pos; // vertex 0 and 1 are checked
        float s0, t0, s1, t1;
    } cases[] = {
        // Y major, Z minor, X middle; t is 1 at the largest y.
        {"YLongBox", {1, 5, 0, -1, -5, 0, 0, 0, 0.5f, 0, 0, -0.5f}, 0.75f, 1.0f, 0.25f, 0.0f},
        // Cube: X major, Y minor, Z middle.
        {"Cube", {0, 0, 1, 0, 0, -1, 1, 1, 1, -1, -1, -1}, 0.75f, 0.5f, 0.25f, 0.5f},
        // X major, Y minor: u = 0.125 at vertex 0, so s = u - 0.25 wraps to 0.875.
        {"BelowZeroWraps", {0, 1, 1, 0, -1, -1, 5, 0, 0, -5, 0, 0}, 0.875f, 0.5f, 0.375f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The two triangles use all four vertices, so every one of them shapes the extent, but
        // only vertices 0 and 1 are checked.
        const AttList out = mendTex({floats("position", c.pos), ints({0, 1, 2, 1, 2, 3})}, 0);
        const Att& tex = entry(out, "tex0");
        EXPECT_V3_NEAR(at(tex, 0), c.s0, c.t0, 1.0f);
        EXPECT_V3_NEAR(at(tex, 1), c.s1, c.t1, 1.0f);
    }
}

struct WrapCase {
    const char* label;
    std::vector<float> tex; // three corners (s, t, r) of the triangle (0, 1, 2)
    std::vector<int> indices;
    std::vector<float> newTex; // texture coordinates of the copies, in order
    std::vector<int> sources;  // source vertex of each copy
};

class MendWrap : public ::testing::TestWithParam<WrapCase> {};

// The first nine texture floats must stay as given. Copies are appended after them, and each
// copy's position must equal the position of its source vertex.
TEST_P(MendWrap, SplitsCornersInEdgeOrder) {
    const WrapCase& c = GetParam();
    const std::vector<float> pos = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const AttList out =
        mendTex({floats("position", pos), ints({0, 1, 2}), floats("tex0", c.tex)}, 2);
    EXPECT_EQ(entry(out, "indices").intVector, c.indices);
    const Att& tex = entry(out, "tex0");
    ASSERT_EQ(tex.floatVector.size(), 9 + c.newTex.size());
    EXPECT_EQ(std::vector<float>(tex.floatVector.begin(), tex.floatVector.begin() + 9), c.tex);
    EXPECT_EQ(std::vector<float>(tex.floatVector.begin() + 9, tex.floatVector.end()), c.newTex);
    const Att& p = entry(out, "position");
    for (size_t k = 0; k < c.sources.size(); ++k)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(p.floatVector[9 + 3 * k + j], pos[3 * c.sources[k] + j]);
}

// The edges are visited in the order 0-1, 1-2, 2-0, and a difference in s of at least 0.5 copies
// the corner with the smaller value, adding 1 to it. In SeamBeforeCorner1, 0.9 against 0.05 makes
// copy 3 with s = 1.05. Then 1.05 against 0.1 makes copy 4 with s = 1.1. Then 1.1 against 0.9 is
// under 0.5. The indices become {0, 3, 4}.
INSTANTIATE_TEST_SUITE_P(
    Repair, MendWrap,
    ::testing::Values(
        WrapCase{"SeamBeforeCorner1",
                 {0.9f, 0, 1, 0.05f, 0, 1, 0.1f, 0, 1},
                 {0, 3, 4},
                 {0.05f + 1.0f, 0, 1, 0.1f + 1.0f, 0, 1},
                 {1, 2}},
        WrapCase{"SeamAfterCorner0",
                 {0.1f, 0, 1, 0.9f, 0, 1, 0.95f, 0, 1},
                 {3, 1, 2},
                 {0.1f + 1.0f, 0, 1},
                 {0}},
        // Exactly 0.5 splits; the third edge then sees the copy's value.
        WrapCase{"HalfSplits",
                 {0.25f, 0, 1, 0.75f, 0, 1, 0.5f, 0, 1},
                 {3, 1, 4},
                 {1.25f, 0, 1, 1.5f, 0, 1},
                 {0, 2}},
        // The t pass runs after the s pass and copies the s copy.
        WrapCase{"SThenT",
                 {0.9f, 0.1f, 1, 0.1f, 0.1f, 1, 0.9f, 0.8f, 1},
                 {5, 4, 2},
                 {0.1f + 1.0f, 0.1f, 1, 0.1f + 1.0f, 0.1f + 1.0f, 1, 0.9f, 0.1f + 1.0f, 1},
                 {1, 1, 0}},
        WrapCase{"NoSeam", {0.2f, 0.2f, 1, 0.6f, 0.3f, 1, 0.4f, 0.6f, 1}, {0, 1, 2}, {}, {}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return info.param.label; });

// Wrap mode 1 leaves the seam alone. Through mendAsReader (wrap mode 2), no split happens because
// tex0 is not requested, and tex0 is also left out of the result.
TEST(MendWrap, OffOtherwiseAndWithoutTextureStream) {
    const AttList in = {floats("position", kTriPos), ints({0, 1, 2}),
                        floats("tex0", {0.9f, 0, 0, 0.05f, 0, 0, 0.1f, 0, 0})};
    EXPECT_EQ(vertexCount(mendTex(in, 1)), 3u);
    NVMeshMender m;
    AttList out = named({"position", "indices", "normal"});
    ASSERT_TRUE(mendAsReader(m, in, out));
    EXPECT_EQ(vertexCount(out), 3u);
    for (const Att& a : out)
        EXPECT_NE(a.name, "tex0");
}

TEST(MendWrap, UnnamedEntriesAndOtherStreamsFollowTheCopies) {
    // Four inputs: the reader's six outputs grow to eight, two of them unnamed.
    const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const AttList in = {floats("position", kTriPos), ints({0, 1, 2}), floats("normal", normals),
                        floats("tex0", {0.1f, 0, 0, 0.9f, 0, 0, 0.95f, 0, 0})};
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(mendAsReader(m, in, out));
    ASSERT_EQ(out.size(), 8u);
    // Two unnamed entries pad the list to inputs plus four, and their floats match position.
    EXPECT_EQ(out[6].name, "");
    EXPECT_EQ(out[7].name, "");
    EXPECT_EQ(out[6].floatVector, out[0].floatVector);
    EXPECT_EQ(out[7].floatVector, out[0].floatVector);
    // One copy of vertex 0 means every float stream holds 4 vertices, or 12 floats.
    for (const Att& a : out)
        if (a.name != "indices") {
            EXPECT_EQ(a.floatVector.size(), 12u) << a.name;
        }
}

// The array is column-major, so M[12] and M[13] are the s and t offsets. Vertex 0 (0.1, 0, 0) maps
// to (0.7, 0.25, 0). Vertex 2 (0.95, 0, 1) maps to (2.4, 3.25, 1). The copy of vertex 0 has s =
// 1.1 after repair, so it maps to 2.7. The matrix therefore sees the repaired value.
TEST(MendTexMatrix, AppliedAfterWrapRepairInColumnOrder) {
    // s' = 2s + 0.5, t' = t + 0.25 + 3r, r' = r.
    const float M[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1, 0, 0.5f, 0.25f, 0, 1};
    const AttList in = {floats("position", kTriPos), ints({0, 1, 2}),
                        floats("tex0", {0.1f, 0, 0, 0.9f, 0, 0, 0.95f, 0, 1})};
    const AttList out = mendTex(in, 2, M);
    const Att& tex = entry(out, "tex0");
    ASSERT_EQ(vertexCount(out), 4u);
    EXPECT_V3_NEAR(at(tex, 0), 0.7f, 0.25f, 0);
    EXPECT_V3_NEAR(at(tex, 2), 2.4f, 3.25f, 1);
    EXPECT_V3_NEAR(at(tex, 3), 2.7f, 0.25f, 0); // the copy with s = 1.1
}

TEST(MendTexGen, EmptyInputTexCoordsAreGenerated) {
    // An empty tex0 stream counts as absent, so coordinates are generated, giving the same (0.25,
    // 1, 1) as the coincident case.
    const AttList in = {floats("position", {2, 3, 4, 2, 3, 4, 2, 3, 4}), ints({0, 1, 2}),
                        floats("tex0", {})};
    const AttList out = mendTex(in, 2);
    EXPECT_V3_NEAR(at(entry(out, "tex0"), 1), 0.25f, 1.0f, 1.0f);
}

} // namespace
