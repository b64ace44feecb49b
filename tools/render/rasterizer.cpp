// The rasterizer: vertices projected once, coverage decided exactly on a 1/256-pixel grid with the
// top-left fill rule (the half-space method with integer edge functions), a z-buffer, perspective-
// correct interpolation and the shading modes described in render.h.
#include "tools/render/render.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One pixel is 256 sub-pixel units, and pixel centres sit at 256k + 128.
constexpr int kSubPixelBits = 8;
constexpr int64_t kSubPixel = int64_t(1) << kSubPixelBits;
// Vertices further than this many pixels off the picture are not drawn: it keeps every edge
// function product within 64 bits (coordinates below 2^28 sub-pixels).
constexpr double kGuardPixels = double(1 << 19);
constexpr double kBackFaceFactor = 0.5;

// ordered so that the worst state of a triangle's vertices is the largest
enum : uint8_t { kUsable, kBeyondView, kNonFinite };

// state holds the worst reason the vertex cannot be drawn; x, y, key and invW mean something only
// while it is kUsable.
struct Projected {
    int64_t x = 0, y = 0; // snapped screen position, sub-pixels, y down
    float key = 0;        // depth key: larger is nearer, about 1 in size near the framed box
    double invW = 1;      // 1 / view depth (perspective), 1 (orthographic)
    uint8_t state = kUsable;
};

// Interpolated per-vertex values, one flat array: normal, tangent, binormal, then u, v.
enum { kNormal = 0, kTangent = 3, kBinormal = 6, kUv = 9, kAttributeCount = 11 };
using Attributes = double[kAttributeCount];

struct Edge {
    int64_t stepX, stepY; // change of the edge function per pixel right / down
    int64_t bias;         // 0 on top and left edges, -1 elsewhere (centres on the edge excluded)
};

