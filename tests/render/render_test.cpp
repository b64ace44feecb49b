// The renderer against known answers: face colours per view, the fill rule, perspective-correct
// interpolation, checker cells, back faces, degenerate frames, sizes and names, PNG output.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "nvio/nvobjreader.h"
#include "tools/render/render.h"
#include "tools/render/sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kData = std::string(FRASKEL_TEST_DATA) + "/render/";

kvt_frameGeometry convert(const std::string& path) {
    kvt_frameGeometry g;
    nvObjReader reader;
    EXPECT_TRUE(reader.read(path.c_str(), g.vertexCount, g.indices, g.positions, g.normals,
                            g.tangents, g.binormals, g.texCoords))
        << reader.getLastError();
    return g;
}

// A geometry from positions and u, v per vertex; every normal (0, 0, 1), tangent +X, binormal +Y.
kvt_frameGeometry makeMesh(const std::vector<float>& positions, const std::vector<float>& uvs,
                           const std::vector<int32_t>& indices) {
    kvt_frameGeometry g;
    g.positions = positions;
    g.texCoords = uvs;
    g.indices = indices;
    g.vertexCount = static_cast<uint32_t>(positions.size() / 3);
    for (uint32_t v = 0; v < g.vertexCount; ++v) {
        g.normals.insert(g.normals.end(), {0, 0, 1});
        g.tangents.insert(g.tangents.end(), {1, 0, 0});
        g.binormals.insert(g.binormals.end(), {0, 1, 0});
    }
    return g;
}

// The square [0, 1] x [0, 1] at z = 0 facing +Z, u = x, v = y.
kvt_frameGeometry unitQuad() {
    return makeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 1, 0, 1, 1, 0, 1},
                    {0, 1, 2, 0, 2, 3});
}

