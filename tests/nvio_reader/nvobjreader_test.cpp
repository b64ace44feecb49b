/*
 * Tests nvObjReader against fixture OBJ files and temporary OBJ text. A read must fill one
 * complete frame, a failed read must leave its outputs alone, and the reader's statistics,
 * standard-error output and messages are checked. Each test reads through a Frame, whose fields
 * start as sentinels so that an output the reader never wrote can be told apart from one it did.
 * expectConsistent checks the invariants every successful read has to meet. The streams the reader
 * keeps after read are also checked against those that load alone produces.
 */
#include "nvio/nvobjreader.h"

#include <gtest/gtest.h>

#include "temp_files.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using fraskel_test::TempFile;

// FRASKEL_TEST_DATA is a string literal, so it joins with the directory at compile time; for
// example, "quad_full.obj" becomes that directory followed by "/nvio_reader/quad_full.obj".
std::string data(const char* name) {
    return std::string(FRASKEL_TEST_DATA "/nvio_reader/") + name;
}

// The fields of one frame, pre-filled so that untouched outputs can be recognised.
struct Frame {
    // The 777 sentinel is not a plausible vertex count for any fixture, so expectUntouched can
    // detect a partial write.
    uint32_t numVertices = 777;
    std::vector<int32_t> indices{-5};
    std::vector<float> positions{-5}, normals{-5}, tangents{-5}, binormals{-5};
    // texCoords keeps its two sentinels on success because the reader is expected to append to it,
    // while the other streams are expected to be replaced (see expectConsistent).
    std::vector<float> texCoords{9.0f, 8.0f};

    // Passes every field by reference in the order that nvObjReader::read takes them.
    bool read(nvObjReader& reader, const std::string& file) {
        return reader.read(file.c_str(), numVertices, indices, positions, normals, tangents,
                           binormals, texCoords);
    }
    void expectUntouched() const {
        EXPECT_EQ(numVertices, 777u);
        EXPECT_EQ(indices, std::vector<int32_t>{-5});
        EXPECT_EQ(positions, std::vector<float>{-5});
        EXPECT_EQ(normals, std::vector<float>{-5});
        EXPECT_EQ(tangents, std::vector<float>{-5});
        EXPECT_EQ(binormals, std::vector<float>{-5});
        EXPECT_EQ(texCoords, (std::vector<float>{9.0f, 8.0f}));
    }
    // Every stream describes numVertices vertices, indices address them, vectors are unit.
    void expectConsistent() const {
        // ASSERT rather than EXPECT stops at the first size mismatch, so the indexing below never
        // runs past the end of a stream.
        const size_t n = numVertices;
        ASSERT_GT(n, 0u);
        ASSERT_EQ(positions.size(), 3 * n);
        ASSERT_EQ(normals.size(), 3 * n);
        ASSERT_EQ(tangents.size(), 3 * n);
        ASSERT_EQ(binormals.size(), 3 * n);
        // For a quad with n = 4 this is 10 floats: 9 and 8, then u,v for each of the four
        // vertices.
        ASSERT_EQ(texCoords.size(), 2 + 2 * n); // appended after the two sentinels
        EXPECT_EQ(texCoords[0], 9.0f);
        EXPECT_EQ(texCoords[1], 8.0f);
        // The indices must form a triangle list, so their count is a multiple of three.
        ASSERT_EQ(indices.size() % 3, 0u);
        for (int32_t i : indices) {
            EXPECT_GE(i, 0);
            EXPECT_LT(size_t(i), n);
        }
        // Each normal, tangent and binormal must be unit length to within 1e-5. A zero-length
        // vector would fail here, which is why the reader has to replace such vectors (see the
        // zero-length test).
        for (const std::vector<float>* v : {&normals, &tangents, &binormals})
            for (size_t k = 0; k < n; ++k) {
                const float* p = &(*v)[3 * k];
                EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-5f);
            }
    }
    // Returns the k-th 3-vector of a packed stream; for example, k = 2 gives elements 6, 7 and 8.
    std::vector<float> vec(const std::vector<float>& v, size_t k) const {
        return {v[3 * k], v[3 * k + 1], v[3 * k + 2]};
    }
};

