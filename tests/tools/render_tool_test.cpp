// `fraskel render` as a user runs it: pictures read back with stb_image and checked pixel by
// pixel against known answers, sheets of the shipped example, marked tiles, bad arguments.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "fraskel_tool.h"
#include "tools/render/render.h"
#include "tools/render/sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using fraskel_test::quoted;
using fraskel_test::TempDirBase;
using fraskel_test::ToolRun;

namespace {

// The shipped walk example, two levels up from the test data; kWalk names its frames with four
// padding characters, walk_0001.obj onward.
const std::string kExample = std::string(FRASKEL_TEST_DATA) + "/../../examples/walk";
const std::string kWalk = kExample + "/walk_####.obj";

// Runs the tool's render command; the result carries the exit status and both output streams.
ToolRun render(const std::string& args) {
    return fraskel_test::fraskel("render " + args);
}

// A PNG read back; width 0 when it could not be read.
Image readPng(const std::string& path) {
    Image image;
    int w = 0, h = 0, channels = 0;
    // Asking for three channels makes stb_image convert any PNG to packed RGB, so pixels compare
    // as byte triples; channels only receives the file's own count.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!data) return image;
    image.width = w;
    image.height = h;
    // The size_t cast keeps w * h * 3 from overflowing int on large pictures.
    image.pixels.assign(data, data + size_t(w) * h * 3);
    stbi_image_free(data);
    return image;
}

// Each channel may differ by 1 from the expected value; the ASSERTs leave only this helper, not
// the calling test, and only the upper bounds are checked.
void expectPixel(const Image& image, int x, int y, int r, int g, int b, const std::string& what) {
    ASSERT_LT(x, image.width);
    ASSERT_LT(y, image.height);
    const uint8_t* p = image.at(x, y);
    EXPECT_NEAR(p[0], r, 1) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[1], g, 1) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[2], b, 1) << what << " at " << x << "," << y;
}

// Tile `index` (reading order) of a sheet of tiles w x h.
Image tileOf(const Image& sheet, int columns, int w, int h, int index) {
    Image tile;
    tile.reset(w, h, kBackground);
    // Index 7 on a sheet of 6 columns of 96x80 tiles is column 1, row 1, so the tile starts at
    // (96, 80).
    const int left = (index % columns) * w, top = (index / columns) * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::copy(sheet.at(left + x, top + y), sheet.at(left + x, top + y) + 3, tile.at(x, y));
    return tile;
}

// Whether the tile's label is `text`: the label box (inside the border) matches one drawn afresh.
bool labelIs(const Image& tile, const std::string& text) {
    Image expected;
    expected.reset(tile.width, tile.height, kBackground);
    drawLabel(expected, text);
    int boxW = 0, boxH = 0;
    labelBox(text, expected, boxW, boxH);
    // Row and column 0 are skipped as border and x stops before the right border column; only the
    // label box is compared, so the mesh drawn elsewhere cannot change the answer.
    for (int y = 1; y < boxH; ++y)
        for (int x = 1; x < boxW && x < tile.width - 1; ++x)
            for (int c = 0; c < 3; ++c)
                if (tile.at(x, y)[c] != expected.at(x, y)[c]) return false;
    return true;
}

// Counts pixels exactly equal to rgb, with no tolerance, stepping over RGB triples.
int countColour(const Image& image, const uint8_t rgb[3]) {
    int n = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 3)
        n += image.pixels[i] == rgb[0] && image.pixels[i + 1] == rgb[1] &&
             image.pixels[i + 2] == rgb[2];
    return n;
}

// A folder holding frames 1..count of the shipped example as f_0001.obj ...
struct ExampleCopy : TempDirBase {
    // Copies the example's frames under new names so a test can remove or spoil some without
    // touching the shipped files.
    explicit ExampleCopy(int count) : TempDirBase(kExample, "fraskel_render_") {
        // The fixed "000" prefix gives four-digit names only for 1 to 9: frame 3 becomes
        // walk_0003.obj; the tests use at most 6.
        for (int i = 1; i <= count; ++i)
            put(("walk_000" + std::to_string(i) + ".obj").c_str(), frameName(i));
    }
    static std::string frameName(int i) { return "f_000" + std::to_string(i) + ".obj"; }
    std::string pattern() const { return quoted(file("f_####.obj")); }
};

