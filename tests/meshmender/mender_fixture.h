// What the mender suites share: attribute lists built from literals, the reader's way of
// calling the mender, and a flat quad.
#pragma once

#include "meshmender/NVMeshMender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace mendertest {

using Att = NVMeshMender::VertexAttribute;
using AttList = std::vector<Att>;

// Every helper below passes this as the third argument of Mend; the mesh and scale tests pass
// their own values instead.
const float kCrease = 1.0471976f; // 60 degrees, as the reader passes it

// Only floatVector is filled and intVector stays empty, which is how the tests build every
// position, normal and texture stream.
inline Att floats(const char* name, std::vector<float> values) {
    Att a;
    a.name = name;
    a.floatVector = std::move(values);
    return a;
}

// The name is always "indices", so each list gets at most one index entry unless a test adds
// another by hand.
inline Att ints(std::vector<int> values) {
    Att a;
    a.name = "indices";
    a.intVector = std::move(values);
    return a;
}

// Each entry has a name and two empty vectors; the tests use this to say which outputs they want
// from Mend.
inline AttList named(std::initializer_list<const char*> names) {
    AttList list;
    for (const char* n : names)
        list.push_back(floats(n, {}));
    return list;
}

// Keep this order: tests read results by position, with out[1] as indices, out[2] as normal,
// out[4] as tangent and out[5] as binormal.
inline AttList readerOutputs() {
    return named({"position", "indices", "normal", "tex0", "tangent", "binormal"});
}

// The search runs from the back, so the last entry with a duplicate name wins. A missing name
// records a non-fatal failure and returns an empty static entry, so the test goes on.
inline const Att& entry(const AttList& list, const char* name) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].name == name) return list[i];
    static const Att none;
    ADD_FAILURE() << "no entry " << name;
    return none;
}

struct V3 {
    float x, y, z;
};

// vector::at throws std::out_of_range for a vertex past the end of the stream, or for any vertex
// of an empty one.
inline V3 at(const Att& a, int v) {
    return {a.floatVector.at(3 * v), a.floatVector.at(3 * v + 1), a.floatVector.at(3 * v + 2)};
}

// actual is evaluated once into a_, and each component is compared with an absolute tolerance of
// 1e-6.
#define EXPECT_V3_NEAR(actual, ex, ey, ez)                                                         \
    do {                                                                                           \
        const V3 a_ = (actual);                                                                    \
        EXPECT_NEAR(a_.x, (ex), 1e-6f);                                                            \
        EXPECT_NEAR(a_.y, (ey), 1e-6f);                                                            \
        EXPECT_NEAR(a_.z, (ez), 1e-6f);                                                            \
    } while (0)

// For example, 12 position floats give 4 vertices.
inline size_t vertexCount(const AttList& out) {
    return entry(out, "position").floatVector.size() / 3;
}

// This means no texture matrix, frame splits on (0), wrap mode 2 and weighting 4.
inline bool mendAsReader(NVMeshMender& m, const AttList& in, AttList& out) {
    return m.Mend(in, out, kCrease, nullptr, 0, 2, 4);
}

// Unit quad in z = 0, counter-clockwise from +z, texture coordinates = (x, y) * scale.
inline AttList flatQuad(float uvScale = 0.4f) {
    // The two triangles are (0, 1, 2) and (0, 2, 3), and every r coordinate is 0.
    return {floats("position", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}), ints({0, 1, 2, 0, 2, 3}),
            floats("tex0", {0, 0, 0, uvScale, 0, 0, uvScale, uvScale, 0, 0, uvScale, 0})};
}

} // namespace mendertest
