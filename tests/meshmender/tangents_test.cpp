/*
 * Checks the tangent, binormal and normal frames that Mend writes, and the vertex copies it makes
 * where neighbouring triangles disagree. Small hand-built meshes come first, then generated tori.
 * Most tests ask for the reader's six outputs, so out[1] is indices, out[2] normal, out[4] tangent
 * and out[5] binormal. The crease cases compare the rewritten indices and appended vertices
 * against expected sources. The mesh and scale tests check invariants across every parameter
 * combination, and check that a rescaled mesh matches the unscaled one.
 */
#include "meshmender/NVMeshMender.h"
#include "mender_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

using namespace mendertest;

// ---------------------------------------------------------------------------------------------
// Tangent frames

namespace {

// The texture is an affine map, 0.4 times (x, y), so every vertex gets tangent +x, binormal +y and
// normal +z. Seven entries are three inputs plus four.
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

// Binormal is the third named output, so out[2] holds it here; the tangent is appended at out[9].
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
    // Each texture triangle has an area of half of 0.001 squared, which is 5e-7.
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
    // Vertex 2 sits at x = -1 with s = 0.25, so s grows toward -x there.
    EXPECT_V3_NEAR(at(out[4], 2), -1, 0, 0);
    EXPECT_V3_NEAR(at(out[4], 3), 1, 0, 0);
    // In both triangles t grows with y, so the shared binormal does not cancel.
    EXPECT_V3_NEAR(at(out[5], 1), 0, 1, 0);
}

struct CreaseCase {
    const char* label;
    AttList in;
    // Passed as Mend's fifth argument; the nonzero values 1 and 7 both stop the splits in the
    // cases below.
    int skipFrameSplits;
    std::vector<int> indices;
    std::vector<int> sources; // source vertex of each copy
};

class MendCrease : public ::testing::TestWithParam<CreaseCase> {};

// Only position, normal and texture coordinate are compared with the source vertex, because a copy
// gets its own tangent and binormal.
TEST_P(MendCrease, SplitsLaterTriangleCornersOnDiscontinuousEdge) {
    const CreaseCase& c = GetParam();
    NVMeshMender m;
    AttList out = readerOutputs();
    ASSERT_TRUE(m.Mend(c.in, out, kCrease, nullptr, c.skipFrameSplits, 2, 4));
    EXPECT_EQ(out[1].intVector, c.indices);
    // c.in[0] is the position stream in every case.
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
    // The faces meet at 90 degrees, past the 60-degree crease. The expected result is that
    // triangle 1's corners B and A become copies 4 and 5.
    return {floats("position", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}), ints({0, 1, 2, 1, 0, 3}),
            floats("tex0", {0, 0, 0, 0.4f, 0, 0, 0, 0.4f, 0, 0, 0.4f, 0})};
}

// A third triangle on edge A-B, coplanar with triangle 0: the edge's record still names
// triangle 0, so it agrees and nothing splits although triangle 1 split there.
AttList foldedQuadThirdWing() {
    // Vertex 4 is (0, -1, 0), which puts triangle (1, 0, 4) in z = 0 with texture 0.4 times (x,
    // y).
    return {floats("position", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0}),
            ints({0, 1, 2, 1, 0, 3, 1, 0, 4}),
            floats("tex0", {0, 0, 0, 0.4f, 0, 0, 0, 0.4f, 0, 0, 0.4f, 0, 0, -0.4f, 0})};
}

// Triangle 1's texture coordinates lie on a line: zero frame, so its shared edge splits.
AttList collapsedTexture() {
    AttList in = flatQuad();
    // Vertex 3 gets (0.2, 0.2), so triangle (0, 2, 3) maps to (0, 0), (0.4, 0.4) and (0.2, 0.2),
    // all on one line.
    in[2].floatVector = {0, 0, 0, 0.4f, 0, 0, 0.4f, 0.4f, 0, 0.2f, 0.2f, 0};
    return in;
}