// A 12-triangle cube seen head-on: the summary line, the picture size, the face at the centre and
// background in a corner are checked.
TEST(FraskelRender, UnitCubeFromTheFrontInNormalShading) {
    TempDirBase dir;
    const std::string out = dir.file("cube.png");
    const ToolRun r = render(quoted(std::string(FRASKEL_TEST_DATA) + "/render/unit_cube.obj") +
                             " --shade normal --view front --size 256x256 -o " + quoted(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("unit_cube.obj, 12 triangles, 256x256"), std::string::npos) << r.out;
    const Image image = readPng(out);
    ASSERT_EQ(image.width, 256);
    ASSERT_EQ(image.height, 256);
    // The front face's centre must read (128, 128, 255) within 1 per channel.
    expectPixel(image, 128, 128, 128, 128, 255, "front face centre");
    expectPixel(image, 2, 2, kBackground[0], kBackground[1], kBackground[2], "background");
}

TEST(FraskelRender, QuadWithGeneratedCoordinatesShowsTheExpectedCheckerCells) {
    // The converter gives this quad generated coordinates with v = 1 everywhere and u = 1.25 -
    // 0.5y below the diagonal, u = 1.25 - x + 0.5y above it (see `fraskel dump`). Front view on
    // 256 x 256: world (X, Y) is at pixel (12.8 + 230.4X, 243.2 - 230.4Y); a cell is light when
    // floor(8u) + floor(8v) is even.
    TempDirBase dir;
    const std::string obj =
        dir.write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    const std::string out = dir.file("quad.png");
    const ToolRun r =
        render(quoted(obj) + " --shade checker --view front --size 256x256 -o " + quoted(out));
    ASSERT_EQ(r.status, 0) << r.err;
    const Image image = readPng(out);
    // For (0.9, 0.125), below the diagonal: u = 1.25 - 0.0625 = 1.1875, floor(9.5) + floor(8) =
    // 17, odd, so dark. For (0.1, 0.9), above it: u = 1.25 - 0.1 + 0.45 = 1.6, 12 + 8 = 20, even,
    // so light.
    const struct {
        double x, y;
        bool light;
    } cases[] = {
        {0.9, 0.125, false}, // 8u = 9.5
        {0.9, 0.375, true},  // 8u = 8.5
        {0.1, 0.9, true},    // 8u = 12.8
        {0.3, 0.9, false},   // 8u = 11.2
    };
    for (const auto& c : cases) {
        // Light cells are grey 230, dark ones 64.
        const int value = c.light ? 230 : 64;
        // World (0.9, 0.125) lands at (int(220.16), int(214.4)), pixel (220, 214).
        expectPixel(image, int(12.8 + 230.4 * c.x), int(243.2 - 230.4 * c.y), value, value, value,
                    "world " + std::to_string(c.x) + "," + std::to_string(c.y));
    }
}

// The 24 walk frames drawn as a sheet with 3 jobs and again one picture each with 2 jobs must
// agree: each tile, outside its label box and one-pixel border, is the same picture as its frame.
TEST(FraskelRender, SheetOfTheShippedExampleMatchesItsFramesDrawnOneByOne) {
    TempDirBase dir;
    const std::string sheetPath = dir.file("sheet.png");
    const ToolRun r =
        render(quoted(kWalk) + " --sheet 6x4 --size 96x80 --jobs 3 -o " + quoted(sheetPath));
    ASSERT_EQ(r.status, 0) << r.err;
    // 6 x 4 tiles hold the 24 frames exactly, making a 576 x 320 sheet.
    EXPECT_NE(r.out.find("6x4 tiles of 96x80, 24 frames (all drawn)"), std::string::npos) << r.out;
    const Image sheet = readPng(sheetPath);
    ASSERT_EQ(sheet.width, 6 * 96);
    ASSERT_EQ(sheet.height, 4 * 80);

    // one PNG per frame, same camera: each tile is that picture under its label and border
    const ToolRun frames =
        render(quoted(kWalk) + " --size 96x80 --jobs 2 -o " + quoted(dir.file("f_####.png")));
    ASSERT_EQ(frames.status, 0) << frames.err;
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const Image tile = tileOf(sheet, 6, 96, 80, i);
        // The label is this frame's number and not the next, which catches tiles shifted by one.
        EXPECT_TRUE(labelIs(tile, std::to_string(i + 1)));
        EXPECT_FALSE(labelIs(tile, std::to_string(i + 2)));
        // In a run with every frame present no tile carries the missing-frame cross colour.
        EXPECT_EQ(countColour(tile, kMissingCross), 0);
        char name[32];
        // The single pictures were named from f_####.png, hence four-digit padding.
        std::snprintf(name, sizeof name, "f_%04d.png", i + 1);
        const Image single = readPng(dir.file(name));
        ASSERT_EQ(single.width, 96);
        int boxW = 0, boxH = 0;
        // The box is measured on the single picture, which has the tile's size, so the label area
        // can be skipped.
        labelBox(std::to_string(i + 1), single, boxW, boxH);
        int differ = 0, drawn = 0;
        // Rows 1 to 78 and columns 1 to 94 leave out the one-pixel border of a 96 x 80 tile.
        for (int y = 1; y < 79; ++y)
            for (int x = 1; x < 95; ++x) {
                if (x < boxW && y < boxH) continue;
                differ += !std::equal(tile.at(x, y), tile.at(x, y) + 3, single.at(x, y));
                // Counts pixels of the single picture that are not background.
                drawn += !std::equal(kBackground, kBackground + 3, single.at(x, y));
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(drawn, 200); // the mesh is in the picture
    }
    // the mesh moves under the fixed camera
    EXPECT_NE(readPng(dir.file("f_0001.png")).pixels, readPng(dir.file("f_0007.png")).pixels);
}

// Frame 3 is removed and frame 5 spoiled; the sheet is made with and without --skip-bad, and both
// times the problems are reported and the tiles labelled and crossed.
TEST(FraskelRender, MissingAndFailedFramesAreMarkedTilesAndFailTheRun) {
    ExampleCopy dir(6);
    dir.remove(ExampleCopy::frameName(3));
    dir.write(ExampleCopy::frameName(5), "v 0 0 0\nf 1 2 3\n");
    const std::string out = dir.file("sheet.png");
    // Only the exit status depends on --skip-bad: 0 with it, 1 without.
    for (const bool skipBad : {false, true}) {
        SCOPED_TRACE(skipBad ? "--skip-bad" : "");
        const ToolRun r = render(dir.pattern() + " --sheet 3x2 --size 128x128 -o " + quoted(out) +
                                 (skipBad ? " --skip-bad" : ""));
        EXPECT_EQ(r.status, skipBad ? 0 : 1) << r.err;
        EXPECT_NE(r.err.find("f_0003.obj: no such file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("f_0005.obj:2: "), std::string::npos) << r.err;
        // Frames 3 and 5 are the 2 of 6.
        EXPECT_NE(r.err.find("2 of 6 frames missing or failed"), std::string::npos) << r.err;
        const Image sheet = readPng(out);
        ASSERT_EQ(sheet.width, 3 * 128);
        const char* labels[] = {"1", "2", "3 missing", "4", "5 failed", "6"};
        for (int i = 0; i < 6; ++i) {
            const Image tile = tileOf(sheet, 3, 128, 128, i);
            EXPECT_TRUE(labelIs(tile, labels[i])) << labels[i];
            const bool marked = i == 2 || i == 4;
            // Only tiles 3 and 5 carry more than 100 cross-coloured pixels.
            EXPECT_EQ(countColour(tile, kMissingCross) > 100, marked) << labels[i];
        }
    }
    // one PNG per frame: the missing one is a marked picture too, and the run fails
    const ToolRun r =
        render(dir.pattern() + " --frames 2-3 --size 64x64 -o " + quoted(dir.file("p_##.png")));
    EXPECT_EQ(r.status, 1);
    EXPECT_GT(countColour(readPng(dir.file("p_03.png")), kMissingCross), 50);
    EXPECT_EQ(countColour(readPng(dir.file("p_02.png")), kMissingCross), 0);
}

// A folder named p_2.png stands where frame 2's picture goes, so that write fails; --skip-bad
// covers bad frames, not output that cannot be written, so the run exits 1 while frame 1's picture
// is still written.
TEST(FraskelRender, APictureThatCannotBeWrittenFailsTheRunEvenWithSkipBad) {
    ExampleCopy dir(2);
    std::filesystem::create_directory(dir.file("p_2.png")); // a folder where a picture goes
    const ToolRun r = render(dir.pattern() + " --size 32x32 --skip-bad -o " +
                             quoted(dir.file("p_#.png")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("p_2.png"), std::string::npos) << r.err;
    // Both frames loaded, so the bad-frame summary never appears.
    EXPECT_EQ(r.err.find("missing or failed"), std::string::npos) << r.err; // no frame is bad
    EXPECT_NE(r.out.find("p_1.png: frame 1"), std::string::npos) << r.out;
    EXPECT_EQ(readPng(dir.file("p_1.png")).width, 32);
}

// The same sheet drawn with 1 and with 4 jobs must be byte-identical.
TEST(FraskelRender, SheetsDrawTheSamePixelsWhateverTheNumberOfJobs) {
    TempDirBase dir;
    std::vector<uint8_t> first;
    for (const char* jobs : {"1", "4"}) {
        const std::string out = dir.file(std::string("jobs") + jobs + ".png");
        // 1-24x3 takes every third frame, 1, 4, ..., 22: eight frames filling the 4x2 sheet, whose
        // four 80-pixel columns make it 320 wide.
        const ToolRun r = render(quoted(kWalk) + " --frames 1-24x3 --sheet 4x2 --shade tangent " +
                                 "--view left --size 80x64 --jobs " + jobs + " -o " + quoted(out));
        ASSERT_EQ(r.status, 0) << r.err;
        const Image sheet = readPng(out);
        ASSERT_EQ(sheet.width, 320);
        // The first run's pixels become the reference for the second.
        if (first.empty())
            first = sheet.pixels;
        else
            EXPECT_EQ(sheet.pixels, first);
    }
}

// Runs the readme image script into a temporary folder and compares its pictures pixel for pixel
// with those shipped in docs.
TEST(FraskelRender, ReadmePicturesAreWhatTheScriptMakesToday) {
    // a change to the converter or the renderer that moves a pixel asks for the pictures again
    TempDirBase dir;
    const std::string root = std::string(FRASKEL_TEST_DATA) + "/../..";
    const std::string command = "bash " + quoted(root + "/scripts/readme_images.sh") + " " +
                                quoted(std::string(FRASKEL_BIN_DIR) + "/..") + " " +
                                quoted(dir.path().string()) + " >/dev/null";
    // std::system returns 0 when the shell command exits 0.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"walk_sheet.png", "walk_normals.png"}) {
        SCOPED_TRACE(name);
        const Image made = readPng(dir.file(name));
        const Image shipped = readPng(root + "/docs/" + name);
        // A width above 0 proves the new picture was read, so two failed reads cannot pass as
        // equal.
        ASSERT_GT(made.width, 0);
        EXPECT_EQ(shipped.width, made.width);
        EXPECT_EQ(shipped.height, made.height);
        EXPECT_TRUE(shipped.pixels == made.pixels) << "run scripts/readme_images.sh";
    }
}

// Each degenerate mesh must still give a 64x48 picture and exit 0 in both a front and a
// perspective view: collinear points, a NaN coordinate, a single triangle, and a face using one
// vertex three times.
TEST(FraskelRender, DegenerateFramesRender) {
    TempDirBase dir;
    const struct {
        const char* name;
        const char* obj;
        const char* note; // expected on standard error, or ""
    } cases[] = {
        {"line", "v 0 0 0\nv 1 1 1\nv 2 2 2\nv 3 3 3\nf 1 2 3\nf 2 3 4\n", ""},
        {"nan", "v 0 0 0\nv 1 0 0\nv nan 1 0\nv 0 1 0\nf 1 2 3\nf 1 2 4\n",
         "1 of 2 triangles have a NaN or infinite coordinate and were skipped"},
        {"single", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", ""},
        {"point", "v 5 5 5\nf 1 1 1\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string obj = dir.write(std::string(c.name) + ".obj", c.obj);
        const std::string out = dir.file(std::string(c.name) + ".png");
        for (const char* view : {"front", "persp"}) {
            const ToolRun r =
                render(quoted(obj) + " --size 64x48 --view " + view + " -o " + quoted(out));
            EXPECT_EQ(r.status, 0) << r.err;
            // An empty note is found at position 0 in any text, so for those cases this check
            // always passes.
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
            EXPECT_EQ(readPng(out).width, 64);
        }
    }
}

// Each refused invocation exits 2 with a message naming the problem: 5x5 is 25 tiles for 24
// frames, 3x3's 9 tiles do not fit 24 and the message lists the shapes that do, and six 4000-pixel
// tiles make 24000 pixels, over the 16384 limit.
TEST(FraskelRender, BadArgumentsAreRefusedWithExitTwo) {
    TempDirBase dir;
    const std::string out = " -o " + quoted(dir.file("x.png"));
    const struct {
        std::string args, message;
    } cases[] = {
        {quoted(kWalk) + " --frame 1 --size 0x64" + out, "--size: '0x64'"},
        {quoted(kWalk) + " --frame 1 --size -5x64" + out, "--size: '-5x64'"},
        {quoted(kWalk) + " --frame 1 --size 16385x8" + out, "--size: '16385x8'"},
        {quoted(kWalk) + " --frame 1 --size 64" + out, "--size: '64'"},
        {quoted(kWalk) + " --sheet 5x5" + out, "--sheet 5x5 has 25 tiles but the range holds 24"},
        {quoted(kWalk) + " --sheet 3x3" + out, "(6x4, 8x3, 12x2, 24x1)"},
        {quoted(kWalk) + " --sheet 0x4" + out, "--sheet: '0x4'"},
        {quoted(kWalk) + " --sheet 6x4 --size 4000x64" + out, "larger than 16384 pixels"},
        {quoted(kWalk) + " --frame 1 --shade shiny" + out, "--shade: unknown mode 'shiny'"},
        {quoted(kWalk) + " --frame 1 --view side" + out, "--view: unknown view 'side'"},
        {quoted(kWalk) + " --frame 1 --jobs 0" + out, "--jobs: '0'"},
        {quoted(kWalk) + " --frame 1 --frames 1-3" + out, "--frame N draws one frame"},
        {quoted(kWalk) + out, "the range holds 24 frames"},
        {quoted(kWalk) + " --frame 1", "missing -o"},
        {quoted(kWalk) + " --frame 1 -o " + quoted(dir.file("no/such/x.png")),
         "the folder does not exist"},
        {quoted(kWalk) + " --frame 1 --bogus" + out, "unknown option '--bogus'"},
        {quoted(kExample + "/run_####.obj") + " --frame 1" + out, "run_####.obj"},
        {out, "missing argument PATTERN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = render(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Checked after every case, so no refused run may have created the picture.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
}

} // namespace