// The unit cube centred on the origin with one flat normal per face (24 vertices).
kvt_frameGeometry flatCube() {
    const float faces[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    kvt_frameGeometry g;
    for (const float* n : faces) {
        // two axes u, w across the face with u x w = n, so the corners run counter-clockwise
        float u[3] = {n[1] + n[2], n[0], 0}, w[3];
        if (n[0] != 0) {
            u[0] = 0;
            u[1] = n[0];
        }
        w[0] = n[1] * u[2] - n[2] * u[1];
        w[1] = n[2] * u[0] - n[0] * u[2];
        w[2] = n[0] * u[1] - n[1] * u[0];
        const int32_t base = static_cast<int32_t>(g.positions.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            for (int i = 0; i < 3; ++i)
                g.positions.push_back(0.5f * (n[i] + c[0] * u[i] + c[1] * w[i]));
            g.normals.insert(g.normals.end(), n, n + 3);
            g.tangents.insert(g.tangents.end(), u, u + 3);
            g.binormals.insert(g.binormals.end(), w, w + 3);
            g.texCoords.insert(g.texCoords.end(), {(c[0] + 1) / 2, (c[1] + 1) / 2});
        }
        g.indices.insert(g.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    g.vertexCount = static_cast<uint32_t>(g.positions.size() / 3);
    return g;
}

Image render(const kvt_frameGeometry& g, View view, Shade shade, int w, int h,
             RenderStats* statsOut = nullptr) {
    Bounds box;
    box.add(g);
    Image image;
    RenderStats stats;
    renderFrame(g, frameCamera(box, view, w, h), shade, image, stats);
    if (statsOut) *statsOut = stats;
    return image;
}

// A camera that maps world (x, y) to screen (8 + x, 8 - y) on a 16 x 16 picture.
Camera pixelCamera() {
    Camera cam;
    cam.width = cam.height = 16;
    cam.scale = 1;
    return cam;
}

bool isBackground(const uint8_t* p) {
    return p[0] == kBackground[0] && p[1] == kBackground[1] && p[2] == kBackground[2];
}

void expectPixel(const Image& image, int x, int y, int r, int g, int b, const std::string& what) {
    const uint8_t* p = image.at(x, y);
    EXPECT_NEAR(p[0], r, 1) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 1) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[2], b, 1) << what << " at " << x << "," << y;
}

TEST(RenderViews, ConvertedUnitCubeFromTheFront) {
    // the converter smooths a cube without normals, but the front face's centre averages
    // symmetric corner normals to +Z
    RenderStats stats;
    const Image image =
        render(convert(kData + "unit_cube.obj"), View::front, Shade::normal, 256, 256, &stats);
    expectPixel(image, 128, 128, 128, 128, 255, "front face centre");
    EXPECT_EQ(stats.triangles, 12u);
    EXPECT_EQ(stats.backFaces, 2u); // the far face; the sides are edge-on
}

TEST(RenderViews, CubeFaceTowardsEachAxisViewShowsItsNormalAtTheCentre) {
    const kvt_frameGeometry cube = flatCube();
    struct Case {
        View view;
        int r, g, b;
    } cases[] = {
        {View::front, 128, 128, 255}, {View::back, 128, 128, 0},  {View::left, 0, 128, 128},
        {View::right, 255, 128, 128}, {View::top, 128, 255, 128},
    };
    for (const Case& c : cases) {
        RenderStats stats;
        const Image image = render(cube, c.view, Shade::normal, 256, 256, &stats);
        expectPixel(image, 128, 128, c.r, c.g, c.b, "view " + std::to_string(int(c.view)));
        EXPECT_EQ(stats.nonFinite, 0u);
        // the corners are outside the framed cube
        EXPECT_TRUE(isBackground(image.at(2, 2)));
    }
}

TEST(RenderViews, ThreeQuarterViewShowsFrontRightAndTopFaces) {
    const Image image = render(flatCube(), View::persp, Shade::normal, 256, 256);
    // walking from the centre: the top face above, the front face lower left, the right face
    // lower right
    expectPixel(image, 128, 90, 128, 255, 128, "top face");
    expectPixel(image, 100, 150, 128, 128, 255, "front face");
    expectPixel(image, 156, 150, 255, 128, 128, "right face");
}

TEST(RenderRaster, TopLeftRuleSharedDiagonalAndEdgesThroughPixelCentres) {
    // a square whose corners are the pixel centres (2.5, 2.5) and (10.5, 10.5), cut along its
    // diagonal: every pixel centre on the left and top edges is in, on the right and bottom
    // edges out, and each centre on the diagonal belongs to exactly one of the halves
    const std::vector<float> pos = {-5.5f, 5.5f, 0, 2.5f, 5.5f, 0, 2.5f, -2.5f, 0, -5.5f, -2.5f, 0};
    const std::vector<float> uv(8, 0.0f);
    const kvt_frameGeometry upper = makeMesh(pos, uv, {0, 3, 1});
    const kvt_frameGeometry lower = makeMesh(pos, uv, {1, 3, 2});
    const kvt_frameGeometry both = makeMesh(pos, uv, {0, 3, 1, 1, 3, 2});
    auto covered = [](const kvt_frameGeometry& g) {
        Image image;
        RenderStats stats;
        renderFrame(g, pixelCamera(), Shade::normal, image, stats);
        EXPECT_EQ(stats.backFaces, 0u);
        std::set<std::pair<int, int>> pixels;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (!isBackground(image.at(x, y))) pixels.insert({x, y});
        return pixels;
    };
    const auto a = covered(upper), b = covered(lower), ab = covered(both);
    std::set<std::pair<int, int>> expected;
    for (int y = 2; y <= 9; ++y)
        for (int x = 2; x <= 9; ++x)
            expected.insert({x, y});
    EXPECT_EQ(ab, expected);
    for (const auto& p : a)
        EXPECT_EQ(b.count(p), 0u) << "pixel " << p.first << "," << p.second << " drawn twice";
    EXPECT_EQ(a.size() + b.size(), expected.size());
}

TEST(RenderRaster, NearerTriangleWinsWhateverTheOrder) {
    // two overlapping squares, the one at z = 1 nearer the front camera; drawn in both orders
    const std::vector<float> pos = {-4, -4, 0, 4, -4, 0, 4, 4, 0, -4, 4, 0,
                                    -2, -2, 1, 6, -2, 1, 6, 6, 1, -2, 6, 1};
    const std::vector<float> uv = {0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0, 0.5f, 0};
    for (const std::vector<int32_t>& order :
         {std::vector<int32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7},
          std::vector<int32_t>{4, 5, 6, 4, 6, 7, 0, 1, 2, 0, 2, 3}}) {
        Image image;
        RenderStats stats;
        renderFrame(makeMesh(pos, uv, order), pixelCamera(), Shade::uv, image, stats);
        EXPECT_EQ(image.at(8, 8)[0], 128) << "overlap shows the nearer square";
        EXPECT_EQ(image.at(5, 10)[0], 0) << "only the farther square";
    }
}

TEST(RenderRaster, PerspectiveCorrectInterpolation) {
    // a floor strip from z = -1 (u = 0) to z = -3 (u = 1) at y = -0.5 under a pinhole camera at
    // the origin with a 100-pixel focal length: screen row sy sees depth 50 / (sy - 100), so
    // u = (depth - 1) / 2 there (affine interpolation would be far off)
    const kvt_frameGeometry floor =
        makeMesh({-0.5f, -0.5f, -1, 0.5f, -0.5f, -1, 0.5f, -0.5f, -3, -0.5f, -0.5f, -3},
                 {0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 2, 0, 2, 3});
    Camera cam;
    cam.width = cam.height = 200;
    cam.perspective = true;
    cam.scale = 100;
    Image image;
    RenderStats stats;
    renderFrame(floor, cam, Shade::uv, image, stats);
    for (int row : {120, 125, 135, 145}) {
        const double depth = 50.0 / (row + 0.5 - 100.0);
        const double u = (depth - 1) / 2;
        EXPECT_NEAR(image.at(100, row)[0], 255 * u, 1.0) << "row " << row;
    }
}

