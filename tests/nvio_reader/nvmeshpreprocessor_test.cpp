/*
 * Checks the mesh preprocessor, which turns per-corner position, normal and texture-coordinate
 * indices into one shared vertex index per corner. Each test builds a Mesh of Tri records,
 * registers its arrays and triangle infos with feed, then lets a getter start processing and reads
 * back indices and per-vertex attribute lists. Splitting runs in two stages: a position reused
 * with another texture index gets new vertices, and then triangles are ordered by group key, and a
 * vertex already claimed by another key or normal value is copied. The reference function restates
 * both stages with ordered maps, and random meshes are compared against it.
 */
#include "nvio/nvmeshpreprocessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Corner: position, normal, texture-coordinate index. Key: smoothing and tex-coord group.
struct Tri {
    int32_t p[3];
    // A negative index marks a corner without a normal; the same holds for k and texture
    // coordinates.
    int32_t n[3];
    int32_t k[3];
    int32_t smoothing = 0;
    int32_t texGroup = 0;
};

nvTriInfo toInfo(const Tri& t, int32_t index) {
    nvTriInfo r{};
    r.triIndex = index;
    // Always 0, which is why the reference's group key tuple starts with 0 and only smoothing and
    // tex-coord group tell triangles apart.
    r.groupId = 0;
    r.smoothingGroupId = t.smoothing;
    r.texCoordGroupId = t.texGroup;
    for (int j = 0; j < 3; ++j) {
        r.positionIndices[j] = t.p[j];
        r.normalIndices[j] = t.n[j];
        r.texCoordIndices[j] = t.k[j];
    }
    return r;
}

// A triangle with positions only: every normal and texture index is -1 and the tex-coord group is
// 0.
Tri tri(int a, int b, int c, int sg = 0) {
    return Tri{{a, b, c}, {-1, -1, -1}, {-1, -1, -1}, sg, 0};
}

// Inputs of one run; the preprocessor borrows the arrays, so they live here.
struct Mesh {
    std::vector<float> positions, normals, texCoords;
    uint32_t texComponents = 2;
    std::vector<Tri> tris;

    // Normals and texture coordinates are registered only when present, so a Mesh with an empty
    // list has no such stream at all. Each count is the list length divided by the components per
    // element.
    void feed(nvMeshPreprocessor& pp) const {
        // Position indices only, three per triangle in triangle order.
        std::vector<int32_t> raw;
        for (const Tri& t : tris)
            raw.insert(raw.end(), t.p, t.p + 3);
        EXPECT_TRUE(pp.setAttribute(TRIANGLE_INDICES, raw.data(), 12,
                                    static_cast<uint32_t>(tris.size()), raw.size()));
        EXPECT_TRUE(pp.setAttribute(VERTEX_POSITION, positions.data(), 3,
                                    static_cast<uint32_t>(positions.size() / 3), positions.size()));
        if (!normals.empty()) {
            EXPECT_TRUE(pp.setAttribute(VERTEX_NORMAL, normals.data(), 3,
                                        static_cast<uint32_t>(normals.size() / 3), normals.size()));
        }
        if (!texCoords.empty()) {
            EXPECT_TRUE(pp.setAttribute(TEX_COORD0, texCoords.data(), texComponents,
                                        static_cast<uint32_t>(texCoords.size() / texComponents),
                                        texCoords.size()));
        }
        std::vector<nvTriInfo> infos;
        for (size_t i = 0; i < tris.size(); ++i)
            infos.push_back(toInfo(tris[i], static_cast<int32_t>(i)));
        pp.setTriInfos(infos);
    }
};

// Positions with recognisable values: position i is (i, 10 i, 100 i).
std::vector<float> positions(int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), {float(i), 10.0f * i, 100.0f * i});
    return out;
}

// Outputs of one run. An empty normals or texCoords list means the stream was withheld, since
// getAttribute leaves the caller's list alone then.
struct Result {
    uint32_t numTriangles = 0;
    std::vector<int32_t> indices;
    std::vector<float> positions, normals, texCoords;
    bool gotNormals = false, gotTexCoords = false;
};

