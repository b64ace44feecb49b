#include "meshmender/NVMeshMender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Att = NVMeshMender::VertexAttribute;
using AttList = std::vector<Att>;

const float kCrease = 1.0471976f; // 60 degrees, as the reader passes it

Att floats(const char* name, std::vector<float> values) {
    Att a;
    a.name = name;
    a.floatVector = std::move(values);
    return a;
}

Att ints(std::vector<int> values) {
    Att a;
    a.name = "indices";
    a.intVector = std::move(values);
    return a;
}

AttList named(std::initializer_list<const char*> names) {
    AttList list;
    for (const char* n : names)
        list.push_back(floats(n, {}));
    return list;
}

AttList readerOutputs() {
    return named({"position", "indices", "normal", "tex0", "tangent", "binormal"});
}

const Att& entry(const AttList& list, const char* name) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].name == name) return list[i];
    static const Att none;
    ADD_FAILURE() << "no entry " << name;
    return none;
}

struct V3 {
    float x, y, z;
};

V3 at(const Att& a, int v) {
    return {a.floatVector.at(3 * v), a.floatVector.at(3 * v + 1), a.floatVector.at(3 * v + 2)};
}

#define EXPECT_V3_NEAR(actual, ex, ey, ez)                                                         \
    do {                                                                                           \
        const V3 a_ = (actual);                                                                    \
        EXPECT_NEAR(a_.x, (ex), 1e-6f);                                                            \
        EXPECT_NEAR(a_.y, (ey), 1e-6f);                                                            \
        EXPECT_NEAR(a_.z, (ez), 1e-6f);                                                            \
    } while (0)

size_t vertexCount(const AttList& out) {
    return entry(out, "position").floatVector.size() / 3;
}

bool mendAsReader(NVMeshMender& m, const AttList& in, AttList& out) {
    return m.Mend(in, out, kCrease, nullptr, 0, 2, 4);
}

// Unit quad in z = 0, counter-clockwise from +z, texture coordinates = (x, y) * scale.
AttList flatQuad(float uvScale = 0.4f) {
    return {floats("position", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}), ints({0, 1, 2, 0, 2, 3}),
            floats("tex0", {0, 0, 0, uvScale, 0, 0, uvScale, uvScale, 0, 0, uvScale, 0})};
}

// ---------------------------------------------------------------------------------------------
// Validation

struct FailureCase {
    const char* label;
    AttList in;
    AttList out;
    const char* message; // prefix of the expected message
    size_t outputSize;
};

class MendFailure : public ::testing::TestWithParam<FailureCase> {};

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
    EXPECT_EQ(m.errors[1].rfind(c.message, 0), 0u) << m.errors[1];
    ASSERT_EQ(out.size(), c.outputSize);
    for (const Att& a : out) {
        const Att* src = nullptr;
        for (const Att& i : c.in)
            if (i.name == a.name) src = &i;
        EXPECT_EQ(a.floatVector, src ? src->floatVector : std::vector<float>()) << a.name;
        EXPECT_EQ(a.intVector, src ? src->intVector : std::vector<int>()) << a.name;
    }
}

const std::vector<float> kTriPos = {0, 0, 0, 1, 0, 0, 0, 1, 0};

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
    for (int weighting : {5, 4}) {
        NVMeshMender m;
        AttList in = flatQuad();
        in.pop_back();
        AttList out = named({"position", "indices", "normal"});
        ASSERT_TRUE(m.Mend(in, out, kCrease, nullptr, 0, 2, weighting));
        EXPECT_EQ(out.size(), 6u);
        EXPECT_EQ(vertexCount(out), 4u); // no texture stream wanted: no splits
        EXPECT_EQ(entry(out, "indices").intVector, (std::vector<int>{0, 1, 2, 0, 2, 3}));
        for (int v = 0; v < 4; ++v)
            EXPECT_V3_NEAR(at(entry(out, "normal"), v), 0, 0, 1);
        EXPECT_TRUE(m.errors.empty());
    }
}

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
        const float len = std::sqrt(c.ex * c.ex + c.ez * c.ez);
        EXPECT_V3_NEAR(at(entry(out, "normal"), 0), c.ex / len, 0, c.ez / len);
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
    EXPECT_EQ(std::vector<float>(n.begin() + 9, n.end()), (std::vector<float>{0, 3, 0, 4, 0, 0}));
}

