// Contact-sheet tiles: labels drawn from stb's easy font (quads of a tiny vector font, filled as
// pixel rectangles), the mark of a missing frame, borders, and placing a tile on the sheet.
#include "tools/render/sheet.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Colours of the label box, the missing-frame background and the tile border, as RGB bytes;
// kLabelText and kMissingCross are defined further down, outside the unnamed namespace, because
// the header declares them extern.
const uint8_t kLabelBox[3] = {0, 0, 0};
const uint8_t kMissingBackground[3] = {72, 16, 16};
const uint8_t kBorder[3] = {96, 96, 104};

// One filled rectangle of the font, taken from the first and third of its four vertices; drawLabel
// multiplies it by the label scale.
struct Quad {
    int x0, y0, x1, y1; // pixels [x0, x1) x [y0, y1) at scale 1
};

// The font's quads for text placed at the origin.
std::vector<Quad> textQuads(const std::string& text) {
    // Characters outside printable ASCII become '?', so the font is only ever given printable
    // characters.
    std::string printable = text;
    for (char& c : printable) {
        if (c < 32 || c > 126) c = '?';
    }
    // Each quad takes 64 bytes (four vertices of four floats), so this leaves room for 16 quads
    // per character plus 64 spare bytes; stb_easy_font_print returns how many quads it wrote.
    std::vector<char> buffer(printable.size() * 64 * 16 + 64);
    const int count = stb_easy_font_print(0, 0, &printable[0], nullptr, buffer.data(),
                                          static_cast<int>(buffer.size()));
    std::vector<Quad> quads;
    for (int q = 0; q < count; ++q) {
        float v[4][4]; // x, y, z, colour per vertex
        // memcpy reads the floats out of the char buffer without alignment or aliasing concerns;
        // the int casts truncate coordinates to whole pixels.
        std::memcpy(v, buffer.data() + q * 64, sizeof v);
        quads.push_back({int(v[0][0]), int(v[0][1]), int(v[2][0]), int(v[2][1])});
    }
    return quads;
}

// Clips the rectangle to the image, so a rectangle wholly outside it, or one with x1 <= x0, fills
// nothing; each pixel is three bytes.
void fillRect(Image& image, int x0, int y0, int x1, int y1, const uint8_t rgb[3]) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width);
    y1 = std::min(y1, image.height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x)
            std::memcpy(image.at(x, y), rgb, 3);
    }
}

} // namespace

const uint8_t kLabelText[3] = {255, 255, 255};
const uint8_t kMissingCross[3] = {230, 30, 30};

int labelScale(int tileHeight) {
    return tileHeight >= 128 ? 2 : 1;
}

// The box is the text's extent plus 2 pixels of padding on each side, all times the scale: text
// 20x7 at scale 2 gives 48x22, then clipped to the tile.
void labelBox(const std::string& text, const Image& tile, int& width, int& height) {
    const int scale = labelScale(tile.height);
    int textW = 0, textH = 0;
    for (const Quad& q : textQuads(text)) {
        textW = std::max(textW, q.x1);
        textH = std::max(textH, q.y1);
    }
    width = std::min(tile.width, (textW + 4) * scale);
    height = std::min(tile.height, (textH + 4) * scale);
}

void drawLabel(Image& tile, const std::string& text) {
    const int scale = labelScale(tile.height), pad = 2 * scale;
    int boxW, boxH;
    labelBox(text, tile, boxW, boxH);
    // The box is filled first so the glyph rectangles, offset by the same padding, land on it.
    fillRect(tile, 0, 0, boxW, boxH, kLabelBox);
    for (const Quad& q : textQuads(text))
        fillRect(tile, pad + q.x0 * scale, pad + q.y0 * scale, pad + q.x1 * scale,
                 pad + q.y1 * scale, kLabelText);
}

// For a 256x128 tile: thickness is max(1, 128/64) = 2 and steps is 256, so i = 128 fills x
// 127..128, y 63..64, and the second diagonal mirrors x as width-1-x; stepping along the longer
// side leaves no gaps along either axis.
void drawMissingMark(Image& tile) {
    tile.reset(tile.width, tile.height, kMissingBackground);
    // two diagonals, a few pixels thick, from corner to corner whatever the tile's shape
    const int thickness = std::max(1, std::min(tile.width, tile.height) / 64);
    const int steps = std::max(tile.width, tile.height);
    for (int i = 0; i < steps; ++i) {
        const int x = static_cast<int>(int64_t(i) * tile.width / steps);
        const int y = static_cast<int>(int64_t(i) * tile.height / steps);
        const int h = thickness / 2;
        fillRect(tile, x - h, y - h, x - h + thickness, y - h + thickness, kMissingCross);
        fillRect(tile, tile.width - 1 - x - h, y - h, tile.width - 1 - x - h + thickness,
                 y - h + thickness, kMissingCross);
    }
}

// Four one-pixel strips on the outermost rows and columns, drawn over whatever the tile already
// holds.
void drawTileBorder(Image& tile) {
    fillRect(tile, 0, 0, tile.width, 1, kBorder);
    fillRect(tile, 0, tile.height - 1, tile.width, tile.height, kBorder);
    fillRect(tile, 0, 0, 1, tile.height, kBorder);
    fillRect(tile, tile.width - 1, 0, tile.width, tile.height, kBorder);
}

// Tile 5 with 4 columns of 100x80 lands at left 100, top 80; the tile must be at least tileWidth
// by tileHeight and the index inside the sheet, since whole rows of three bytes per pixel are
// copied without bounds checks.
void placeTile(Image& sheet, const SheetLayout& layout, int index, const Image& tile) {
    const int left = (index % layout.columns) * layout.tileWidth;
    const int top = (index / layout.columns) * layout.tileHeight;
    const size_t rowBytes = static_cast<size_t>(layout.tileWidth) * 3;
    for (int y = 0; y < layout.tileHeight; ++y)
        std::memcpy(sheet.at(left, top + y), tile.at(0, y), rowBytes);
}
