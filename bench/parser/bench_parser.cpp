// Load throughput of nvObjIO on generated OBJ files, next to a reference loader on the same files.
// Peak heap during a load is reported against what the parser still holds afterwards, so the
// transient overhead (read buffer and bookkeeping) shows directly.

#include "nvio/nvobjio.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

#include <tiny_obj_loader.h>

namespace {
// g_live is the number of bytes currently held through the replaced operators, counted by usable
// size. g_peak is the highest g_live seen since it was last reset.
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

// A request of zero bytes becomes 1, so each call returns a distinct pointer. Counting
// malloc_usable_size makes the amount added match what untrack later subtracts for the same
// pointer.
void* track(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    size_t live = g_live += malloc_usable_size(p);
    size_t peak = g_peak.load();
    // The peak is raised to live unless another thread has already raised it past live. A failed
    // exchange reloads peak and tries again.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void untrack(void* p) {
    // A null pointer is ignored, as delete on null does nothing.
    if (!p) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}
} // namespace

// Replacing the global operators routes every C++ heap allocation in the program through the
// counters. That covers both loaders and the benchmark library itself.
void* operator new(size_t n) {
    return track(n);
}
void* operator new[](size_t n) {
    return track(n);
}
void operator delete(void* p) noexcept {
    untrack(p);
}
void operator delete[](void* p) noexcept {
    untrack(p);
}
// The sized forms ignore the size, because untrack takes the size from the allocator.
void operator delete(void* p, size_t) noexcept {
    untrack(p);
}
void operator delete[](void* p, size_t) noexcept {
    untrack(p);
}

namespace {

// A generated file's path, its size in bytes and the triangle count written to it.
struct Generated {
    std::string path;
    size_t bytes = 0;
    uint64_t triangles = 0;
};

// A wavy grid with positions, texture coordinates and normals; cells alternate between one quad
// and two triangles, so every cell makes two triangles.
const Generated& generated(int64_t targetTriangles, bool create = true) {
    // There are two slots, chosen by whether the target is above 500000. The 100000 and 1000000
    // files are each written once and shared by both loaders.
    static Generated cache[2];
    Generated& g = cache[targetTriangles > 500000 ? 1 : 0];
    // With create false, the slot is returned as it is. main uses this for cleanup, where an
    // unused slot has an empty path.
    if (!g.path.empty() || !create) return g;
    // n is the smallest size with 2n^2 at or above the target: 100000 gives n = 224 and 1000000
    // gives n = 708.
    int n = 1;
    while (2LL * n * n < targetTriangles)
        ++n;
    const char* tmp = std::getenv("TMPDIR");
    g.path = std::string(tmp ? tmp : "/tmp") + "/bench_parser_" + std::to_string(targetTriangles) +
             ".obj";
    std::FILE* f = std::fopen(g.path.c_str(), "wb");
    if (!f) std::abort();
    std::fprintf(f, "# generated grid %dx%d\no grid\ns 1\n", n, n);
    // There are (n + 1)^2 positions, texture coordinates and normals each, in the same order, so
    // one index serves all three in a face corner.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            std::fprintf(f, "v %.6f %.6f %.6f\n", i * 0.01, j * 0.01,
                         0.1 * ((i * 7 + j * 13) % 17) / 17.0);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            std::fprintf(f, "vt %.6f %.6f\n", double(i) / n, double(j) / n);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            std::fprintf(f, "vn %.6f %.6f %.6f\n", 0.1 * ((i % 5) - 2), 0.1 * ((j % 3) - 1), 0.98);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // OBJ indices start at 1, hence the +1. With a row stride of n + 1, a is lower-left, b
            // lower-right, c upper-right and d upper-left.
            int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            // Even cells are written as one quad a b c d, and odd cells as the triangles a b c and
            // a c d.
            if ((i + j) % 2 == 0)
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c,
                             c, d, d, d);
            else
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a,
                             a, a, b, b, b, c, c, c, a, a, a, c, c, c, d, d, d);
        }
    // The position after the last write is the file size, which feeds bytes per second.
    g.bytes = size_t(std::ftell(f));
    std::fclose(f);
    // This counts each quad as two triangles, matching the odd cells' pair.
    g.triangles = 2ULL * n * n;
    return g;
}