double dot3(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool finite3(const float* p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

void projectVertices(const kvt_frameGeometry& g, size_t count, const Camera& cam,
                     std::vector<Projected>& out) {
    const double halfW = cam.width * 0.5, halfH = cam.height * 0.5;
    out.resize(count);
    for (size_t v = 0; v < count; ++v) {
        Projected& p = out[v];
        const float* pos = &g.positions[v * 3];
        if (!finite3(pos)) {
            p.state = kNonFinite;
            continue;
        }
        const double d[3] = {pos[0] - cam.origin[0], pos[1] - cam.origin[1],
                             pos[2] - cam.origin[2]};
        const double xv = dot3(d, cam.right), yv = dot3(d, cam.up), zv = dot3(d, cam.forward);
        double sx, sy;
        if (cam.perspective) {
            // A vertex at or behind the eye's plane, or one with NaN depth, cannot be projected
            // through the pinhole.
            if (!(zv > 0)) {
                p.state = kBeyondView;
                continue;
            }
            p.invW = 1.0 / zv;
            // The key is distance / depth, so the box centre's depth gets 1 and nearer points get
            // more. The key is affine in screen space, so plain screen weights interpolate it.
            p.key = static_cast<float>(cam.distance * p.invW);
            sx = xv * cam.scale * p.invW;
            sy = yv * cam.scale * p.invW;
        } else {
            p.key = static_cast<float>(-zv * cam.scale);
            sx = xv * cam.scale;
            sy = yv * cam.scale;
        }
        const double x = halfW + sx, y = halfH - sy;
        // The negated comparisons also send NaN screen positions to kBeyondView.
        if (!(std::fabs(x) < kGuardPixels) || !(std::fabs(y) < kGuardPixels) ||
            !std::isfinite(p.key)) {
            p.state = kBeyondView;
            continue;
        }
        // Rounds to the nearest sub-pixel, with halves going up: x = 10.3 px gives floor(2636.8 +
        // 0.5) = 2637.
        p.x = static_cast<int64_t>(std::floor(x * kSubPixel + 0.5));
        p.y = static_cast<int64_t>(std::floor(y * kSubPixel + 0.5));
    }
}

// If an array is too short for vertex v, that vertex gets zeros. normalize then leaves the zero
// vector as it is, so the normal, tangent and binormal shades show byte 128 grey.
void loadVector(const std::vector<float>& a, size_t v, int n, double* out) {
    const bool present = a.size() >= (v + 1) * n;
    for (int i = 0; i < n; ++i)
        out[i] = present ? double(a[v * n + i]) : 0.0;
}

void loadAttributes(const kvt_frameGeometry& g, size_t v, Attributes& a) {
    loadVector(g.normals, v, 3, a + kNormal);
    loadVector(g.tangents, v, 3, a + kTangent);
    loadVector(g.binormals, v, 3, a + kBinormal);
    loadVector(g.texCoords, v, 2, a + kUv);
}

void normalize(double* v) {
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

double fract(double x) {
    return x - std::floor(x);
}

// NaN fails c > 0 and becomes 0; c = 0.5 gives floor(128.0) = 128.
uint8_t toByte(double c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return static_cast<uint8_t>(std::floor(255.0 * c + 0.5));
}

// The tangent-space normal of the pyramid bump pattern (one pyramid per 1/8 UV cell).
void bumpNormal(const double* uv, double* n) {
    // uv (0.1, 0.02) gives fu = 0.3 and fv = -0.34, so fv has the larger size and the normal is
    // (0, -0.5, 1).
    const double fu = fract(8 * uv[0]) - 0.5, fv = fract(8 * uv[1]) - 0.5;
    if (std::fabs(fu) >= std::fabs(fv)) {
        n[0] = fu >= 0 ? 0.5 : -0.5;
        n[1] = 0;
    } else {
        n[0] = 0;
        n[1] = fv >= 0 ? 0.5 : -0.5;
    }
    n[2] = 1;
}

// Normalises the chosen vectors inside a in place, so a must be the per-pixel copy, not the
// per-vertex values.
void shadePixel(Shade shade, Attributes& a, const double* light, bool back, uint8_t* rgb) {
    double c[3] = {0, 0, 0};
    switch (shade) {
    case Shade::normal:
    case Shade::tangent:
    case Shade::binormal: {
        double* v = a + (shade == Shade::normal    ? kNormal
                         : shade == Shade::tangent ? kTangent
                                                   : kBinormal);
        normalize(v);
        for (int i = 0; i < 3; ++i)
            c[i] = 0.5 + 0.5 * v[i];
        break;
    }
    case Shade::uv:
        c[0] = fract(a[kUv]);
        c[1] = fract(a[kUv + 1]);
        break;
    case Shade::checker: {
        const double cell = std::floor(8 * a[kUv]) + std::floor(8 * a[kUv + 1]);
        // Even cell sums have fract 0. Negative sums work too: -1 * 0.5 = -0.5 has fract 0.5, so
        // it counts as odd.
        const double value = fract(cell * 0.5) == 0 ? 0.9 : 0.25;
        c[0] = c[1] = c[2] = value;
        break;
    }
    case Shade::lit: {
        double* normal = a + kNormal;
        double* tangent = a + kTangent;
        double* binormal = a + kBinormal;
        normalize(normal);
        normalize(tangent);
        normalize(binormal);
        double bump[3], n[3];
        bumpNormal(a + kUv, bump);
        for (int i = 0; i < 3; ++i)
            n[i] = bump[0] * tangent[i] + bump[1] * binormal[i] + bump[2] * normal[i];
        normalize(n);
        const double ndl = n[0] * light[0] + n[1] * light[1] + n[2] * light[2];
        c[0] = c[1] = c[2] = 0.8 * (0.15 + 0.85 * std::max(0.0, ndl));
        break;
    }
    }
    for (int i = 0; i < 3; ++i)
        rgb[i] = toByte(back ? c[i] * kBackFaceFactor : c[i]);
}

// Floor division for a positive divisor. C++ truncates towards zero, so -3 / 256 is 0, while
// floorDiv(-3, 256) is -1.
int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Every triangle reaching drawTriangle is ordered so that edge values are positive inside. An edge
// with dy < 0, or a horizontal edge with dx > 0, counts as top-left. Every other edge gets bias
// -1, so a centre exactly on it (value 0) is rejected.
Edge makeEdge(const Projected& a, const Projected& b) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    return {-dy * kSubPixel, dx * kSubPixel, topLeft ? 0 : -1};
}

// This is twice the signed area of (a, b, p) in squared sub-pixels, computed in exact integers.
int64_t edgeAt(const Projected& a, const Projected& b, int64_t px, int64_t py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

struct Target {
    Image& image;
    std::vector<float>& depth;
    Shade shade;
    const double* light;
};

void drawTriangle(const kvt_frameGeometry& g, const Projected* p[3], const size_t idx[3], bool back,
                  Target& t) {
    // pixels whose centres lie in the triangle's box
    const int64_t half = kSubPixel / 2;
    const int64_t minX = std::min({p[0]->x, p[1]->x, p[2]->x});
    const int64_t maxX = std::max({p[0]->x, p[1]->x, p[2]->x});
    const int64_t minY = std::min({p[0]->y, p[1]->y, p[2]->y});
    const int64_t maxY = std::max({p[0]->y, p[1]->y, p[2]->y});
    // Picks the first column whose centre 256x + 128 is not left of minX, a ceiling done by
    // negated floor division. minX = 2637 (10.3 px) gives x0 = 10, whose centre is at 10.5 px.
    const int64_t x0 = std::max<int64_t>(0, -floorDiv(half - minX, kSubPixel));
    const int64_t x1 = std::min<int64_t>(t.image.width - 1, floorDiv(maxX - half, kSubPixel));
    const int64_t y0 = std::max<int64_t>(0, -floorDiv(half - minY, kSubPixel));
    const int64_t y1 = std::min<int64_t>(t.image.height - 1, floorDiv(maxY - half, kSubPixel));
    // A triangle that lies between pixel centres, or wholly off the picture, covers nothing.
    if (x0 > x1 || y0 > y1) return;

    // edge i is opposite vertex i, so its value is vertex i's barycentric weight times the area
    const Edge e[3] = {makeEdge(*p[1], *p[2]), makeEdge(*p[2], *p[0]), makeEdge(*p[0], *p[1])};
    // These are the edge values at the first pixel centre. Later pixels step them by exact integer
    // increments, so no error builds up across rows.
    const int64_t cx = x0 * kSubPixel + half, cy = y0 * kSubPixel + half;
    int64_t row[3] = {edgeAt(*p[1], *p[2], cx, cy), edgeAt(*p[2], *p[0], cx, cy),
                      edgeAt(*p[0], *p[1], cx, cy)};
    // The three edge values always sum to the doubled area, which the caller's reordering makes
    // positive, so the weights b are non-negative inside.
    const double invArea = 1.0 / double(row[0] + row[1] + row[2]);

    Attributes va[3];
    for (int i = 0; i < 3; ++i)
        loadAttributes(g, idx[i], va[i]);

    for (int64_t y = y0; y <= y1; ++y) {
        int64_t w[3] = {row[0], row[1], row[2]};
        for (int64_t x = x0; x <= x1; ++x) {
            if (w[0] + e[0].bias >= 0 && w[1] + e[1].bias >= 0 && w[2] + e[2].bias >= 0) {
                double b[3], pw[3];
                for (int i = 0; i < 3; ++i)
                    b[i] = double(w[i]) * invArea;
                const float key = float(b[0] * p[0]->key + b[1] * p[1]->key + b[2] * p[2]->key);
                float& z = t.depth[size_t(y) * t.image.width + size_t(x)];
                // The test is strictly greater, so on equal keys the earlier triangle stays. The
                // -infinity start lets any finite key win.
                if (key > z) {
                    z = key;
                    // Perspective-correct weights: each screen weight is scaled by 1/depth and
                    // then renormalised. Orthographic invW is 1, so there they equal b.
                    for (int i = 0; i < 3; ++i)
                        pw[i] = b[i] * p[i]->invW;
                    const double s = pw[0] + pw[1] + pw[2];
                    for (int i = 0; i < 3; ++i)
                        pw[i] /= s;
                    Attributes a;
                    for (int k = 0; k < kAttributeCount; ++k)
                        a[k] = pw[0] * va[0][k] + pw[1] * va[1][k] + pw[2] * va[2][k];
                    shadePixel(t.shade, a, t.light, back, t.image.at(int(x), int(y)));
                }
            }
            for (int i = 0; i < 3; ++i)
                w[i] += e[i].stepX;
        }
        for (int i = 0; i < 3; ++i)
            row[i] += e[i].stepY;
    }
}

// The light mixes left, up and towards-camera (forward points away from the eye), giving (-1, 2,
// 3) / sqrt(14) in camera terms. It is computed once per frame.
void keyLight(const Camera& cam, double* light) {
    for (int i = 0; i < 3; ++i)
        light[i] = -1.0 * cam.right[i] + 2.0 * cam.up[i] - 3.0 * cam.forward[i];
    normalize(light);
}

} // namespace

// It sits outside the unnamed namespace, so it has external linkage and matches the extern
// declaration in render.h.
const uint8_t kBackground[3] = {40, 40, 48};

void Image::reset(int w, int h, const uint8_t rgb[3]) {
    width = w;
    height = h;
    pixels.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = rgb[0];
        pixels[i + 1] = rgb[1];
        pixels[i + 2] = rgb[2];
    }
}

void renderFrame(const kvt_frameGeometry& g, const Camera& cam, Shade shade, Image& image,
                 RenderStats& stats) {
    image.reset(cam.width, cam.height, kBackground);
    std::vector<float> depth(static_cast<size_t>(cam.width) * cam.height,
                             -std::numeric_limits<float>::infinity());
    const size_t vertexCount = g.positions.size() / 3;
    std::vector<Projected> projected;
    projectVertices(g, vertexCount, cam, projected);
    double light[3];
    keyLight(cam, light);
    Target target{image, depth, shade, light};

    stats = RenderStats{};
    // A trailing partial triple of indices is left out of the count and never drawn.
    stats.triangles = g.indices.size() / 3;
    for (size_t t = 0; t < stats.triangles; ++t) {
        size_t idx[3];
        const Projected* p[3];
        bool valid = true;
        uint8_t state = kUsable;
        for (int i = 0; i < 3; ++i) {
            const int32_t k = g.indices[t * 3 + i];
            // The first index that is negative, or past the last whole vertex, rejects the
            // triangle, and it is counted once.
            valid = valid && k >= 0 && size_t(k) < vertexCount;
            if (!valid) break;
            idx[i] = size_t(k);
            p[i] = &projected[idx[i]];
            state = std::max(state, p[i]->state);
        }
        if (!valid) {
            ++stats.badIndices;
            continue;
        }
        // Only non-finite triangles are counted; triangles beyond the view are skipped silently.
        if (state == kNonFinite) ++stats.nonFinite;
        if (state != kUsable) continue;
        // This area uses the snapped positions, so a triangle that snaps to a line or a point
        // draws nothing and is not counted.
        const int64_t area = edgeAt(*p[0], *p[1], p[2]->x, p[2]->y);
        if (area == 0) continue;
        // on a y-down screen a negative area is counter-clockwise as seen: a front face
        const bool back = area > 0;
        // Swapping front faces gives drawTriangle a positive area every time. idx is swapped with
        // p so that attributes stay with their vertices.
        if (!back) {
            std::swap(p[1], p[2]);
            std::swap(idx[1], idx[2]);
        }
        stats.backFaces += back;
        drawTriangle(g, p, idx, back, target);
    }
}