TEST(RenderShading, CheckerCellsAtKnownPixels) {
    // front view of the unit square on 256 x 256: 230.4 pixels per unit, the square from
    // x = 12.8 to 243.2; cell (i, j) is light when i + j is even
    const Image image = render(unitQuad(), View::front, Shade::checker, 256, 256);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const int x = int(12.8 + (i + 0.5) / 8 * 230.4);
            const int y = int(243.2 - (j + 0.5) / 8 * 230.4);
            const int value = (i + j) % 2 == 0 ? 230 : 64;
            expectPixel(image, x, y, value, value, value,
                        "cell " + std::to_string(i) + "," + std::to_string(j));
        }
    }
}

TEST(RenderShading, BackFacesAreDrawnAtHalfBrightness) {
    kvt_frameGeometry quad = unitQuad();
    const Image front = render(quad, View::front, Shade::normal, 64, 64);
    RenderStats stats;
    const Image back = render(quad, View::back, Shade::normal, 64, 64, &stats);
    EXPECT_EQ(stats.backFaces, 2u);
    expectPixel(front, 32, 32, 128, 128, 255, "front face");
    expectPixel(back, 32, 32, 64, 64, 128, "back face");
}

TEST(RenderShading, LitModeShowsTheBumpFacetsAndItsSeams) {
    // flat square under the key light: each 1/8 cell is a pyramid, so the facets facing the
    // light (left, up) are brighter than those facing away; flipping the tangent frame of the
    // right half turns its facets around, a visible seam
    kvt_frameGeometry quad = unitQuad();
    const Image image = render(quad, View::front, Shade::lit, 256, 256);
    const int cellLeft = int(12.8 + 230.4 / 8 * 2), cell = int(230.4 / 8);
    const int cy = int(243.2 - 230.4 / 8 * 2.5);
    const uint8_t leftFacet = image.at(cellLeft + cell / 8, cy)[0];
    const uint8_t rightFacet = image.at(cellLeft + cell * 7 / 8, cy)[0];
    EXPECT_GT(leftFacet, rightFacet + 20);

    for (size_t v = 0; v < 4; ++v)
        quad.tangents[v * 3] = -1;
    const Image flipped = render(quad, View::front, Shade::lit, 256, 256);
    EXPECT_EQ(flipped.at(cellLeft + cell / 8, cy)[0], rightFacet);
    EXPECT_EQ(flipped.at(cellLeft + cell * 7 / 8, cy)[0], leftFacet);
}

TEST(RenderDegenerate, OddFramesRenderWithoutCrashing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        kvt_frameGeometry geometry;
        size_t nonFinite, badIndices;
        bool drawsSomething;
    } cases[] = {
        {"empty frame", kvt_frameGeometry{}, 0, 0, false},
        {"single triangle", makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {0, 1, 2}), 0,
         0, true},
        {"all points on a line",
         makeMesh({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, std::vector<float>(8, 0),
                  {0, 1, 2, 1, 2, 3}),
         0, 0, false},
        {"all points the same",
         makeMesh({1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, {0, 1, 2}), 0, 0, false},
        {"NaN and infinite coordinates",
         makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, nan, 0, 0, 0, inf, 0}, std::vector<float>(10, 0),
                  {0, 1, 2, 0, 1, 3, 4, 1, 2, 3, 3, 3}),
         3, 0, true},
        {"indices out of range",
         makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {0, 1, 2, 0, 1, 3, -1, 1, 2}), 0,
         2, true},
        {"huge coordinates",
         makeMesh({-3e38f, -3e38f, 0, 3e38f, -3e38f, 0, 0, 3e38f, 0}, {0, 0, 1, 0, 0, 1},
                  {0, 1, 2}),
         0, 0, true},
        {"attribute arrays missing",
         [] {
             kvt_frameGeometry g;
             g.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
             g.indices = {0, 1, 2};
             return g;
         }(),
         0, 0, true},
    };
    for (const Case& c : cases) {
        for (View view : {View::front, View::persp}) {
            for (Shade shade : {Shade::lit, Shade::checker}) {
                RenderStats stats;
                const Image image = render(c.geometry, view, shade, 32, 24, &stats);
                ASSERT_EQ(image.width, 32);
                ASSERT_EQ(image.height, 24);
                EXPECT_EQ(stats.nonFinite, c.nonFinite) << c.name;
                EXPECT_EQ(stats.badIndices, c.badIndices) << c.name;
                bool drawn = false;
                for (int y = 0; y < image.height; ++y)
                    for (int x = 0; x < image.width; ++x)
                        drawn = drawn || !isBackground(image.at(x, y));
                EXPECT_EQ(drawn, c.drawsSomething) << c.name;
            }
        }
    }
}

