// Mend with the reader's parameters on generated tori: UV-mapped with normals, and positions
// only (normals computed, texture coordinates generated).
#include "meshmender/NVMeshMender.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using Att = NVMeshMender::VertexAttribute;

// A closed torus of n x n quads (2 n^2 triangles), texture tiled every 100 quads, with a seam
// where the rings close.
std::vector<Att> torus(int n, bool withNormalsAndUVs) {
    // Position and indices always come first, so in[1] is the index list; normal and tex0 are
    // appended only when asked for.
    std::vector<Att> in(2);
    in[0].name = "position";
    in[1].name = "indices";
    Att nor, tex;
    nor.name = "normal";
    tex.name = "tex0";
    const float pi2 = 6.2831853f;
    // There is one vertex per (i, j), three floats each, and six indices (two triangles) per quad.
    in[0].floatVector.reserve(3 * static_cast<size_t>(n) * n);
    in[1].intVector.reserve(6 * static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // a goes around the large ring and b around the tube. The position uses radius 2 for
            // the ring and 1 for the tube, and the normal is the same direction without the
            // offset.
            const float a = pi2 * i / n, b = pi2 * j / n;
            const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
            in[0].floatVector.insert(in[0].floatVector.end(), {(2 + cb) * ca, (2 + cb) * sa, sb});
            nor.floatVector.insert(nor.floatVector.end(), {cb * ca, cb * sa, sb});
            // Texture coordinates step 0.01 per quad, so the texture repeats every 100 quads.
            // Across the wrapped row and column they jump back to 0.
            tex.floatVector.insert(tex.floatVector.end(), {0.01f * static_cast<float>(i),
                                                           0.01f * static_cast<float>(j), 0});
            // The modulo wraps the last row and column back to index 0, which closes the torus.
            // For example, with n = 4, i = 3 and j = 3, the quad is 15, 3, 0 and 12.
            const int v0 = i * n + j, v1 = ((i + 1) % n) * n + j;
            const int v2 = ((i + 1) % n) * n + (j + 1) % n, v3 = i * n + (j + 1) % n;
            in[1].intVector.insert(in[1].intVector.end(), {v0, v1, v2, v0, v2, v3});
        }
    if (withNormalsAndUVs) {
        in.push_back(std::move(nor));
        in.push_back(std::move(tex));
    }
    return in;
}

// range(0) is the grid side n, and range(1) chooses whether normals and UVs are supplied (nonzero)
// or left to the mender.
void BM_Mend(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool uvMapped = state.range(1) != 0;
    const std::vector<Att> in = torus(n, uvMapped);
    const size_t triangles = in[1].intVector.size() / 3;
    size_t outVertices = 0;
    for (auto _ : state) {
        // The output attributes are requested by name, and a fresh output list and mender are made
        // each iteration, so their setup is timed too.
        std::vector<Att> out(6);
        const char* names[6] = {"position", "indices", "normal", "tex0", "tangent", "binormal"};
        for (int i = 0; i < 6; ++i)
            out[i].name = names[i];
        NVMeshMender mender;
        const bool ok =
            mender.Mend(in, out, 1.0471976f, nullptr, NVMeshMender::kSplitFrames,
                        NVMeshMender::kRepairWraps, NVMeshMender::kCornerSineFaceNormals);
        if (!ok) state.SkipWithError("Mend failed");
        // This comes from the position output and can exceed n * n when vertices are split.
        outVertices = out[0].floatVector.size() / 3;
        benchmark::DoNotOptimize(out.data());
    }
    // One item is one input triangle.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * triangles));
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["in_vertices"] = static_cast<double>(n) * n;
    state.counters["out_vertices"] = static_cast<double>(outVertices);
}

// 224^2 * 2 = 100,352 triangles; 708^2 * 2 = 1,002,528 triangles.
BENCHMARK(BM_Mend)
    ->ArgNames({"n", "uv"})
    ->Args({224, 1})
    ->Args({708, 1})
    ->Args({224, 0})
    ->Args({708, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