TEST(MendNormals, EmptyInputNormalsAreComputed) {
    AttList in = flatQuad();
    in.push_back(floats("normal", {}));
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(mendAsReader(m, in, out));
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
    EXPECT_EQ(out[6].name, "");
    EXPECT_EQ(out[7].name, "");
    EXPECT_EQ(out[6].floatVector, out[0].floatVector);
    EXPECT_EQ(out[7].floatVector, out[0].floatVector);
    for (const Att& a : out)
        if (a.name != "indices") {
            EXPECT_EQ(a.floatVector.size(), 12u) << a.name;
        }
}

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
    const AttList in = {floats("position", {2, 3, 4, 2, 3, 4, 2, 3, 4}), ints({0, 1, 2}),
                        floats("tex0", {})};
    const AttList out = mendTex(in, 2);
    EXPECT_V3_NEAR(at(entry(out, "tex0"), 1), 0.25f, 1.0f, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Tangent frames

TEST(MendTangents, AffineQuadHasUnitDirectionsAndNoSplit) {
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(mendAsReader(m, flatQuad(), out));
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(vertexCount(out), 4u);
    EXPECT_EQ(out[1].intVector, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    for (int v = 0; v < 4; ++v) {
        EXPECT_V3_NEAR(at(out[4], v), 1, 0, 0);
        EXPECT_V3_NEAR(at(out[5], v), 0, 1, 0);
        EXPECT_V3_NEAR(at(out[2], v), 0, 0, 1);
    }
}

TEST(MendTangents, BinormalWithoutTangentAppendsAndFillsTangent) {
    NVMeshMender m;
    AttList out = named({"position", "indices", "binormal"});
    ASSERT_TRUE(mendAsReader(m, flatQuad(), out));
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[7].name, "normal");
    EXPECT_EQ(out[8].name, "tex0");
    EXPECT_EQ(out[9].name, "tangent");
    for (int v = 0; v < 4; ++v) {
        EXPECT_V3_NEAR(at(out[9], v), 1, 0, 0);
        EXPECT_V3_NEAR(at(out[2], v), 0, 1, 0);
    }
}

TEST(MendTangents, DenseMeshScaleTextureKeepsItsFrames) {
    // One quad of a million-triangle sheet mapped into 0..1: texture area far below 0.00001,
    // yet a perfectly shaped mapping; its frames must be the real directions and nothing splits.
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(mendAsReader(m, flatQuad(0.001f), out));
    EXPECT_EQ(vertexCount(out), 4u);
    for (int v = 0; v < 4; ++v) {
        EXPECT_V3_NEAR(at(out[4], v), 1, 0, 0);
        EXPECT_V3_NEAR(at(out[5], v), 0, 1, 0);
    }
}

TEST(MendTangents, MirroredTextureDoesNotSplit) {
    // Shared edge A(0,0,0)-B(0,1,0); s = |x| / 4 mirrors across it.
    const AttList in = {floats("position", {0, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0}),
                        ints({2, 0, 1, 0, 3, 1}),
                        floats("tex0", {0, 0, 0, 0, 0.25f, 0, 0.25f, 0, 0, 0.25f, 0, 0})};
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(mendAsReader(m, in, out));
    EXPECT_EQ(vertexCount(out), 4u);
    EXPECT_EQ(out[1].intVector, (std::vector<int>{2, 0, 1, 0, 3, 1}));
    EXPECT_V3_NEAR(at(out[4], 0), 0, 0, 0); // opposite s directions cancel
    EXPECT_V3_NEAR(at(out[4], 2), -1, 0, 0);
    EXPECT_V3_NEAR(at(out[4], 3), 1, 0, 0);
    EXPECT_V3_NEAR(at(out[5], 1), 0, 1, 0);
}

struct CreaseCase {
    const char* label;
    AttList in;
    int skipFrameSplits;
    std::vector<int> indices;
    std::vector<int> sources; // source vertex of each copy
};

class MendCrease : public ::testing::TestWithParam<CreaseCase> {};

TEST_P(MendCrease, SplitsLaterTriangleCornersOnDiscontinuousEdge) {
    const CreaseCase& c = GetParam();
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(m.Mend(c.in, out, kCrease, nullptr, c.skipFrameSplits, 2, 4));
    EXPECT_EQ(out[1].intVector, c.indices);
    const size_t inputVertices = c.in[0].floatVector.size() / 3;
    ASSERT_EQ(vertexCount(out), inputVertices + c.sources.size());
    for (size_t k = 0; k < c.sources.size(); ++k)
        for (int e : {0, 2, 3}) // position, normal and texture coordinate follow the source
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(out[e].floatVector[3 * (inputVertices + k) + j],
                          out[e].floatVector[3 * c.sources[k] + j]);
}

// Edge A(0,0,0)-B(1,0,0); triangle 0 lies in z = 0 mapped by (x, y), triangle 1 in y = 0 mapped
// by (x, z).
AttList foldedQuad() {
    return {floats("position", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}), ints({0, 1, 2, 1, 0, 3}),
            floats("tex0", {0, 0, 0, 0.4f, 0, 0, 0, 0.4f, 0, 0, 0.4f, 0})};
}

