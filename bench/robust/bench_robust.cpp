// Whole-frame conversion of pathological but valid files, at growing sizes: the cost must grow
// linearly with the file, so a bad file costs the artist seconds, never hours.
//   bench_robust [benchmark flags]
#include "nvio/nvobjreader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A fan of `corners` corners whose corners after the third all repeat one vertex: every triangle
// shares vertex 1 and has no area.
std::string fan(int64_t corners) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3";
    for (int64_t i = 3; i < corners; ++i)
        text += " 4";
    return text + "\n";
}

// One triangle per smoothing group, every group a new name.
std::string smoothingGroups(int64_t groups) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int64_t i = 0; i < groups; ++i)
        text += "s " + std::to_string(i * 7919 % 1000003) + "\nf 1 2 3\n";
    return text;
}

void readFile(benchmark::State& state, std::string (*make)(int64_t)) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "fraskel_bench_robust.obj").string();
    std::ofstream(path, std::ios::binary) << make(state.range(0));
    // The reader's dot per zero-length vector is not part of the figure.
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    for (auto _ : state) {
        uint32_t n = 0;
        std::vector<int32_t> indices;
        std::vector<float> positions, normals, tangents, binormals, texCoords;
        nvObjReader reader;
        if (!reader.read(path.c_str(), n, indices, positions, normals, tangents, binormals,
                         texCoords)) {
            state.SkipWithError(reader.getLastError().c_str());
            break;
        }
        benchmark::DoNotOptimize(positions.data());
    }
    (void)quiet;
    std::remove(path.c_str());
    state.SetComplexityN(state.range(0));
}

void BM_Fan(benchmark::State& state) {
    readFile(state, fan);
}
void BM_SmoothingGroups(benchmark::State& state) {
    readFile(state, smoothingGroups);
}

} // namespace

BENCHMARK(BM_Fan)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_SmoothingGroups)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();
