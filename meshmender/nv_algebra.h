#pragma once
#include <algorithm>
#include <cfloat>
#include <cmath>

// Small single-precision vector algebra for the mesh mender. Everything is inline so the hot
// loops of the mender see through it; every operation is plain IEEE single precision.

struct vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    vec3() = default;
    vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    vec3& operator+=(const vec3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

inline vec3 operator+(const vec3& a, const vec3& b) {
    return vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline vec3 operator-(const vec3& a, const vec3& b) {
    return vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline vec3 operator/(const vec3& a, float f) {
    return vec3(a.x / f, a.y / f, a.z / f);
}

inline float dot(const vec3& a, const vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline vec3 cross(const vec3& a, const vec3& b) {
    return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Lengths at or below this bound collapse to the zero vector.
constexpr float nv_zero_length = 0.00001f;

inline float nv_length(const vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Scales v to unit length; a vector of length nv_zero_length or less (or not a number)
// is multiplied by zero instead.
inline void normalize(vec3& v) {
    const float len = nv_length(v);
    const float scale = (len > nv_zero_length) ? 1.0f / len : 0.0f;
    v.x *= scale;
    v.y *= scale;
    v.z *= scale;
}

// A direction as a unit vector whatever the vector's scale: where normalize gives zero although
// every component is finite and one is not zero (too short for the threshold, or so long that
// its squared length overflows), the vector is first divided by its largest absolute component.
// Any other result of normalize is kept as it is.
inline void normalizeDirection(vec3& v) {
    const float len = nv_length(v);
    if (len > nv_zero_length && len <= FLT_MAX) {
        // What normalize does with this length.
        const float scale = 1.0f / len;
        v.x *= scale;
        v.y *= scale;
        v.z *= scale;
        return;
    }
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
        const float largest = std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
        if (largest > 0.0f) v = v / largest;
    }
    normalize(v);
}

struct vec4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    vec4() = default;
    vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // A point: w = 1.
    explicit vec4(const vec3& v) : x(v.x), y(v.y), z(v.z), w(1.0f) {}
};

// 4x4 matrix of 16 floats in column order: row r, column c is element 4*c + r.
struct mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    mat4() = default;
    explicit mat4(const float* columnOrder);

    float operator()(int row, int col) const { return m[4 * col + row]; }
};

inline vec4 operator*(const mat4& M, const vec4& v) {
    const float* m = M.m;
    return vec4(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
}