// Bytes and triangles are both scaled by the iteration count, and tris/s is reported as a rate
// over the measured time.
void report(benchmark::State& state, const Generated& g) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g.bytes));
    state.counters["tris/s"] = benchmark::Counter(double(state.iterations()) * double(g.triangles),
                                                  benchmark::Counter::kIsRate);
    state.counters["file_MB"] = double(g.bytes) / 1e6;
}

void BM_nvObjIO_load(benchmark::State& state) {
    const Generated& g = generated(state.range(0));
    size_t peakOver = 0, held = 0;
    for (auto _ : state) {
        // The previous iteration's parser is already destroyed, so base is what the process holds
        // without it. Resetting g_peak to base makes the peak cover this load only.
        size_t base = g_live.load();
        g_peak = base;
        nvObjIO io;
        if (!io.load(g.path.c_str())) {
            state.SkipWithError(io.getLastError().c_str());
            return;
        }
        // held is measured while io is still alive, so it is what the parser keeps. peakOver is
        // the peak above that. For example, with base 10, peak 50 and live 30 after the load, held
        // is 20 and peakOver is 20.
        held = g_live.load() - base;
        peakOver = g_peak.load() - base - held;
        benchmark::DoNotOptimize(io.getNumTriangles());
    }
    report(state, g);
    state.counters["held_MB"] = double(held) / 1e6;
    state.counters["peak_over_held_MB"] = double(peakOver) / 1e6;
}

// The same file is loaded by the reference loader, with bytes and triangle rates but no memory
// counters.
void BM_tinyobj_LoadObj(benchmark::State& state) {
    const Generated& g = generated(state.range(0));
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, g.path.c_str())) {
            state.SkipWithError(err.c_str());
            return;
        }
        benchmark::DoNotOptimize(shapes.data());
    }
    report(state, g);
}
// Registration order sets the run order: the reference loader runs first at each size, then
// nvObjIO.
BENCHMARK(BM_tinyobj_LoadObj)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_nvObjIO_load)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One polygon on one line: range(0) corners, absolute (" 1") or, with range(1), relative (" -1")
// indices, which the counting pass cannot count in one sweep. Time grows with the line's length,
// not its square.
std::vector<std::string> g_longFaceFiles;

// Each call of this function writes its file again and records the path for removal at exit.
void BM_nvObjIO_longFace(benchmark::State& state) {
    const int64_t corners = state.range(0);
    const bool relative = state.range(1) != 0;
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/bench_parser_face_" +
                             std::to_string(corners) + (relative ? "_rel" : "_abs") + ".obj";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    // Three vertices come first. Every corner then names vertex 1 absolutely or, relatively, the
    // latest vertex (-1, which is vertex 3).
    std::fputs("v 0 0 0\nv 1 0 0\nv 0 1 0\nf", f);
    for (int64_t i = 0; i < corners; ++i)
        std::fputs(relative ? " -1" : " 1", f);
    std::fputs("\n", f);
    // The size is 24 bytes of vertex lines, plus "f", plus 2 bytes per absolute corner or 3 per
    // relative one, plus the newline. For example, 600000 absolute corners give 1,200,026 bytes.
    const size_t bytes = size_t(std::ftell(f));
    std::fclose(f);
    g_longFaceFiles.push_back(path);
    for (auto _ : state) {
        nvObjIO io;
        if (!io.load(path.c_str())) {
            state.SkipWithError(io.getLastError().c_str());
            return;
        }
        benchmark::DoNotOptimize(io.getNumTriangles());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["corners/s"] = benchmark::Counter(double(state.iterations()) * double(corners),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_nvObjIO_longFace)
    ->Args({600000, 0})
    ->Args({4000000, 0})
    ->Args({400000, 1})
    ->Args({4000000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

// A custom main lets the generated files be removed after all benchmarks have run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // create is false so cleanup never writes a file. A slot that was never used has an empty
    // path, and removing it simply fails.
    for (int64_t size : {100000, 1000000})
        std::remove(generated(size, false).path.c_str());
    for (const std::string& path : g_longFaceFiles)
        std::remove(path.c_str());
    return 0;
}