// With splits on, both the folded and the collapsed quad rewrite triangle 1's shared corners to
// copies 4 and 5. Skipping splits keeps the input indices and adds no vertex.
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
    // After the split, vertex 0 belongs only to triangle 0, where t = 0.4y.
    EXPECT_V3_NEAR(at(out[5], 0), 0, 1, 0); // A, triangle 0 only
    EXPECT_V3_NEAR(at(out[5], 5), 0, 0, 1); // A's copy, triangle 1 only
    EXPECT_V3_NEAR(at(out[4], 5), 1, 0, 0);

    NVMeshMender skip;
    AttList joined = readerOutputs();
    ASSERT_TRUE(skip.Mend(foldedQuad(), joined, kCrease, nullptr, 1, 2, 4));
    // Unsplit, A is shared, and its binormal is the normalised sum of +y and +z.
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
    // Only triangle 0's first corner is rewritten to copy 6; triangle 1 keeps vertex 0.
    EXPECT_EQ(out[1].intVector, (std::vector<int>{6, 1, 2, 0, 3, 4}));
    // h normalises (1, 0, 1). r5 normalises (2, 0, 1), whose length is the square root of 5.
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
    // Ring angle a runs around the z axis at radius 2, and tube angle b runs around a tube of
    // radius 1.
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
            // s goes from 0 up to (n - 1) / n and then returns to 0, so the closing ring crosses a
            // wrap seam.
            tex.insert(tex.end(), {float(i) / n, float(j) / n, 0});
            // The modulo closes both directions, so the last row and column reuse vertices from
            // the first.
            const int v0 = i * n + j, v1 = ((i + 1) % n) * n + j,
                      v2 = ((i + 1) % n) * n + (j + 1) % n, v3 = i * n + (j + 1) % n;
            idx.insert(idx.end(), {v0, v1, v2, v0, v2, v3});
        }
    AttList in = {floats("position", pos), ints(idx)};
    if (withNormals) in.push_back(floats("normal", nor));
    if (withUVs) in.push_back(floats("tex0", tex));
    return in;
}

// That is 4 x 2 x 2 x 2 x 2 = 64 runs. Bit 1 of inputs adds normals and bit 2 adds UVs, and the
// crease angle is 0.3 radians.
TEST(MendMesh, OutputsAreConsistentForEveryParameterCombination) {
    const float matrix[16] = {0.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.1f, 0.2f, 0, 1};
    for (int inputs = 0; inputs < 4; ++inputs)
        for (int skip : {0, 1})
            for (int wrap : {2, 0})
                for (int weighting : {4, 5})
                    for (const float* M : {static_cast<const float*>(nullptr), matrix}) {
                        // The digits run together, e.g. 30241 for both streams, skip 0, wrap 2,
                        // weighting 4, with a matrix.
                        SCOPED_TRACE(::testing::Message()
                                     << inputs << skip << wrap << weighting << (M != nullptr));
                        const AttList in = torus(12, inputs & 1, inputs & 2);
                        NVMeshMender m;
                        AttList out = readerOutputs();
                        ASSERT_TRUE(m.Mend(in, out, 0.3f, M, skip, wrap, weighting));
                        const size_t nv = vertexCount(out);
                        // 144 is the 12 x 12 torus vertices; copies can only add to this.
                        EXPECT_GE(nv, 144u);
                        // With frame splits skipped and wrap repair off, no vertex may be added.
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
                                // A zero vector is allowed, as when opposite directions cancel or
                                // a vertex has no frame.
                                ASSERT_TRUE(len == 0 || std::fabs(len - 1) < 1e-5f)
                                    << e << " " << v;
                            }
                    }
}

TEST(MendMesh, SameListAsInputAndOutput) {
    AttList atts = flatQuad();
    atts.push_back(floats("tangent", {}));
    NVMeshMender m;
    // The same list is both read and written here.
    ASSERT_TRUE(mendAsReader(m, atts, atts));
    ASSERT_EQ(atts.size(), 10u); // 4 + 4, then "normal" and "binormal" appended
    EXPECT_V3_NEAR(at(entry(atts, "tangent"), 2), 1, 0, 0);
    EXPECT_EQ(entry(atts, "indices").intVector, (std::vector<int>{0, 1, 2, 0, 2, 3}));
}

TEST(MendMesh, ErrorsAccumulateAcrossCalls) {
    NVMeshMender m;
    AttList out = readerOutputs();
    // Each failed call on an empty input adds exactly one message, and nothing clears the list.
    EXPECT_FALSE(mendAsReader(m, {}, out));
    EXPECT_FALSE(mendAsReader(m, {}, out));
    EXPECT_EQ(m.errors.size(), 2u);
    AttList fresh = readerOutputs();
    EXPECT_TRUE(mendAsReader(m, flatQuad(), fresh));
    // A successful call adds no message and leaves the old ones in place.
    EXPECT_EQ(m.errors.size(), 2u);
}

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

// The list is taken by value, and only position floats are multiplied.
AttList scaled(AttList list, float factor) {
    for (Att& a : list)
        if (a.name == "position")
            for (float& f : a.floatVector)
                f *= factor;
    return list;
}

// Both runs use the same parameters. The rewritten indices and the texture coordinates must match
// exactly, and the frames must match within 1e-5. Squared, 1e-7 gives 1e-14, and 1e15 gives 1e30,
// which is still within float range, while 1e20 gives 1e40, which overflows.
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
            // The unit mesh must split beyond its seams, so that the scaled run is tested on
            // crease splits as well.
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