// A third triangle on edge A-B, coplanar with triangle 0: the edge's record still names
// triangle 0, so it agrees and nothing splits although triangle 1 split there.
AttList foldedQuadThirdWing() {
    return {floats("position", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0}),
            ints({0, 1, 2, 1, 0, 3, 1, 0, 4}),
            floats("tex0", {0, 0, 0, 0.4f, 0, 0, 0, 0.4f, 0, 0, 0.4f, 0, 0, -0.4f, 0})};
}

// Triangle 1's texture coordinates lie on a line: zero frame, so its shared edge splits.
AttList collapsedTexture() {
    AttList in = flatQuad();
    in[2].floatVector = {0, 0, 0, 0.4f, 0, 0, 0.4f, 0.4f, 0, 0.2f, 0.2f, 0};
    return in;
}

INSTANTIATE_TEST_SUITE_P(
    Splits, MendCrease,
    ::testing::Values(
        CreaseCase{"FoldedQuad", foldedQuad(), 0, {0, 1, 2, 4, 5, 3}, {1, 0}},
        CreaseCase{
            "FoldedQuadThirdWing", foldedQuadThirdWing(), 0, {0, 1, 2, 5, 6, 3, 1, 0, 4}, {1, 0}},
        CreaseCase{"FoldedQuadSkipped", foldedQuad(), 1, {0, 1, 2, 1, 0, 3}, {}},
        CreaseCase{"CollapsedTexture", collapsedTexture(), 0, {0, 1, 2, 4, 5, 3}, {0, 2}},
        CreaseCase{"CollapsedTextureSkipped", collapsedTexture(), 7, {0, 1, 2, 0, 2, 3}, {}}),
    [](const ::testing::TestParamInfo<CreaseCase>& info) { return info.param.label; });

TEST(MendTangents, FoldedQuadCopiesKeepTheirOwnFrames) {
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(mendAsReader(m, foldedQuad(), out));
    EXPECT_V3_NEAR(at(out[5], 0), 0, 1, 0); // A, triangle 0 only
    EXPECT_V3_NEAR(at(out[5], 5), 0, 0, 1); // A's copy, triangle 1 only
    EXPECT_V3_NEAR(at(out[4], 5), 1, 0, 0);

    NVMeshMender skip;
    AttList joined = readerOutputs();
    ASSERT_TRUE(skip.Mend(foldedQuad(), joined, kCrease, nullptr, 1, 2, 4));
    const float h = std::sqrt(0.5f);
    EXPECT_V3_NEAR(at(joined[5], 0), 0, h, h);
}

