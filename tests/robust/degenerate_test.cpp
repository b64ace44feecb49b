// Degenerate geometry through the reader: every file here is valid, however little area or
// variety it has, and must convert without NaN and with unit normals, tangents and binormals.
#include "temp_files.h"
#include "nvio/nvobjreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using fraskel_test::TempFile;

struct Frame {
    uint32_t numVertices = 0;
    std::vector<int32_t> indices;
    std::vector<float> positions, normals, tangents, binormals, texCoords;
    std::string error;

    bool read(const std::string& content) {
        TempFile file(content);
        nvObjReader reader;
        testing::internal::CaptureStderr(); // a dot per zero-length vector
        const bool ok = reader.read(file.path().c_str(), numVertices, indices, positions, normals,
                                    tangents, binormals, texCoords);
        testing::internal::GetCapturedStderr();
        error = reader.getLastError();
        return ok;
    }
    const float* vec(const std::vector<float>& v, size_t k) const { return &v[3 * k]; }
};

double length(const float* p) {
    return std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
}

// One mesh, consistent throughout: streams of numVertices, indices among them, unit vectors and
// finite texture coordinates everywhere.
void expectSoundMesh(const Frame& f, size_t triangles) {
    const size_t n = f.numVertices;
    ASSERT_GT(n, 0u);
    ASSERT_EQ(f.positions.size(), 3 * n);
    ASSERT_EQ(f.normals.size(), 3 * n);
    ASSERT_EQ(f.tangents.size(), 3 * n);
    ASSERT_EQ(f.binormals.size(), 3 * n);
    ASSERT_EQ(f.texCoords.size(), 2 * n);
    ASSERT_EQ(f.indices.size(), 3 * triangles);
    for (int32_t i : f.indices) {
        ASSERT_GE(i, 0);
        ASSERT_LT(size_t(i), n);
    }
    for (float x : f.positions)
        ASSERT_TRUE(std::isfinite(x));
    for (float x : f.texCoords)
        ASSERT_TRUE(std::isfinite(x));
    const char* names[] = {"normal", "tangent", "binormal"};
    const std::vector<float>* streams[] = {&f.normals, &f.tangents, &f.binormals};
    for (int s = 0; s < 3; ++s)
        for (size_t k = 0; k < n; ++k)
            ASSERT_NEAR(length(f.vec(*streams[s], k)), 1.0, 1e-5) << names[s] << " " << k;
}

struct DegenerateCase {
    const char* name;
    std::string content;
    size_t triangles;
};

void PrintTo(const DegenerateCase& c, std::ostream* os) {
    *os << c.name;
}

class Degenerate : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(Degenerate, ConvertsToASoundMesh) {
    Frame f;
    ASSERT_TRUE(f.read(GetParam().content)) << f.error;
    expectSoundMesh(f, GetParam().triangles);
}

// A fan of `corners` corners around vertex 1 whose corners after the third all repeat one vertex:
// every triangle but the first has no area, and every one shares vertex 1.
std::string repeatedCornerFan(int corners, int repeated) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3";
    for (int i = 3; i < corners; ++i)
        text += " " + std::to_string(repeated);
    return text + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Degenerate,
    ::testing::Values(
        DegenerateCase{"SingleTriangle", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 1},
        DegenerateCase{"AllVerticesCoincident", "v 1 1 1\nv 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3 4\n",
                       2},
        DegenerateCase{"AllCoincidentWithOneTexCoordAndAZeroNormal",
                       "v 1 1 1\nv 1 1 1\nv 1 1 1\nvt 0.5 0.5\nvn 0 0 0\n"
                       "f 1/1/1 2/1/1 3/1/1\n",
                       1},
        DegenerateCase{"ZeroAreaTriangles",
                       "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nf 1 2 3\nf 2 3 4\n", 2},
        DegenerateCase{"ZeroAreaNextToAGoodTriangle",
                       "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 4\n", 2},
        DegenerateCase{"ZeroAreaWithTexCoordsOnALine",
                       "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 0.5 0.5\nvt 1 1\nf 1/1 2/2 3/3\n", 1},
        DegenerateCase{"IsolatedVertices",
                       "v 0 0 0\nv 9 9 9\nv 1 0 0\nv -9 4 2\nv 0 1 0\nv 7 7 7\nf 1 3 5\n", 1},
        DegenerateCase{"OneVertexUsedThreeTimes", "v 5 5 5\nf 1 1 1\n", 1},
        DegenerateCase{"OneVertexThreeTimesWithItsAttributes",
                       "v 5 5 5\nvt 0.2 0.3\nvn 0 1 0\nf 1/1/1 1/1/1 1/1/1\n", 1},
        DegenerateCase{"TwoCornersTheSame", "v 0 0 0\nv 1 0 0\nf 1 2 2\nf 2 1 1\n", 2},
        DegenerateCase{"TinyTriangle", "v 0 0 0\nv 1e-30 0 0\nv 0 1e-30 0\nf 1 2 3\n", 1},
        // Hundreds of thousands of triangles round one vertex: a fan whose crease test once took
        // quadratic time, so this case would run for hours.
        DegenerateCase{"HugeFanOfRepeatedCorners", repeatedCornerFan(200000, 3), 199998},
        DegenerateCase{"HugeFanAroundANewVertex", repeatedCornerFan(200000, 4), 199998}),
    [](const ::testing::TestParamInfo<DegenerateCase>& info) { return info.param.name; });

