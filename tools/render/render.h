#pragma once
// Pictures of converted frames: a small software rasterizer that draws a kvt_frameGeometry exactly
// as the converter produced it, with one fixed camera per sequence and shading modes that show
// normals, tangent frames and UVs.
//
// Conventions (a browser viewer that wants the same pictures must follow them):
//
// Views. World +Y is up. The camera is framed on a bounding box (usually that of every frame of a
// range, so motion shows between pictures); it looks at the box centre from
//   front  +Z (looks along -Z; screen right = +X)     back  -Z (screen right = -X)
//   left   -X (looks along +X; screen right = +Z)     right +X (screen right = -Z)
//   top    +Y (looks along -Y; screen right = +X, screen up = -Z)
//   persp  a three-quarter view from direction (4, 3, 4) / sqrt(41) (front, right, above).
// The five axis views are orthographic: the box's eight corners, projected, fill 90 % of the
// smaller fitting image dimension, centred. persp is a pinhole camera with tan(half field of view)
// = 0.4 across the smaller image dimension, placed so that the box's bounding sphere fills 90 % of
// it. The screen's up vector is world +Y (top: -Z) made orthogonal to the viewing direction.
//
// Rasterization. Vertices are projected in double precision and snapped to 1/256 pixel; coverage
// is decided in exact integer arithmetic at pixel centres (x + 0.5, y + 0.5) with the top-left fill
// rule: a pixel centre exactly on an edge belongs to the triangle when that edge is a top edge
// (horizontal, the triangle below it) or a left edge, so triangles sharing an edge never both
// draw, nor both miss, a pixel on it. Depth is a z-buffer (nearest wins; on a tie the earlier
// triangle in index order stays). Attributes are interpolated perspective-correctly. Triangles
// wound counter-clockwise as seen by the camera are front faces; back faces are drawn, not hidden,
// with their final colour multiplied by 0.5. A triangle with a NaN or infinite coordinate is
// skipped and counted; zero-area triangles draw nothing. Pictures are bit-identical on every
// platform: only IEEE-exact operations (+ - * / sqrt floor, no contraction into fused
// multiply-adds, no trigonometry) decide a pixel.
//
// Shading modes. Interpolated vectors are normalised (a zero vector is left as it is); a byte is
// floor(255 * c + 0.5) of c clamped to [0, 1]; fract(x) = x - floor(x).
//   normal, tangent, binormal  RGB = 0.5 + 0.5 * v of that vector.
//   uv        R = fract(u), G = fract(v), B = 0.
//   checker   cells of 1/8 in u and v: (floor(8u) + floor(8v)) even -> (0.9, 0.9, 0.9), odd ->
//             (0.25, 0.25, 0.25).
//   lit       a grey (0.8) surface under one key light that sits, in camera terms, left, above and
//             in front: L = normalize(-1 * right + 2 * up + 3 * towardsCamera); colour =
//             0.8 * (0.15 + 0.85 * max(0, N'.L)). N' is the surface normal bent by a procedural
//             tangent-space bump of pyramids, one per checker cell: with fu = fract(8u) - 0.5 and
//             fv = fract(8v) - 0.5, the tangent-space normal is (s(fu) * 0.5, 0, 1) where
//             |fu| >= |fv|, else (0, s(fv) * 0.5, 1), s(x) = 1 for x >= 0 else -1; N' =
//             normalize(n.x * T + n.y * B + n.z * N) with the interpolated, normalised tangent T,
//             binormal B and normal N. A broken tangent frame shows as a lighting seam.
// Background (no triangle): (40, 40, 48).

#include "kvt_frameCache.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class View { front, back, left, right, top, persp };
enum class Shade { lit, normal, tangent, binormal, uv, checker };

// Names as users type them; false for an unknown name.
bool parseView(const std::string& name, View& view);
bool parseShade(const std::string& name, Shade& shade);
const char* viewNames();  // "front|back|left|right|top|persp"
const char* shadeNames(); // "lit|normal|tangent|binormal|uv|checker"

// Largest width or height of a picture or sheet.
constexpr int kMaxPictureSide = 16384;

// Parses "WxH" (also used for --sheet COLSxROWS): both numbers 1..limit. False with a message.
bool parseSize(const std::string& text, int limit, int& width, int& height, std::string& error);

// An 8-bit RGB picture, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // 3 bytes per pixel

    void reset(int w, int h, const uint8_t rgb[3]); // may throw std::bad_alloc
    uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * 3];
    }
};

extern const uint8_t kBackground[3];

// Axis-aligned box of the finite positions seen so far.
struct Bounds {
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    bool empty = true;

    void add(const kvt_frameGeometry& geometry);
    void add(const Bounds& other);
};

// Positions are projected in double precision (so even the largest floats project without
// overflow); only exact IEEE operations are used.
struct Camera {
    int width = 0;
    int height = 0;
    bool perspective = false;
    double origin[3] = {0, 0, 0}; // box centre (orthographic) or eye (perspective)
    double right[3] = {1, 0, 0};
    double up[3] = {0, 1, 0};
    double forward[3] = {0, 0, -1};
    double scale = 1;    // pixels per unit (orthographic) or focal length in pixels (perspective)
    double distance = 1; // perspective: from the eye to the box centre (keeps depth keys near 1)
};

// A camera for pictures of width x height that shows all of bounds from the given view. An empty
// box (no finite position) gives a camera on the unit cube at the origin.
Camera frameCamera(const Bounds& bounds, View view, int width, int height);

struct RenderStats {
    size_t triangles = 0;  // triangles in the frame
    size_t nonFinite = 0;  // skipped: a NaN or infinite coordinate
    size_t badIndices = 0; // skipped: a vertex index out of range
    size_t backFaces = 0;  // drawn darker
};

// Draws the frame into image (resized to the camera's size and cleared to the background).
// Throws only std::bad_alloc (the caller's entry point catches it).
void renderFrame(const kvt_frameGeometry& geometry, const Camera& camera, Shade shade, Image& image,
                 RenderStats& stats);

// Writes image as a PNG file. False with a message naming the file.
bool writePng(const Image& image, const std::string& path, std::string& error);