TEST(MendTangents, WrapCopiesPoolTheirSumsInPlace) {
    // Triangle 0 crosses the seam at vertex 0, which gets copy 6; triangle 1 uses vertex 0.
    // Raw sums: vertex 0 gets s1 = (0,0,1) (triangle 1), copy 6 gets s0 = (1,0,0) (triangle 0).
    const AttList in = {
        floats("position", {0, 0, 0, -0.2f, 0, 0, -0.2f, 1, 0, 0, 0, 0.2f, 0, 1, 0, 0, 0, 0}),
        ints({0, 1, 2, 0, 3, 4}),
        floats("tex0",
               {0.1f, 0, 0, 0.9f, 0, 0, 0.9f, 0.4f, 0, 0.3f, 0, 0, 0.1f, 0.4f, 0, 0, 0, 0})};
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(mendAsReader(m, in, out));
    ASSERT_EQ(vertexCount(out), 7u);
    EXPECT_EQ(out[1].intVector, (std::vector<int>{6, 1, 2, 0, 3, 4}));
    const float h = std::sqrt(0.5f), r5 = 1.0f / std::sqrt(5.0f);
    EXPECT_V3_NEAR(at(out[4], 0), h, 0, h);       // s1 + s0
    EXPECT_V3_NEAR(at(out[4], 6), 2 * r5, 0, r5); // s0 + (s1 + s0)
    EXPECT_V3_NEAR(at(out[4], 1), 1, 0, 0);       // untouched by pooling
    EXPECT_V3_NEAR(at(out[5], 6), 0, 1, 0);
    EXPECT_V3_NEAR(at(out[4], 5), 0, 0, 0); // used by no triangle
}

// ---------------------------------------------------------------------------------------------
// Whole meshes under every parameter value

// A closed torus of n x n quads, optionally with normals and seamless-in-range UVs.
AttList torus(int n, bool withNormals, bool withUVs) {
    std::vector<float> pos, nor, tex;
    std::vector<int> idx;
    const float pi2 = 6.2831853f;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float a = pi2 * i / n, b = pi2 * j / n;
            pos.insert(pos.end(), {(2 + std::cos(b)) * std::cos(a), (2 + std::cos(b)) * std::sin(a),
                                   std::sin(b)});
            nor.insert(nor.end(),
                       {std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b)});
            tex.insert(tex.end(), {float(i) / n, float(j) / n, 0});
            const int v0 = i * n + j, v1 = ((i + 1) % n) * n + j,
                      v2 = ((i + 1) % n) * n + (j + 1) % n, v3 = i * n + (j + 1) % n;
            idx.insert(idx.end(), {v0, v1, v2, v0, v2, v3});
        }
    AttList in = {floats("position", pos), ints(idx)};
    if (withNormals) in.push_back(floats("normal", nor));
    if (withUVs) in.push_back(floats("tex0", tex));
    return in;
}

TEST(MendMesh, OutputsAreConsistentForEveryParameterCombination) {
    const float matrix[16] = {0.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.1f, 0.2f, 0, 1};
    for (int inputs = 0; inputs < 4; ++inputs)
        for (int skip : {0, 1})
            for (int wrap : {2, 0})
                for (int weighting : {4, 5})
                    for (const float* M : {static_cast<const float*>(nullptr), matrix}) {
                        SCOPED_TRACE(::testing::Message()
                                     << inputs << skip << wrap << weighting << (M != nullptr));
                        const AttList in = torus(12, inputs & 1, inputs & 2);
                        NVMeshMender m;
                        AttList out = readerOutputs();
                        ASSERT_TRUE(m.Mend(in, out, 0.3f, M, skip, wrap, weighting));
                        const size_t nv = vertexCount(out);
                        EXPECT_GE(nv, 144u);
                        if (skip && wrap != 2) {
                            EXPECT_EQ(nv, 144u);
                        }
                        EXPECT_EQ(out[1].intVector.size(), in[1].intVector.size());
                        for (int i : out[1].intVector)
                            ASSERT_TRUE(i >= 0 && size_t(i) < nv);
                        for (const Att& a : out)
                            if (a.name != "indices") {
                                EXPECT_EQ(a.floatVector.size(), 3 * nv) << a.name;
                            }
                        for (int e : {2, 4, 5})
                            for (size_t v = 0; v < nv; ++v) {
                                const V3 x = at(out[e], int(v));
                                const float len = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
                                ASSERT_TRUE(len == 0 || std::fabs(len - 1) < 1e-5f)
                                    << e << " " << v;
                            }
                    }
}