// Normals from the file are taken as given and made unit length, whatever their size: squares
// that under- or overflow single precision must not turn them into zero or a wrong length.
TEST(DegenerateNormals, TinyAndHugeFileNormalsBecomeUnitInTheirDirection) {
    Frame f;
    ASSERT_TRUE(f.read("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                       "vn 1e-30 0 0\nvn 0 3e-23 0\nvn 0 0 1e30\nvn -3e38 0 3e38\n"
                       "f 1//1 2//2 3//3\nf 2//2 4//4 3//3\n"))
        << f.error;
    expectSoundMesh(f, 2);
    auto normalOf = [&](float x, float y) {
        for (size_t k = 0; k < f.numVertices; ++k)
            if (f.positions[3 * k] == x && f.positions[3 * k + 1] == y)
                return std::vector<float>(f.vec(f.normals, k), f.vec(f.normals, k) + 3);
        return std::vector<float>();
    };
    EXPECT_EQ(normalOf(0, 0), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(normalOf(1, 0), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(normalOf(0, 1), (std::vector<float>{0, 0, 1}));
    const std::vector<float> diagonal = normalOf(1, 1);
    ASSERT_EQ(diagonal.size(), 3u);
    EXPECT_NEAR(diagonal[0], -0.70710678f, 1e-6f);
    EXPECT_EQ(diagonal[1], 0.0f);
    EXPECT_NEAR(diagonal[2], 0.70710678f, 1e-6f);
}

// A NaN in the file stays where it was: the triangles that use it may carry it, a triangle apart
// from it converts as it would on its own.
TEST(DegenerateNan, NanPositionDoesNotReachASeparateTriangle) {
    Frame alone, mixed;
    const std::string good = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
    ASSERT_TRUE(alone.read(good + "f 1/1 2/2 3/3\n")) << alone.error;
    ASSERT_TRUE(mixed.read(good + "v nan 5 5\nv 6 inf 6\nv 7 7 7\nf 1/1 2/2 3/3\nf 4/1 5/2 6/3\n"))
        << mixed.error;
    ASSERT_GE(mixed.numVertices, 6u);
    // The good triangle's corners come first and are exactly as without the bad one.
    for (size_t c = 0; c < 3; ++c) {
        const size_t a = size_t(alone.indices[c]), m = size_t(mixed.indices[c]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(alone.positions[3 * a + k], mixed.positions[3 * m + k]);
            EXPECT_EQ(alone.normals[3 * a + k], mixed.normals[3 * m + k]);
            EXPECT_EQ(alone.tangents[3 * a + k], mixed.tangents[3 * m + k]);
            EXPECT_EQ(alone.binormals[3 * a + k], mixed.binormals[3 * m + k]);
        }
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(alone.texCoords[2 * a + k], mixed.texCoords[2 * m + k]);
    }
}

} // namespace