TEST(ObjReader, FullQuadGivesTheFilesAttributesAndItsTangentFrame) {
    nvObjReader reader;
    Frame f;
    // Stderr is captured so that any output printed during this read (such as the dots for
    // zero-length vectors) would make the check below fail.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(f.read(reader, data("quad_full.obj"))) << reader.getLastError();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    f.expectConsistent();
    EXPECT_EQ(f.numVertices, 4u);
    EXPECT_EQ(f.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(f.positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    // After the 9, 8 sentinels come u,v pairs for each of the four vertices, in the same order as
    // the positions.
    EXPECT_EQ(f.texCoords, (std::vector<float>{9, 8, 0, 0, 0.4f, 0, 0.4f, 0.4f, 0, 0.4f}));
    for (size_t v = 0; v < 4; ++v) {
        // The tangent follows +u along x and the binormal follows +v along y, which matches the
        // texture layout on this quad in the xy plane.
        EXPECT_EQ(f.vec(f.normals, v), (std::vector<float>{0, 0, 1}));
        EXPECT_EQ(f.vec(f.tangents, v), (std::vector<float>{1, 0, 0}));
        EXPECT_EQ(f.vec(f.binormals, v), (std::vector<float>{0, 1, 0}));
    }
    const nvObjReaderStats& s = reader.getStats();
    EXPECT_EQ(s.numPositions, 4u);
    EXPECT_EQ(s.numTriangles, 2u);
    EXPECT_TRUE(s.normalsFromFile);
    EXPECT_TRUE(s.texCoordsFromFile);
    EXPECT_EQ(s.numOutputVertices, 4u);
}

TEST(ObjReader, FileWithoutNormalsOrTexCoordsStillGetsEveryStream) {
    nvObjReader reader;
    Frame f;
    ASSERT_TRUE(f.read(reader, data("plain_cube.obj"))) << reader.getLastError();
    f.expectConsistent();
    EXPECT_EQ(f.indices.size(), 36u);
    // At least 8 vertices, because the cube's 8 positions may be split into more when the tangent
    // frame is built.
    EXPECT_GE(f.numVertices, 8u);
    EXPECT_FALSE(reader.getStats().normalsFromFile);
    EXPECT_FALSE(reader.getStats().texCoordsFromFile);
    // The preprocessed streams are still there after read; absent streams stay absent.
    std::vector<float> out;
    // getAttribute still works after read: the cube's 8 positions give 24 floats, and a stream the
    // file never had returns false.
    EXPECT_TRUE(reader.getAttribute("VERTEX_POSITION", out));
    EXPECT_EQ(out.size(), 24u);
    EXPECT_FALSE(reader.getAttribute("VERTEX_NORMAL", out));
    std::vector<int32_t> indices;
    EXPECT_TRUE(reader.getIndices(indices));
    EXPECT_EQ(indices.size(), 36u);
}

TEST(ObjReader, WithheldNormalsAreComputedNotTakenFromPositions) {
    nvObjReader reader;
    Frame f;
    ASSERT_TRUE(f.read(reader, data("partial_normals.obj"))) << reader.getLastError();
    f.expectConsistent();
    EXPECT_FALSE(reader.getStats().normalsFromFile);
    for (size_t v = 0; v < f.numVertices; ++v)
        EXPECT_EQ(f.vec(f.normals, v), (std::vector<float>{0, 0, 1})) << "vertex " << v;
    // The preprocessed normal list is there but empty.
    std::vector<float> out{1};
    EXPECT_TRUE(reader.getAttribute("VERTEX_NORMAL", out));
    EXPECT_TRUE(out.empty());
}

TEST(ObjReader, WithheldTexCoordsAreProjected) {
    nvObjReader reader;
    Frame f;
    ASSERT_TRUE(f.read(reader, data("partial_texcoords.obj"))) << reader.getLastError();
    f.expectConsistent();
    EXPECT_FALSE(reader.getStats().texCoordsFromFile);
    // A projected coordinate that came from dividing by zero would appear here as NaN or infinity.
    for (float c : f.texCoords)
        EXPECT_TRUE(std::isfinite(c));
}

TEST(ObjReader, ThreeComponentTexCoordsGiveUAndVPerVertex) {
    nvObjReader reader;
    Frame f;
    ASSERT_TRUE(f.read(reader, data("uvw.obj"))) << reader.getLastError();
    f.expectConsistent();
    // The file's coordinates have three components, yet expectConsistent still requires 2 floats
    // per vertex, so only u and v reach the output.
    EXPECT_EQ(reader.getStats().texCoordComponents, 3u);
}

TEST(ObjReader, GroupSplitsAreCounted) {
    nvObjReader reader;
    Frame f;
    ASSERT_TRUE(f.read(reader, data("two_groups.obj"))) << reader.getLastError();
    f.expectConsistent();
    const nvObjReaderStats& s = reader.getStats();
    EXPECT_EQ(s.numTexCoordSplits, 0u);
    EXPECT_EQ(s.numGroupSplits, 2u); // the shared edge's two positions, once for group 2
    EXPECT_EQ(s.numPreprocessedVertices, 8u);
    // Every output vertex is either a preprocessed vertex or one added by a mender split, so the
    // counts must add up exactly.
    EXPECT_EQ(s.numOutputVertices, s.numPreprocessedVertices + s.numMenderSplits);
    EXPECT_EQ(f.indices.size(), 12u);
}

TEST(ObjReader, FlatShadedCubeLitByItsOwnFaces) {
    // An exporter's flat-shaded cube: one smoothing group, every face its own normal.
    const TempFile obj("v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                       "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                       "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\ns off\n"
                       "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
                       "f 4//4 8//4 7//4 3//4\nf 1//5 5//5 8//5 4//5\nf 2//6 3//6 7//6 6//6\n");
    const float faceNormals[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                     {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
    nvObjReader reader;
    reader.setZeroLengthMarks(false);
    Frame f;
    ASSERT_TRUE(f.read(reader, obj.path())) << reader.getLastError();
    // 6 faces × 4 corners: a corner keeps its own vertex when its face normal differs from that of
    // the other faces sharing its position.
    EXPECT_EQ(reader.getStats().numPreprocessedVertices, 24u);
    EXPECT_TRUE(reader.getStats().normalsFromFile);
    ASSERT_EQ(f.indices.size(), 36u);
    std::set<std::vector<float>> distinct;
    for (size_t c = 0; c < f.indices.size(); ++c) {
        const std::vector<float> normal = f.vec(f.normals, size_t(f.indices[c]));
        // Each quad becomes two triangles, or 6 corners, so corner c belongs to face c / 6 in file
        // order; for example, corners 6 to 11 belong to face 1 with normal (0, 0, 1).
        const float* want = faceNormals[c / 6]; // two triangles per face, in file order
        EXPECT_EQ(normal, std::vector<float>(want, want + 3)) << "corner " << c;
        distinct.insert(normal);
    }
    // Six distinct normals show that no face's normal was averaged with its neighbours'.
    EXPECT_EQ(distinct.size(), 6u);
}

TEST(ObjReader, ZeroLengthVectorsBecomeUpAndPrintOneDotEach) {
    // The unused position gets a zero normal from the file's side and a zero tangent frame.
    nvObjReader reader;
    Frame f;
    testing::internal::CaptureStderr();
    const bool ok = f.read(reader, data("unused_vertex.obj"));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << reader.getLastError();
    // One dot per zero-length vector, so the three dots match numZeroLengthVectors == 3 (normal,
    // tangent and binormal of vertex 3).
    EXPECT_EQ(err, "...");
    EXPECT_EQ(reader.getStats().numZeroLengthVectors, 3u);
    ASSERT_EQ(f.numVertices, 4u);
    // Each zero-length vector on the unused vertex is replaced by (0, 0, 1), which keeps the
    // unit-length invariant.
    EXPECT_EQ(f.vec(f.normals, 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(f.vec(f.tangents, 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(f.vec(f.binormals, 3), (std::vector<float>{0, 0, 1}));
}

TEST(ObjReader, FailuresNameTheFileAndLeaveOutputsUntouched) {
    struct Case {
        const char* file;
        const char* expect; // text the message must contain after "PATH"
    };
    const Case cases[] = {
        {"does_not_exist.obj", ":"},
        {"no_faces.obj", ": no triangles"},
        {"bad_statement.obj", ":4:"}, // the parser's line
        {"index_past_end.obj", ":"},  // refused by the parser or the preprocessor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        nvObjReader reader;
        Frame f;
        EXPECT_FALSE(f.read(reader, data(c.file)));
        f.expectUntouched();
        const std::string& e = reader.getLastError();
        // The message has to start with the path exactly as it was given, followed by the expected
        // text; for example, the parser error is reported as path + ":4:".
        const std::string prefix = data(c.file) + c.expect;
        // compare(0, n, prefix) compares only the first prefix.size() characters of e, and returns
        // non-zero if e is shorter.
        EXPECT_EQ(e.compare(0, prefix.size(), prefix), 0) << e;
        EXPECT_GT(e.size(), prefix.size() + 3) << e; // a reason follows
        std::vector<int32_t> indices;
        std::vector<float> out;
        // After a failed read the reader exposes no indices or streams, so the previous state
        // cannot leak out.
        EXPECT_FALSE(reader.getIndices(indices));
        EXPECT_FALSE(reader.getAttribute("VERTEX_POSITION", out));
    }
    nvObjReader reader;
    Frame f;
    // A null file name must be refused without any output being written.
    EXPECT_FALSE(reader.read(nullptr, f.numVertices, f.indices, f.positions, f.normals, f.tangents,
                             f.binormals, f.texCoords));
    f.expectUntouched();
}

// The mender takes the preprocessed streams over and the reader rebuilds them from its output:
// after a read they must be what a load alone gives, also where wrap seams and creases added
// vertices (a ring of quads whose u runs 0..0.75 and back to 0, folded at right angles).
TEST(ObjReader, PreprocessedStreamsAfterReadAreThoseOfTheLoad) {
    // Every position lies on two faces with different normals and, at the wrap, different u
    // values, so the mender has to add vertices; the extra arguments are the temporary file's name
    // prefix and suffix.
    const TempFile file("v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nv 0 1 0\nv 1 1 0\nv 1 1 1\n"
                        "v 0 1 1\n"
                        "vt 0 0\nvt 0.25 0\nvt 0.5 0\nvt 0.75 0\nvt 0 1\nvt 0.25 1\n"
                        "vt 0.5 1\nvt 0.75 1\n"
                        "vn 0 0 -1\nvn 1 0 0\nvn 0 0 1\nvn -1 0 0\n"
                        "f 1/1/1 2/2/1 6/6/1 5/5/1\nf 2/2/2 3/3/2 7/7/2 6/6/2\n"
                        "f 3/3/3 4/4/3 8/8/3 7/7/3\nf 4/4/4 1/1/4 5/5/4 8/8/4\n",
                        "fraskel_reader_", ".obj");
    // `loaded` only loads, which gives the reference streams that reader must still hold after its
    // full read.
    nvObjReader loaded;
    ASSERT_TRUE(loaded.load(file.path().c_str())) << loaded.getLastError();
    nvObjReader reader;
    Frame f;
    ASSERT_TRUE(f.read(reader, file.path())) << reader.getLastError();
    EXPECT_GT(reader.getStats().numMenderSplits, 0u);
    for (const char* key : {"VERTEX_POSITION", "VERTEX_NORMAL", "TEX_COORD0"}) {
        std::vector<float> expected, actual;
        ASSERT_TRUE(loaded.getAttribute(key, expected)) << key;
        ASSERT_TRUE(reader.getAttribute(key, actual)) << key;
        EXPECT_FALSE(expected.empty()) << key;
        EXPECT_EQ(actual, expected) << key;
    }
    std::vector<int32_t> expected, actual;
    ASSERT_TRUE(loaded.getIndices(expected));
    ASSERT_TRUE(reader.getIndices(actual));
    EXPECT_EQ(actual, expected);
}

// One reader is used for several loads in turn. The failed load must drop the cube's streams, and
// the next successful load must clear the error message again.
TEST(ObjReader, OneReaderLoadsFilesOneAfterAnother) {
    nvObjReader reader;
    ASSERT_TRUE(reader.load(data("plain_cube.obj").c_str()));
    std::vector<float> out;
    EXPECT_TRUE(reader.getAttribute("VERTEX_POSITION", out));
    EXPECT_EQ(out.size(), 24u);
    // A stream that no OBJ statement supplies is reported as absent.
    EXPECT_FALSE(reader.getAttribute("VERTEX_COLOR", out));
    EXPECT_FALSE(reader.load(data("no_faces.obj").c_str()));
    EXPECT_FALSE(reader.getAttribute("VERTEX_POSITION", out));
    ASSERT_TRUE(reader.load(data("quad_full.obj").c_str())) << reader.getLastError();
    EXPECT_TRUE(reader.getLastError().empty());
    EXPECT_TRUE(reader.getAttribute(std::string("VERTEX_NORMAL").c_str(), out));
    // The quad's four normals at 3 floats each give 12.
    EXPECT_EQ(out.size(), 12u);
}

} // namespace
