// Feeds arbitrary attribute lists and parameters to NVMeshMender::Mend. Beyond memory safety it
// checks what callers rely on after a successful call: every float stream holds one value
// per output vertex and every index refers to one.
#include "meshmender/NVMeshMender.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Att = NVMeshMender::VertexAttribute;

const char* const kNames[] = {"position", "indices",  "normal", "tex0",
                              "tangent",  "binormal", "",       "extra"};

// Mostly small, exactly representable values so that seams, coincident points and
// degenerate texture mappings happen often; sometimes raw bits (NaN, infinities, denormals).
float nextFloat(FuzzedDataProvider& in) {
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    // Two hundred twenty-four of every 256 mode values land here. For example, mode 40 gives
    // 40%32-8 = 0, so 0.0f. In general the values run from -1.0 to 2.875 in steps of 0.125.
    if (mode < 224) return static_cast<float>(static_cast<int>(mode % 32) - 8) / 8.0f;
    // The bits are copied with memcpy, which reinterprets them without breaking aliasing rules.
    const uint32_t bits = in.ConsumeIntegral<uint32_t>();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

Att nextAttribute(FuzzedDataProvider& in, int vertexCount) {
    Att a;
    a.name = kNames[in.ConsumeIntegralInRange<int>(0, 7)];
    const uint8_t shape = in.ConsumeIntegral<uint8_t>();
    if (a.name == "indices") {
        // One shape in four gives any count from 0 to 64, which may leave a partial triangle; the
        // other shapes give whole triangles of 3 to 60 indices.
        const int count = shape % 4 == 0 ? in.ConsumeIntegralInRange<int>(0, 64)
                                         : 3 * in.ConsumeIntegralInRange<int>(1, 20);
        // The range -1..vertexCount reaches one index below and one index past the valid vertex
        // range.
        for (int i = 0; i < count && in.remaining_bytes() > 0; ++i)
            a.intVector.push_back(in.ConsumeIntegralInRange<int>(-1, vertexCount));
    } else {
        // One shape in eight gets a length from 0 to 40; the others get three floats per vertex.
        const int count = shape % 8 == 0 ? in.ConsumeIntegralInRange<int>(0, 40) : 3 * vertexCount;
        // Once the input runs out, ConsumeIntegral returns 0, so each value becomes -1.0f and the
        // stream still reaches its full length.
        for (int i = 0; i < count; ++i)
            a.floatVector.push_back(nextFloat(in));
    }
    return a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const float creaseAngle = nextFloat(in) * 2.0f;
    const int skipFrameSplits = in.ConsumeIntegralInRange<int>(0, 1);
    const int textureWrapMode = in.ConsumeIntegralInRange<int>(1, 2);
    const int faceNormalWeighting = in.ConsumeIntegralInRange<int>(4, 5);
    float matrix[16];
    const bool useMatrix = in.ConsumeBool();
    for (float& m : matrix)
        m = useMatrix ? nextFloat(in) : 0.0f;
    const int vertexCount = in.ConsumeIntegralInRange<int>(1, 16);

    std::vector<Att> inputs, outputs;
    // Three inputs in four take this structured path.
    if (in.ConsumeIntegralInRange<int>(0, 3) != 0) {
        // The reader's shape of call, so most inputs reach the later stages.
        const char* const wanted[] = {"position", "indices", "normal",
                                      "tex0",     "tangent", "binormal"};
        for (const char* name : wanted) {
            outputs.emplace_back();
            outputs.back().name = name;
        }
        const int extras = in.ConsumeIntegralInRange<int>(0, 3);
        for (int k = 0; k < 4; ++k) {
            // Position (k 0) and indices (k 1) are always kept. Normal is kept when bit 0 of
            // extras is set, and tex0 when bit 1 is set. For example, extras 2 keeps position,
            // indices and tex0.
            if (k >= 2 && !(extras & (k - 1))) continue;
            Att a;
            a.name = wanted[k];
            if (k == 1) {
                // Indices stay within 0..vertexCount-1, so this path's triangles are always valid.
                const int triangles = in.ConsumeIntegralInRange<int>(1, 24);
                for (int i = 0; i < 3 * triangles; ++i)
                    a.intVector.push_back(in.ConsumeIntegralInRange<int>(0, vertexCount - 1));
            } else {
                for (int i = 0; i < 3 * vertexCount; ++i)
                    a.floatVector.push_back(nextFloat(in));
            }
            inputs.push_back(std::move(a));
        }
    } else {
        // On this path the counts and names are arbitrary, so duplicate, empty or missing
        // attributes can all occur.
        inputs.resize(in.ConsumeIntegralInRange<size_t>(0, 6));
        outputs.resize(in.ConsumeIntegralInRange<size_t>(0, 10));
        for (Att& a : outputs)
            a.name = kNames[in.ConsumeIntegralInRange<int>(0, 7)];
        for (Att& a : inputs)
            a = nextAttribute(in, vertexCount);
    }

    NVMeshMender mender;
    const bool ok = mender.Mend(inputs, outputs, creaseAngle, useMatrix ? matrix : nullptr,
                                skipFrameSplits, textureWrapMode, faceNormalWeighting);
    if (!ok) {
        // A failed Mend must record exactly one error.
        if (mender.errors.size() != 1) std::abort();
        return 0;
    }
    // floats takes the length of the last "position" output, or 0 when there is none.
    size_t floats = 0;
    for (const Att& a : outputs)
        if (a.name == "position") floats = a.floatVector.size();
    for (const Att& a : outputs) {
        if (a.name == "indices") {
            for (int i : a.intVector)
                if (i < 0 || static_cast<size_t>(i) * 3 >= floats) std::abort();
        } else if (a.floatVector.size() != floats) {
            std::abort();
        }
    }
    return 0;
}