TEST(RenderOptions, SizesAndNames) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    } cases[] = {
        {"256x128", true, 256, 128},
        {"1x1", true, 1, 1},
        {"16384x16384", true, 16384, 16384},
        {"0x10", false, 0, 0},
        {"10x0", false, 0, 0},
        {"-5x5", false, 0, 0},
        {"16385x10", false, 0, 0},
        {"99999999999x1", false, 0, 0},
        {"10", false, 0, 0},
        {"10x", false, 0, 0},
        {"x10", false, 0, 0},
        {"10x10x10", false, 0, 0},
        {" 10x10", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        std::string error;
        EXPECT_EQ(parseSize(c.text, kMaxPictureSide, w, h, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        } else {
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
        }
    }
    View view;
    Shade shade;
    EXPECT_TRUE(parseView("persp", view));
    EXPECT_EQ(view, View::persp);
    EXPECT_TRUE(parseShade("binormal", shade));
    EXPECT_EQ(shade, Shade::binormal);
    EXPECT_FALSE(parseView("side", view));
    EXPECT_FALSE(parseShade("Normal", shade));
}

TEST(RenderDeterminism, ShippedExampleFrameGivesTheSamePixelsOnEveryBuild) {
    // the Windows build (run under Wine) must produce these exact pixels too
    const kvt_frameGeometry frame =
        convert(std::string(FRASKEL_SOURCE_DIR) + "/examples/walk/walk_0007.obj");
    uint64_t hash = 1469598103934665603ull; // FNV-1a over every mode and view
    for (View view : {View::persp, View::left, View::top}) {
        for (Shade shade : {Shade::lit, Shade::normal, Shade::tangent, Shade::binormal, Shade::uv,
                            Shade::checker}) {
            for (uint8_t byte : render(frame, view, shade, 96, 80).pixels)
                hash = (hash ^ byte) * 1099511628211ull;
        }
    }
    EXPECT_EQ(hash, 14226029435436166798ull);
}

TEST(RenderPng, WrittenFileReadsBackWithTheSamePixels) {
    const Image image = render(convert(kData + "unit_cube.obj"), View::persp, Shade::lit, 40, 30);
    const std::string path = testing::TempDir() + "render_roundtrip.png";
    std::string error;
    ASSERT_TRUE(writePng(image, path, error)) << error;
    int w = 0, h = 0, channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(std::vector<uint8_t>(data, data + w * h * 3), image.pixels);
    stbi_image_free(data);
    std::remove(path.c_str());

    const std::string bad = testing::TempDir() + "no/such/folder/x.png";
    EXPECT_FALSE(writePng(image, bad, error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
}

TEST(RenderSheet, LabelsAndMissingTiles) {
    Image tile;
    tile.reset(160, 128, kBackground);
    drawLabel(tile, "12");
    int boxW = 0, boxH = 0;
    labelBox("12", tile, boxW, boxH);
    int white = 0;
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x)
            if (tile.at(x, y)[0] == 255) {
                ++white;
                EXPECT_LT(x, boxW);
                EXPECT_LT(y, boxH);
            }
    EXPECT_GT(white, 20);

    Image missing;
    missing.reset(64, 48, kBackground);
    drawMissingMark(missing);
    // both diagonals are crossed in red, whatever the tile's shape
    for (int i = 4; i < 44; i += 8) {
        const int x = i * 64 / 48;
        bool hit = false, hitOther = false;
        for (int dx = -2; dx <= 2; ++dx) {
            hit = hit || missing.at(std::min(63, std::max(0, x + dx)), i)[0] == kMissingCross[0];
            hitOther = hitOther ||
                       missing.at(std::min(63, std::max(0, 63 - x + dx)), i)[0] == kMissingCross[0];
        }
        EXPECT_TRUE(hit && hitOther) << "row " << i;
    }

    SheetLayout layout{2, 1, 64, 48};
    Image sheet;
    sheet.reset(layout.width(), layout.height(), kBackground);
    placeTile(sheet, layout, 1, missing);
    EXPECT_TRUE(isBackground(sheet.at(10, 10)));
    EXPECT_EQ(std::vector<uint8_t>(sheet.at(64, 20), sheet.at(64, 20) + 64 * 3),
              std::vector<uint8_t>(missing.at(0, 20), missing.at(0, 20) + 64 * 3));
}

} // namespace