TEST(MendMesh, SameListAsInputAndOutput) {
    AttList atts = flatQuad();
    atts.push_back(floats("tangent", {}));
    NVMeshMender m;
    ASSERT_TRUE(mendAsReader(m, atts, atts));
    ASSERT_EQ(atts.size(), 10u); // 4 + 4, then "normal" and "binormal" appended
    EXPECT_V3_NEAR(at(entry(atts, "tangent"), 2), 1, 0, 0);
    EXPECT_EQ(entry(atts, "indices").intVector, (std::vector<int>{0, 1, 2, 0, 2, 3}));
}

TEST(MendMesh, ErrorsAccumulateAcrossCalls) {
    NVMeshMender m;
    AttList out = readerOutputs();
    EXPECT_FALSE(mendAsReader(m, {}, out));
    EXPECT_FALSE(mendAsReader(m, {}, out));
    EXPECT_EQ(m.errors.size(), 2u);
    AttList fresh = readerOutputs();
    EXPECT_TRUE(mendAsReader(m, flatQuad(), fresh));
    EXPECT_EQ(m.errors.size(), 2u);
}

} // namespace

namespace {

// A closed torus of n x n quads with texture coordinates (i / n, j / n): the rings close across
// wrap seams, and neighbouring quads meet at 360 / n degrees (n = 5: 72, past the crease angle).
// No normals: they are computed.
AttList seamedTorus(int n) {
    std::vector<float> pos, tex;
    std::vector<int> idx;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float a = 6.2831853f * float(i) / float(n), b = 6.2831853f * float(j) / float(n);
            pos.insert(pos.end(), {(2 + std::cos(b)) * std::cos(a), (2 + std::cos(b)) * std::sin(a),
                                   std::sin(b)});
            tex.insert(tex.end(), {float(i) / float(n), float(j) / float(n), 0});
            const int v0 = i * n + j, v1 = ((i + 1) % n) * n + j;
            const int v2 = ((i + 1) % n) * n + (j + 1) % n, v3 = i * n + (j + 1) % n;
            idx.insert(idx.end(), {v0, v1, v2, v0, v2, v3});
        }
    return {floats("position", pos), ints(idx), floats("tex0", tex)};
}

AttList scaled(AttList list, float factor) {
    for (Att& a : list)
        if (a.name == "position")
            for (float& f : a.floatVector)
                f *= factor;
    return list;
}

TEST(MendScale, DirectionsAndSplitsDoNotDependOnTheMeshScale) {
    // 1e-7: edges and s / t directions shorter than the zero-length bound; 1e20: their squared
    // lengths overflow.
    for (int weighting : {NVMeshMender::kCornerSineFaceNormals, NVMeshMender::kUnitFaceNormals})
        for (float scale : {1e-7f, 1e15f, 1e20f}) {
            SCOPED_TRACE(::testing::Message() << "weighting " << weighting << ", scale " << scale);
            const AttList unit = seamedTorus(5);
            AttList want = readerOutputs(), got = readerOutputs();
            NVMeshMender m;
            ASSERT_TRUE(m.Mend(unit, want, kCrease, nullptr, NVMeshMender::kSplitFrames,
                               NVMeshMender::kRepairWraps, weighting));
            ASSERT_TRUE(m.Mend(scaled(unit, scale), got, kCrease, nullptr,
                               NVMeshMender::kSplitFrames, NVMeshMender::kRepairWraps, weighting));
            ASSERT_GT(vertexCount(want), 25u + 8u); // more than the wrap seams split
            ASSERT_EQ(vertexCount(got), vertexCount(want));
            EXPECT_EQ(entry(got, "indices").intVector, entry(want, "indices").intVector);
            EXPECT_EQ(entry(got, "tex0").floatVector, entry(want, "tex0").floatVector);
            for (const char* name : {"normal", "tangent", "binormal"}) {
                const std::vector<float>& g = entry(got, name).floatVector;
                const std::vector<float>& w = entry(want, name).floatVector;
                ASSERT_EQ(g.size(), w.size());
                for (size_t k = 0; k < w.size(); ++k)
                    ASSERT_NEAR(g[k], w[k], 1e-5f) << name << " float " << k;
            }
        }
}

} // namespace
