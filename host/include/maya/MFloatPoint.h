/*
 * Declares a single-precision point with a homogeneous w, and exact equality on all four parts.
 */
#pragma once
#include <maya/MTypes.h>

class MFloatPoint {
public:
    /* The default is the origin with w 1. */
    MFloatPoint() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    MFloatPoint(float xx, float yy, float zz = 0.0f, float ww = 1.0f) : x(xx), y(yy), z(zz), w(ww) {}
    /* Floats are compared exactly: (0,0,0,1) differs from (0,0,0,2), and a point with a NaN part
       never equals anything. */
    bool operator==(const MFloatPoint& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    float x, y, z, w;
};
