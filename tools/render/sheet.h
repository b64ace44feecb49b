#pragma once
// Contact sheets: COLS x ROWS tiles of one size in reading order, each labelled with its frame
// number in its top-left corner (white text of the built-in stb easy font on a black box), each
// framed by a one-pixel border. A frame that is missing or failed to convert is a marked empty
// tile: dark red, a red cross corner to corner, and its label says "missing" or "failed".

#include "tools/render/render.h"

#include <string>

struct SheetLayout {
    int columns = 1;
    int rows = 1;
    int tileWidth = 0;
    int tileHeight = 0;

    int width() const { return columns * tileWidth; }
    int height() const { return rows * tileHeight; }
};

extern const uint8_t kLabelText[3];    // (255, 255, 255)
extern const uint8_t kMissingCross[3]; // (230, 30, 30)

// Pixel scale of label text: 2 on tiles at least 128 pixels high, else 1.
int labelScale(int tileHeight);
// Width and height in pixels of the black box behind a label, clipped to the tile.
void labelBox(const std::string& text, const Image& tile, int& width, int& height);

// Draws text in the top-left corner of the tile.
void drawLabel(Image& tile, const std::string& text);
// Turns the tile into a marked empty tile (label drawn separately).
void drawMissingMark(Image& tile);
void drawTileBorder(Image& tile);
// Copies a tile-sized image into tile number index (reading order) of the sheet.
void placeTile(Image& sheet, const SheetLayout& layout, int index, const Image& tile);
