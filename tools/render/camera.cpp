// Views, shading names, sizes as users type them, bounding boxes and the camera framed on one.
#include "tools/render/render.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Both tables list names in the order of the View and Shade enumerators, because findName turns a
// name's index straight into the enumerator; reordering one side alone changes what a name means.
const char* const kViewNames[] = {"front", "back", "left", "right", "top", "persp"};
const char* const kShadeNames[] = {"lit", "normal", "tangent", "binormal", "uv", "checker"};

constexpr double kFill = 0.9;                // share of the picture the framed box takes
constexpr double kTanHalfFov = 0.4;          // perspective: across the smaller picture dimension
const double kPerspDirection[3] = {4, 3, 4}; // towards the eye, normalised below

// Linear, case-sensitive search; out is left untouched when no name matches.
template <typename T, size_t N>
bool findName(const char* const (&names)[N], const std::string& name, T& out) {
    for (size_t i = 0; i < N; ++i) {
        if (name == names[i]) {
            out = static_cast<T>(i);
            return true;
        }
    }
    return false;
}

// Allowing at most nine digits keeps the value below 10^9, so the accumulator cannot overflow
// before the limit check. Signs, spaces and an empty run fail, leading zeros pass ("007" gives 7),
// and 0 fails the range check.
bool parsePositive(const char* text, const char* end, int limit, int& out) {
    if (text == end || end - text > 9) return false;
    long value = 0;
    for (const char* c = text; c != end; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
    }
    if (value < 1 || value > limit) return false;
    out = static_cast<int>(value);
    return true;
}

void cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// There is no zero check here. Callers pass only a table direction, or forward crossed with
// worldUp, and these two are never parallel in any table row.
void normalize(double* v) {
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= len;
}

// The direction the camera looks along and the world direction that should appear up.
void viewAxes(View view, double* forward, double* worldUp) {
    // Each row is forward and then worldUp, in enumerator order. worldUp need be neither unit
    // length nor orthogonal, because frameCamera uses it only through a cross product that is
    // normalised afterwards.
    const double axes[6][6] = {
        {0, 0, -1, 0, 1, 0},                                                      // front
        {0, 0, 1, 0, 1, 0},                                                       // back
        {1, 0, 0, 0, 1, 0},                                                       // left
        {-1, 0, 0, 0, 1, 0},                                                      // right
        {0, -1, 0, 0, 0, -1},                                                     // top
        {-kPerspDirection[0], -kPerspDirection[1], -kPerspDirection[2], 0, 1, 0}, // persp
    };
    const double* a = axes[static_cast<int>(view)];
    for (int i = 0; i < 3; ++i) {
        forward[i] = a[i];
        worldUp[i] = a[3 + i];
    }
    normalize(forward);
}

} // namespace

bool parseView(const std::string& name, View& view) {
    return findName(kViewNames, name, view);
}
bool parseShade(const std::string& name, Shade& shade) {
    return findName(kShadeNames, name, shade);
}
const char* viewNames() {
    return "front|back|left|right|top|persp";
}
const char* shadeNames() {
    return "lit|normal|tangent|binormal|uv|checker";
}

// Splits at the first lowercase 'x', so "640x480" gives 640 and 480. "640X480", "x480" and "6x4x2"
// fail, the last because its second half holds a non-digit.
bool parseSize(const std::string& text, int limit, int& width, int& height, std::string& error) {
    const char* s = text.c_str();
    const char* x = std::strchr(s, 'x');
    if (!x || !parsePositive(s, x, limit, width) ||
        !parsePositive(x + 1, s + text.size(), limit, height)) {
        error = "'" + text + "' is not WIDTHxHEIGHT with whole numbers from 1 to " +
                std::to_string(limit);
        return false;
    }
    return true;
}

// Coordinates are read in threes, so a trailing partial vertex is ignored. A vertex with any NaN
// or infinite coordinate is skipped whole, and the first finite one sets min and max outright.
void Bounds::add(const kvt_frameGeometry& geometry) {
    const size_t count = geometry.positions.size() / 3;
    for (size_t v = 0; v < count; ++v) {
        const float* p = &geometry.positions[v * 3];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        for (int i = 0; i < 3; ++i) {
            if (empty || p[i] < min[i]) min[i] = p[i];
            if (empty || p[i] > max[i]) max[i] = p[i];
        }
        empty = false;
    }
}

void Bounds::add(const Bounds& other) {
    if (other.empty) return;
    for (int i = 0; i < 3; ++i) {
        min[i] = empty ? other.min[i] : std::fmin(min[i], other.min[i]);
        max[i] = empty ? other.max[i] : std::fmax(max[i], other.max[i]);
    }
    empty = false;
}

Camera frameCamera(const Bounds& box, View view, int width, int height) {
    Camera cam;
    cam.width = width;
    cam.height = height;
    double centre[3], half[3];
    for (int i = 0; i < 3; ++i) {
        centre[i] = box.empty ? 0.0 : (box.min[i] + box.max[i]) * 0.5;
        half[i] = box.empty ? 0.5 : (box.max[i] - box.min[i]) * 0.5;
    }
    double forward[3], worldUp[3], right[3], up[3];
    viewAxes(view, forward, worldUp);
    cross(forward, worldUp, right);
    normalize(right);
    // right and forward are orthogonal unit vectors, so up is already unit length.
    cross(right, forward, up);

    const double halfW = width * 0.5, halfH = height * 0.5;
    if (view == View::persp) {
        double radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
        // A box collapsed to a point gives radius 0, and NaN also fails this test; using 1 keeps
        // the distance positive.
        if (!(radius > 0)) radius = 1;
        // The eye sits at r / (0.9 sin θ), with sin θ = t / sqrt(1 + t²) written without
        // trigonometry. For r = 1 this gives sqrt(1.16) / 0.36 ≈ 2.99.
        const double distance =
            radius * std::sqrt(1 + kTanHalfFov * kTanHalfFov) / (kTanHalfFov * kFill);
        cam.perspective = true;
        for (int i = 0; i < 3; ++i)
            cam.origin[i] = centre[i] - forward[i] * distance;
        // A point at 0.4 off axis per unit depth lands on the edge of the smaller dimension:
        // 640x480 gives 240 / 0.4 = 600.
        cam.scale = std::fmin(halfW, halfH) / kTanHalfFov;
        cam.distance = distance;
    } else {
        // the box's projected half-extents across and up the screen
        double extentX = 0, extentY = 0;
        for (int i = 0; i < 3; ++i) {
            extentX += std::fabs(half[i] * right[i]);
            extentY += std::fabs(half[i] * up[i]);
        }
        // The scale is the smaller of the two fits, and an axis along which the box is flat is
        // ignored. Half-extents (1, 2, 0.5) seen from the front at 640x480 give 288 and 108, so
        // 108.
        double scale = 0;
        if (extentX > 0) scale = kFill * halfW / extentX;
        if (extentY > 0 && (scale == 0 || kFill * halfH / extentY < scale))
            scale = kFill * halfH / extentY;
        if (scale == 0) scale = kFill * std::fmin(halfW, halfH);
        for (int i = 0; i < 3; ++i)
            cam.origin[i] = centre[i];
        cam.scale = scale;
    }
    for (int i = 0; i < 3; ++i) {
        cam.right[i] = right[i];
        cam.up[i] = up[i];
        cam.forward[i] = forward[i];
    }
    return cam;
}
