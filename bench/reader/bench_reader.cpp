// Whole-frame conversion (parse -> preprocess -> mend -> finish) against a reference parse of
// the same file.
//
//   bench_reader [benchmark flags] FILE.obj...   time both on each file, stage times as counters
//   bench_reader --once FILE.obj                  one read; prints its stage times (ms), the whole
//                                                 read's time and the final geometry's bytes
//   bench_reader --once-reference FILE.obj        one reference parse; prints its time (ms)
//
// The --once forms do one thing per process, so a script can take whole-process figures (peak
// resident memory) and medians over several processes; bench/reader/run_bench.sh does.

#include "nvio/nvobjreader.h"

#include <benchmark/benchmark.h>

#include <tiny_obj_loader.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The buffers the reader fills for one frame, with the vertex count beside them.
struct Frame {
    uint32_t numVertices = 0;
    std::vector<int32_t> indices;
    std::vector<float> positions, normals, tangents, binormals, texCoords;

    // Every element is 4 bytes (int32 or float); numVertices is not counted.
    uint64_t bytes() const {
        return 4ull * (indices.size() + positions.size() + normals.size() + tangents.size() +
                       binormals.size() + texCoords.size());
    }
};

// The reader keeps the stage times and the last error of this read, which the callers query
// afterwards.
bool readFrame(const std::string& file, Frame& f, nvObjReader& reader) {
    return reader.read(file.c_str(), f.numVertices, f.indices, f.positions, f.normals, f.tangents,
                       f.binormals, f.texCoords);
}

// Stage seconds are summed over iterations and turned into mean milliseconds at the end. The byte
// and vertex figures come from the last iteration.
void BM_Read(benchmark::State& state, const std::string& file) {
    double parse = 0, preprocess = 0, mend = 0, finish = 0;
    uint64_t bytes = 0, vertices = 0;
    for (auto _ : state) {
        // A new Frame and reader each iteration means buffer allocation is inside the timing.
        Frame f;
        nvObjReader reader;
        if (!readFrame(file, f, reader)) {
            state.SkipWithError(reader.getLastError().c_str());
            return;
        }
        const nvObjReaderStats& s = reader.getStats();
        parse += s.parseSeconds;
        preprocess += s.preprocessSeconds;
        mend += s.mendSeconds;
        finish += s.finishSeconds;
        bytes = f.bytes();
        vertices = f.numVertices;
        benchmark::DoNotOptimize(f.positions.data());
    }
    // The counters below are means per iteration.
    const double n = static_cast<double>(state.iterations());
    state.counters["parse_ms"] = parse * 1000 / n;
    state.counters["preprocess_ms"] = preprocess * 1000 / n;
    state.counters["mend_ms"] = mend * 1000 / n;
    state.counters["finish_ms"] = finish * 1000 / n;
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["geometry_MB"] = static_cast<double>(bytes) / 1e6;
}

// With triangulation on, every three indices make one triangle. Vertex colors are not read.
bool referenceParse(const std::string& file, size_t& numIndices) {
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(file, config)) return false;
    numIndices = 0;
    // The total is summed over all shapes, so a file with several objects counts every one of
    // them.
    for (const auto& shape : reader.GetShapes())
        numIndices += shape.mesh.indices.size();
    return true;
}

void BM_ReferenceParse(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        size_t numIndices = 0;
        if (!referenceParse(file, numIndices)) {
            state.SkipWithError("reference parser failed");
            return;
        }
        benchmark::DoNotOptimize(numIndices);
    }
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::string baseName(const std::string& path) {
    // The result is the part after the last '/', or the whole path if there is none. Benchmark
    // names then show just the file name.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    // The --once forms are checked before benchmark::Initialize, and only as exactly one flag plus
    // one file.
    if (argc == 3 && !std::strcmp(argv[1], "--once")) {
        Frame f;
        nvObjReader reader;
        // This setting is made only in the single-read path; BM_Read keeps the reader's default.
        reader.setZeroLengthMarks(false);
        // read_ms covers the whole read call, including anything outside the four stage times.
        const auto start = std::chrono::steady_clock::now();
        if (!readFrame(argv[2], f, reader)) {
            std::fprintf(stderr, "%s\n", reader.getLastError().c_str());
            return 1;
        }
        const double readMs = msSince(start);
        const nvObjReaderStats& s = reader.getStats();
        std::printf("parse_ms %.3f preprocess_ms %.3f mend_ms %.3f finish_ms %.3f read_ms %.3f "
                    "vertices %u triangles %zu geometry_bytes %llu\n",
                    s.parseSeconds * 1000, s.preprocessSeconds * 1000, s.mendSeconds * 1000,
                    s.finishSeconds * 1000, readMs, f.numVertices, f.indices.size() / 3,
                    static_cast<unsigned long long>(f.bytes()));
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[1], "--once-reference")) {
        size_t numIndices = 0;
        const auto start = std::chrono::steady_clock::now();
        if (!referenceParse(argv[2], numIndices)) return 1;
        std::printf("parse_ms %.3f triangles %zu\n", msSince(start), numIndices / 3);
        return 0;
    }
    // Initialize takes the benchmark flags out of argv, so what is left after argv[0] are file
    // paths. Fewer than two entries means no file was given.
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_reader [benchmark flags] FILE.obj...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string file = argv[i];
        const std::string name = baseName(file);
        // For each file the reference parse is registered before the read, both on wall-clock
        // time.
        benchmark::RegisterBenchmark(("reference_parse/" + name).c_str(), BM_ReferenceParse, file)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("read/" + name).c_str(), BM_Read, file)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