Result run(const Mesh& mesh) {
    nvMeshPreprocessor pp;
    mesh.feed(pp);
    Result r;
    // Must come before getIndices: getIndices alone does not start processing (see
    // CallOrderAndKeys), so the other order would leave the indices empty.
    r.numTriangles = pp.getNumTriangles();
    pp.getIndices(r.indices);
    // These return true even for a withheld stream, so success says nothing about whether a list
    // was filled.
    EXPECT_TRUE(pp.getAttribute(VERTEX_POSITION, r.positions));
    EXPECT_TRUE(pp.getAttribute(VERTEX_NORMAL, r.normals));
    EXPECT_TRUE(pp.getAttribute(TEX_COORD0, r.texCoords));
    EXPECT_FALSE(pp.failed()) << pp.getLastError();
    return r;
}

// Coordinates of output vertex v. The first vertices are the input positions in their input order,
// so an input index also works here.
std::vector<float> vertexPosition(const Result& r, int v) {
    return {r.positions[3 * v], r.positions[3 * v + 1], r.positions[3 * v + 2]};
}

// Each position is used with one normal and one texture index in a single group, so no vertex is
// added. Texture coordinates come out as three values per vertex with a zero third, e.g. (0.1,
// 0.2) becomes (0.1, 0.2, 0).
TEST(MeshPreprocessor, ConsistentMeshKeepsVerticesAndTriangleOrder) {
    Mesh m;
    m.positions = positions(4);
    m.normals = {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, -1};
    m.texCoords = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    m.tris = {Tri{{0, 1, 2}, {0, 1, 2}, {0, 1, 2}}, Tri{{0, 2, 3}, {0, 2, 3}, {0, 2, 3}}};
    const Result r = run(m);
    EXPECT_EQ(r.numTriangles, 2u);
    EXPECT_EQ(r.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(r.positions, m.positions);
    EXPECT_EQ(r.normals, m.normals);
    EXPECT_EQ(r.texCoords,
              (std::vector<float>{0.1f, 0.2f, 0, 0.3f, 0.4f, 0, 0.5f, 0.6f, 0, 0.7f, 0.8f, 0}));
}

// Traced: vertices 5 and 6 are appended after the five inputs, for triangle 1 corner 2 and
// triangle 2 corner 1. Both use index 7, yet they are not shared, because only index 4, the first
// one seen, is remembered for position 0. Texture index i has u = i, so u tells which index a
// vertex holds.
TEST(MeshPreprocessor, TexCoordSplitKeepsOnlyTheFirstIndexAndNeverSharesNewVertices) {
    // Position 0 is used with texture indices 4, 7, 7: the last two corners get a vertex each.
    Mesh m;
    m.positions = positions(5);
    m.texCoords.resize(16);
    for (int i = 0; i < 8; ++i)
        m.texCoords[2 * i] = float(i);
    m.tris = {Tri{{0, 1, 2}, {-1, -1, -1}, {4, 1, 2}}, Tri{{3, 0, 4}, {-1, -1, -1}, {3, 7, 5}},
              Tri{{0, 4, 2}, {-1, -1, -1}, {7, 5, 2}}};
    const Result r = run(m);
    EXPECT_EQ(r.indices, (std::vector<int32_t>{0, 1, 2, 3, 5, 4, 6, 4, 2}));
    ASSERT_EQ(r.positions.size(), 7u * 3);
    EXPECT_EQ(vertexPosition(r, 5), vertexPosition(r, 0));
    EXPECT_EQ(vertexPosition(r, 6), vertexPosition(r, 0));
    EXPECT_EQ(r.texCoords[3 * 0], 4.0f);
    EXPECT_EQ(r.texCoords[3 * 5], 7.0f);
    EXPECT_EQ(r.texCoords[3 * 6], 7.0f);
}

// No texture coordinates: every k is -1, so the first stage splits nothing and only keys and
// normal values decide.
TEST(MeshPreprocessor, GroupSplitOrdersTrianglesByKeyAndSharesOneCopyPerGroup) {
    // Keys (0,2,0), (0,1,0), (0,2,0): output order 1, 0, 2. Positions 0 and 2 are used by
    // both groups; the (0,1,0) triangle keeps them, the two (0,2,0) triangles share copies.
    Mesh m;
    m.positions = positions(5);
    m.normals = {0, 0, 1, 0, 1, 0};
    m.tris = {Tri{{0, 1, 2}, {0, 0, 0}, {-1, -1, -1}, 2},
              Tri{{0, 2, 3}, {1, 1, 1}, {-1, -1, -1}, 1},
              Tri{{2, 0, 4}, {0, 0, 0}, {-1, -1, -1}, 2}};
    // Traced: triangle 1 claims 0, 2, 3 with normal (0,1,0). Triangle 0 copies 0 to 5 and 2 to 6
    // and claims 1. Triangle 2 reuses 6 and 5 and claims 4.
    const Result r = run(m);
    EXPECT_EQ(r.indices, (std::vector<int32_t>{0, 2, 3, 5, 1, 6, 6, 5, 4}));
    ASSERT_EQ(r.positions.size(), 7u * 3);
    EXPECT_EQ(vertexPosition(r, 5), vertexPosition(r, 0));
    EXPECT_EQ(vertexPosition(r, 6), vertexPosition(r, 2));
    // A vertex takes the normal of the corner that claimed or created it.
    EXPECT_EQ(r.normals,
              (std::vector<float>{0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_TRUE(r.texCoords.empty());
}

// A cube of 8 positions whose 6 faces (two triangles each) carry their own normal, in one
// smoothing group: what an exporter writes for a flat-shaded mesh.
Mesh flatCube() {
    Mesh m;
    m.positions = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                   -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
    m.normals = {0, 0, -1, 0, 0, 1, 0, -1, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    for (int f = 0; f < 6; ++f) {
        const int* q = quads[f];
        // Each quad q0 q1 q2 q3 becomes the fan q0 q1 q2 and q0 q2 q3, both with the face's normal
        // index f.
        m.tris.push_back(Tri{{q[0], q[1], q[2]}, {f, f, f}, {-1, -1, -1}});
        m.tris.push_back(Tri{{q[0], q[2], q[3]}, {f, f, f}, {-1, -1, -1}});
    }
    return m;
}

TEST(MeshPreprocessor, FlatShadedCubeKeepsEveryFacesNormal) {
    const Mesh m = flatCube();
    const Result r = run(m);
    // Each of the 8 positions touches three faces with three normals in one group, so 8 × 3 = 24
    // vertices.
    ASSERT_EQ(r.positions.size(), 24u * 3);
    ASSERT_EQ(r.normals.size(), 24u * 3);
    std::set<std::vector<float>> distinct;
    for (size_t t = 0; t < m.tris.size(); ++t)
        for (int j = 0; j < 3; ++j) {
            const int v = r.indices[3 * t + j];
            const int face = m.tris[t].n[j];
            const std::vector<float> normal(&r.normals[3 * v], &r.normals[3 * v + 3]);
            EXPECT_EQ(normal, std::vector<float>(&m.normals[3 * face], &m.normals[3 * face + 3]));
            EXPECT_EQ(vertexPosition(r, v),
                      std::vector<float>(&m.positions[3 * m.tris[t].p[j]],
                                         &m.positions[3 * m.tris[t].p[j] + 3]));
            distinct.insert(normal);
        }
    // All six face normals must survive; sharing across faces would lose at least one.
    EXPECT_EQ(distinct.size(), 6u);
}

TEST(MeshPreprocessor, NormalValuesDecideWhichCornersShareAVertex) {
    const float nan1 = std::numeric_limits<float>::quiet_NaN();
    float nan2 = nan1;
    // Flips the lowest mantissa bit through memcpy. The quiet bit is untouched, so the value stays
    // a NaN with another bit pattern.
    uint32_t bits;
    std::memcpy(&bits, &nan2, sizeof bits);
    bits ^= 1u; // another payload
    std::memcpy(&nan2, &bits, sizeof bits);
    struct Case {
        const char* name;
        std::vector<float> normals;
        std::vector<Tri> tris;
        std::vector<int32_t> indices;
        std::vector<int> vertexNormals; // which input normal each output vertex holds
    };
    const std::vector<Case> cases = {
        {"equal values under two indices share",
         {0, 0, 1, 0, 0, 1},
         {Tri{{0, 1, 2}, {0, 0, 0}, {-1, -1, -1}}, Tri{{0, 2, 3}, {1, 1, 1}, {-1, -1, -1}}},
         {0, 1, 2, 0, 2, 3},
         {0, 0, 0, 1}},
        {"-0 equals 0",
         {0, 0, 1, -0.0f, -0.0f, 1},
         {Tri{{0, 1, 2}, {0, 0, 0}, {-1, -1, -1}}, Tri{{0, 2, 3}, {1, 1, 1}, {-1, -1, -1}}},
         {0, 1, 2, 0, 2, 3},
         {0, 0, 0, 1}},
        {"NaNs of equal bits are equal",
         {nan1, 0, 1, nan1, 0, 1},
         {Tri{{0, 1, 2}, {0, 0, 0}, {-1, -1, -1}}, Tri{{0, 2, 3}, {1, 1, 1}, {-1, -1, -1}}},
         {0, 1, 2, 0, 2, 3},
         {0, 0, 0, 1}},
        {"NaNs of other bits differ",
         {nan1, 0, 1, nan2, 0, 1},
         {Tri{{0, 1, 2}, {0, 0, 0}, {-1, -1, -1}}, Tri{{0, 2, 3}, {1, 1, 1}, {-1, -1, -1}}},
         {0, 1, 2, 4, 5, 3},
         {0, 0, 0, 1, 1, 1}},
        {"a corner without a normal keeps one vertex per group",
         {0, 0, 1, 1, 0, 0},
         {Tri{{0, 1, 2}, {0, 0, 0}, {-1, -1, -1}}, Tri{{0, 2, 3}, {1, -1, 1}, {-1, -1, -1}}},
         {0, 1, 2, 0, 2, 3},
         {0, 0, 0, 1}},
        // Keys (0,1,0) first: its triangle claims 0, 2, 3. The (0,2,0) triangles then make their
        // copies in triangle and corner order, one per (position, normal value), and share them.
        {"copies per group and normal value, in key, triangle and corner order",
         {0, 0, 1, 1, 0, 0},
         {Tri{{0, 1, 2}, {0, 0, 0}, {-1, -1, -1}, 2}, Tri{{0, 2, 3}, {1, 1, 1}, {-1, -1, -1}, 1},
          Tri{{0, 3, 1}, {1, 1, 1}, {-1, -1, -1}, 2}, Tri{{2, 0, 3}, {0, 0, 0}, {-1, -1, -1}, 2}},
         {0, 2, 3, 4, 1, 5, 6, 7, 8, 5, 4, 9},
         {1, 0, 1, 1, 0, 0, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh m;
        m.positions = positions(4);
        m.normals = c.normals;
        m.tris = c.tris;
        const Result r = run(m);
        EXPECT_EQ(r.indices, c.indices);
        // Three normal values per output vertex; every case here registers normals on all corners
        // that claim or create a vertex.
        ASSERT_EQ(r.normals.size(), 3 * c.vertexNormals.size());
        for (size_t v = 0; v < c.vertexNormals.size(); ++v) {
            SCOPED_TRACE(v);
            const float* want = &c.normals[3 * c.vertexNormals[v]];
            // Compares bytes, not values: == would fail on NaN, and it could not show that the
            // kept -0 is -0.
            EXPECT_EQ(std::memcmp(&r.normals[3 * v], want, 3 * sizeof(float)), 0);
        }
        // Every corner's vertex stands where its position does (triangles in output order).
        std::vector<Tri> ordered = c.tris;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Tri& a, const Tri& b) { return a.smoothing < b.smoothing; });
        // Bounded by both lengths, so a short or long index list fails the comparison above rather
        // than reading out of range.
        for (size_t k = 0; k < r.indices.size() && k < 3 * ordered.size(); ++k)
            EXPECT_EQ(vertexPosition(r, r.indices[k]), vertexPosition(r, ordered[k / 3].p[k % 3]));
    }
}

TEST(MeshPreprocessor, SmoothingAndTexCoordGroupsBothTakePartInTheKey) {
    Mesh m;
    m.positions = positions(3);
    // Same corners and no normals. Only the tex-coord group differs, so b (key 0,0,0) comes first
    // and claims 0, 1, 2, and a gets copies 3, 4, 5.
    Tri a = tri(0, 1, 2), b = tri(0, 1, 2);
    a.texGroup = 1;
    m.tris = {a, b};
    const Result r = run(m);
    EXPECT_EQ(r.indices, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(MeshPreprocessor, WithheldStreamsLeaveTheCallersListAlone) {
    struct Case {
        const char* name;
        Mesh mesh;
        bool normals, texCoords; // handed out?
    };
    Mesh none;
    none.positions = positions(3);
    none.tris = {tri(0, 1, 2)};
    Mesh partialNormal = none;
    partialNormal.normals = {0, 0, 1};
    partialNormal.tris = {Tri{{0, 1, 2}, {0, -1, 0}, {-1, -1, -1}}};
    Mesh partialTex = none;
    partialTex.texCoords = {0.5f, 0.5f};
    partialTex.tris = {Tri{{0, 1, 2}, {-1, -1, -1}, {0, 0, -1}}};
    // A corner without a normal that only reuses a claimed vertex withholds nothing.
    Mesh reuse = none;
    reuse.normals = {0, 0, 1};
    reuse.tris = {Tri{{0, 1, 2}, {0, 0, 0}, {-1, -1, -1}},
                  Tri{{2, 1, 0}, {-1, -1, -1}, {-1, -1, -1}}};
    // Traced for the last case: without a normal on every corner, all normal values count as
    // equal. Triangle 2 only reuses vertices claimed by triangle 1, and the normals of claiming
    // corners are all present.
    const Case cases[] = {{"no data", none, false, false},
                          {"corner without normal", partialNormal, false, false},
                          {"corner without texcoord", partialTex, false, false},
                          {"reusing corner without normal", reuse, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nvMeshPreprocessor pp;
        c.mesh.feed(pp);
        // The one-value placeholder shows whether a list was replaced: size 1 afterwards means it
        // was left alone.
        std::vector<float> normals{42.0f}, texCoords{42.0f};
        EXPECT_TRUE(pp.getAttribute(VERTEX_NORMAL, normals));
        EXPECT_TRUE(pp.getAttribute(TEX_COORD0, texCoords));
        EXPECT_EQ(normals.size() == 1, !c.normals);
        EXPECT_EQ(texCoords.size() == 1, !c.texCoords);
        EXPECT_EQ(pp.hasNormals(), c.normals);
        EXPECT_EQ(pp.getNumTriangles(), c.mesh.tris.size());
    }
}

// Traced: -1 is not index 0, which positions 0 and 2 first saw, so those corners get vertices 4
// and 5. Position 3 is new and keeps 3. The corners that claim 3, 4 and 5 have no texture
// coordinate, so that stream is withheld.
TEST(MeshPreprocessor, NegativeTexCoordIndexSplitsLikeAnyOther) {
    Mesh m;
    m.positions = positions(4);
    m.texCoords = {0, 0, 1, 1};
    m.tris = {Tri{{0, 1, 2}, {-1, -1, -1}, {0, 0, 0}}, Tri{{0, 2, 3}, {-1, -1, -1}, {-1, -1, -1}}};
    const Result r = run(m);
    EXPECT_EQ(r.indices, (std::vector<int32_t>{0, 1, 2, 4, 5, 3}));
    EXPECT_TRUE(r.texCoords.empty()); // the second triangle's corners claim vertices 3, 4, 5
}

// Position 0 is used by no corner. It stays as vertex 0, and its normal and texture coordinate are
// all zeros.
TEST(MeshPreprocessor, UnusedPositionsStayAndGetZeroAttributes) {
    Mesh m;
    m.positions = positions(4);
    m.normals = {0, 0, 1};
    m.texCoords = {0.5f, 0.25f};
    m.tris = {Tri{{1, 2, 3}, {0, 0, 0}, {0, 0, 0}}};
    const Result r = run(m);
    EXPECT_EQ(r.positions, m.positions);
    EXPECT_EQ(std::vector<float>(r.normals.begin(), r.normals.begin() + 3),
              (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(r.texCoords.begin(), r.texCoords.begin() + 6),
              (std::vector<float>{0, 0, 0, 0.5f, 0.25f, 0}));
}

TEST(MeshPreprocessor, ThreeComponentTexCoordsAreCopiedWhole) {
    Mesh m;
    m.positions = positions(3);
    m.texComponents = 3;
    m.texCoords = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    m.tris = {Tri{{0, 1, 2}, {-1, -1, -1}, {2, 1, 0}}};
    // Vertex i takes texture index 2 − i with all three components, e.g. vertex 0 gets (7, 8, 9).
    EXPECT_EQ(run(m).texCoords, (std::vector<float>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(MeshPreprocessor, CallOrderAndKeys) {
    Mesh m;
    m.positions = positions(3);
    m.tris = {tri(0, 1, 2)};
    nvMeshPreprocessor pp;
    m.feed(pp);
    float dummy = 0;
    // An unknown key is refused at registration.
    EXPECT_FALSE(pp.setAttribute("VERTEX_COLOR", &dummy, 1, 1));
    // Keys are compared by characters, not by address.
    const std::string key = "VERTEX_POSITION";
    std::vector<int32_t> indices{7};
    pp.getIndices(indices); // does not start processing
    EXPECT_TRUE(indices.empty());
    std::vector<float> out{7};
    EXPECT_FALSE(pp.getAttribute("VERTEX_COLOR", out));
    EXPECT_EQ(out, std::vector<float>{7}); // unknown key: untouched
    // A pointer to other storage with the same characters as VERTEX_POSITION. This call starts
    // processing, since getIndices above did not.
    EXPECT_TRUE(pp.getAttribute(key.c_str(), out));
    EXPECT_EQ(out, m.positions);
    // Inputs registered after processing change nothing.
    const std::vector<float> other = positions(6);
    // Processing has already run, so this new array and the empty triangle list are ignored, as
    // the two checks below show.
    pp.setAttribute(VERTEX_POSITION, other.data(), 3, 6, other.size());
    pp.setTriInfos(std::vector<nvTriInfo>{});
    EXPECT_EQ(pp.getNumTriangles(), 1u);
    EXPECT_TRUE(pp.getAttribute(VERTEX_POSITION, out));
    EXPECT_EQ(out, m.positions);
    // Releasing hands over the list once.
    std::vector<float> released;
    // Moves the list out. Later gets still succeed, but with an empty list.
    EXPECT_TRUE(pp.releaseAttribute(VERTEX_POSITION, released));
    EXPECT_EQ(released, m.positions);
    EXPECT_TRUE(pp.getAttribute(VERTEX_POSITION, out));
    EXPECT_TRUE(out.empty());
}

TEST(MeshPreprocessor, RefusesInputOutsideItsInvariants) {
    struct Case {
        const char* name;
        Tri tri;
        uint32_t texComponents;
        size_t positionLength; // values really present in the position array
        const char* message;
    };
    // Messages count from one: index 3 at the third corner is "triangle 1, corner 3: position 4",
    // and -1 is "position 0". The counts of 0 and 4 texture components are refused; 2 and 3 work
    // in the other tests.
    const Case cases[] = {
        {"position past end", tri(0, 1, 3), 2, 9, "triangle 1, corner 3: position 4 does not"},
        {"negative position", tri(0, -1, 2), 2, 9, "corner 2: position 0 does not exist"},
        {"normal past end", Tri{{0, 1, 2}, {0, 1, 0}, {-1, -1, -1}}, 2, 9, "normal 2"},
        {"texcoord past end", Tri{{0, 1, 2}, {-1, -1, -1}, {0, 0, 2}}, 2, 9,
         "texture coordinate 3 does not exist (2 in file)"},
        {"short position array", tri(0, 1, 2), 2, 8, "position array holds 8 values"},
        {"no texcoord components", tri(0, 1, 2), 0, 9, "0 components"},
        {"four texcoord components", tri(0, 1, 2), 4, 9, "4 components"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> pos = positions(3);
        const std::vector<float> nor{0, 0, 1};
        const std::vector<float> tex(8, 0.5f);
        nvMeshPreprocessor pp;
        // positionLength may be less than 3 × 3, the values the count implies, as in the
        // short-array case.
        pp.setAttribute(VERTEX_POSITION, pos.data(), 3, 3, c.positionLength);
        pp.setAttribute(VERTEX_NORMAL, nor.data(), 3, 1, nor.size());
        pp.setAttribute(TEX_COORD0, tex.data(), c.texComponents, 2, tex.size());
        pp.setTriInfos({toInfo(c.tri, 0)});
        // Processing fails as a whole: no triangles, failed() set, and the position list left as
        // it was.
        EXPECT_EQ(pp.getNumTriangles(), 0u);
        EXPECT_TRUE(pp.failed());
        EXPECT_NE(pp.getLastError().find(c.message), std::string::npos) << pp.getLastError();
        std::vector<float> out{1};
        EXPECT_FALSE(pp.getAttribute(VERTEX_POSITION, out));
        EXPECT_EQ(out, std::vector<float>{1});
    }
}

TEST(MeshPreprocessor, RefusesCountsWhoseVerticesCouldOverflowTheIndices) {
    // Refused from the counts alone, before any element is read.
    const float one[3] = {0, 0, 0};
    nvMeshPreprocessor pp;
    // The count is the largest int32_t value, but the array holds one position, so the error must
    // come from the counts before any element is read.
    pp.setAttribute(VERTEX_POSITION, one, 3, 0x7FFFFFFFu);
    pp.setTriInfos({toInfo(tri(0, 0, 0), 0)});
    EXPECT_EQ(pp.getNumTriangles(), 0u);
    EXPECT_NE(pp.getLastError().find("mesh too large"), std::string::npos) << pp.getLastError();
}

// No triangle infos are registered. Positions come back unchanged, and no normals or texture
// coordinates were registered.
TEST(MeshPreprocessor, NoTrianglesGivesTheInputPositionsOnly) {
    Mesh m;
    m.positions = positions(2);
    const Result r = run(m);
    EXPECT_EQ(r.numTriangles, 0u);
    EXPECT_TRUE(r.indices.empty());
    EXPECT_EQ(r.positions, m.positions);
}

// Straightforward rendition of both stages with ordered maps and sets, as a reference for
// the flat-array implementation on random meshes.
Result reference(const Mesh& m) {
    const int numPos = int(m.positions.size() / 3);
    std::vector<Tri> tris = m.tris;
    std::vector<float> outPos = m.positions;
    int numVerts = numPos;
    // First stage: each position remembers only the first texture index seen on it. A later corner
    // with any other index gets a fresh vertex after the inputs, and the set is not extended, so
    // repeats of that index are not shared.
    std::map<int, std::set<int>> texSets;
    for (Tri& t : tris)
        for (int j = 0; j < 3; ++j) {
            auto it = texSets.find(t.p[j]);
            if (it == texSets.end()) {
                texSets[t.p[j]].insert(t.k[j]);
            } else if (!it->second.count(t.k[j])) {
                const int src = t.p[j];
                outPos.insert(outPos.end(), {m.positions[3 * src], m.positions[3 * src + 1],
                                             m.positions[3 * src + 2]});
                t.p[j] = numVerts++;
            }
        }
    using Key = std::tuple<int, int, int>;
    // std::map orders the groups by key, and each list keeps triangle order, which gives the
    // output order.
    std::map<Key, std::vector<int>> groups;
    for (size_t t = 0; t < tris.size(); ++t)
        groups[Key(0, tris[t].smoothing, tris[t].texGroup)].push_back(int(t));
    // When every corner has a normal, a vertex serves one (group key, normal value) pair.
    bool byNormal = !m.normals.empty();
    for (const Tri& t : tris)
        for (int j = 0; j < 3; ++j)
            byNormal = byNormal && t.n[j] >= 0;
    using Value = std::array<float, 3>;
    auto normalOf = [&](const Tri& t, int j) {
        return byNormal ? Value{m.normals[3 * t.n[j]], m.normals[3 * t.n[j] + 1],
                                m.normals[3 * t.n[j] + 2]}
                        : Value{0, 0, 0};
    };
    // The key and normal value of the first corner to use each vertex; any other pair needs a
    // copy.
    std::map<int, std::pair<Key, Value>> claimed;
    std::map<int, std::array<float, 3>> vn, vt;
    bool hasN = true, hasT = true;
    const int comps = int(m.texComponents);
    // Only a corner that claims or creates a vertex sets its attributes. A missing normal or
    // texture coordinate there withholds that whole stream, even if other corners have one.
    auto record = [&](const Tri& t, int j, int v) {
        if (m.normals.empty() || t.n[j] < 0)
            hasN = false;
        else
            vn[v] = {m.normals[3 * t.n[j]], m.normals[3 * t.n[j] + 1], m.normals[3 * t.n[j] + 2]};
        if (m.texCoords.empty() || t.k[j] < 0) {
            hasT = false;
        } else {
            std::array<float, 3> tf{0, 0, 0};
            for (int i = 0; i < comps; ++i)
                tf[i] = m.texCoords[comps * t.k[j] + i];
            vt[v] = tf;
        }
    };
    for (auto& [key, list] : groups) {
        // Reset for each group, so copies are shared only within one key.
        std::map<std::pair<int, Value>, int> copies;
        for (int ti : list)
            for (int j = 0; j < 3; ++j) {
                Tri& t = tris[ti];
                const int p = t.p[j];
                const Value value = normalOf(t, j);
                auto it = claimed.find(p);
                if (it == claimed.end()) {
                    claimed[p] = {key, value};
                    record(t, j, p);
                } else if (it->second != std::make_pair(key, value)) {
                    auto c = copies.find({p, value});
                    int ni;
                    if (c != copies.end()) {
                        ni = c->second;
                    } else {
                        ni = numVerts++;
                        copies[{p, value}] = ni;
                        // p is an input index here: each first-stage vertex is given to one corner
                        // only, so it is always claimed and never copied.
                        outPos.insert(outPos.end(), {m.positions[3 * p], m.positions[3 * p + 1],
                                                     m.positions[3 * p + 2]});
                        record(t, j, ni);
                    }
                    t.p[j] = ni;
                }
            }
    }
    Result r;
    r.positions = outPos;
    // Vertices no corner recorded, such as unused positions, get zeros.
    auto fill = [&](std::map<int, std::array<float, 3>>& src, std::vector<float>& out) {
        for (int v = 0; v < numVerts; ++v) {
            auto it = src.find(v);
            std::array<float, 3> f = it == src.end() ? std::array<float, 3>{0, 0, 0} : it->second;
            out.insert(out.end(), f.begin(), f.end());
        }
    };
    // A stream is emitted only when it was registered and every recording corner had a value.
    if (!m.normals.empty() && hasN) fill(vn, r.normals);
    if (!m.texCoords.empty() && hasT) fill(vt, r.texCoords);
    // Indices follow the group order, and within a group the triangle order, matching the
    // preprocessor's output.
    for (auto& [key, list] : groups)
        for (int ti : list)
            r.indices.insert(r.indices.end(), tris[ti].p, tris[ti].p + 3);
    r.numTriangles = uint32_t(tris.size());
    return r;
}

TEST(MeshPreprocessor, MatchesOrderedMapReferenceOnRandomMeshes) {
    // A fixed seed, so every run draws the same 300 meshes and a failing round can be traced
    // again.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::uniform_int_distribution<int> small(1, 12);
        Mesh m;
        // At least three positions. Normal values are all distinct (i + 0.5), so two corners share
        // a normal value only through one index.
        const int numPos = small(rng) + 2, numNor = small(rng), numTex = small(rng);
        // The groups cycle from 1 to 4, texture components alternate between 2 and 3, and
        // tex-coord groups vary only in every third round.
        const int numGroups = 1 + round % 4;
        m.texComponents = 2 + round % 2;
        m.positions = positions(numPos);
        for (int i = 0; i < numNor * 3; ++i)
            m.normals.push_back(float(i) + 0.5f);
        for (int i = 0; i < numTex * int(m.texComponents); ++i)
            m.texCoords.push_back(0.25f * i);
        // Only every fifth round leaves about one corner in six without a normal or texture index,
        // which exercises withheld streams and normal values that count as equal.
        const bool holes = round % 5 == 0; // some corners without normal / texcoord
        const int numTris = small(rng) * 2;
        for (int t = 0; t < numTris; ++t) {
            Tri x{};
            for (int j = 0; j < 3; ++j) {
                x.p[j] = int(rng() % numPos);
                x.n[j] = holes && rng() % 6 == 0 ? -1 : int(rng() % numNor);
                x.k[j] = holes && rng() % 6 == 0 ? -1 : int(rng() % numTex);
            }
            x.smoothing = int(rng() % numGroups);
            x.texGroup = int(rng() % 2) * (round % 3 == 0);
            m.tris.push_back(x);
        }
        const Result want = reference(m);
        const Result got = run(m);
        EXPECT_EQ(got.numTriangles, want.numTriangles);
        EXPECT_EQ(got.indices, want.indices);
        EXPECT_EQ(got.positions, want.positions);
        EXPECT_EQ(got.normals, want.normals);
        EXPECT_EQ(got.texCoords, want.texCoords);
    }
}

} // namespace
