// Pictures against conversions: converting a frame (the reader, as the node does) and drawing it
// at 1024 x 1024 in each shading mode, on the same file; and the drawing pass of a whole range on
// 1 and 2 worker threads.
//
//   bench_render [benchmark flags] FILE.obj [PATTERN]
//
// bench/render/run_bench.sh generates a 1M-triangle torus and passes it with the shipped example.

#include "tools/render/render.h"
#include "tools/render/render_sequence.h"
#include "tools/sequence/convert_frames.h"
#include "tools/sequence/sequence.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kSide = 1024;

void BM_Convert(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        ConvertedFrame frame;
        if (!convertFile(file, frame)) {
            state.SkipWithError(frame.error.c_str());
            return;
        }
        state.counters["triangles"] = double(frame.geometry.indices.size() / 3);
        benchmark::DoNotOptimize(frame.geometry.positions.data());
    }
}

void BM_Render(benchmark::State& state, const kvt_frameGeometry* geometry, Shade shade, View view) {
    Bounds box;
    box.add(*geometry);
    const Camera camera = frameCamera(box, view, kSide, kSide);
    Image image;
    for (auto _ : state) {
        RenderStats stats;
        renderFrame(*geometry, camera, shade, image, stats);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["triangles"] = double(geometry->indices.size() / 3);
}

// The drawing pass of a range (frames kept in memory from the converting pass), 256 x 256 tiles.
void BM_DrawRange(benchmark::State& state, const Sequence* sequence) {
    SequenceRender render(*sequence);
    ConvertOptions options;
    options.progress = false;
    for (auto _ : state) {
        state.PauseTiming();
        render.convert(options);
        const Camera camera = frameCamera(render.bounds(), View::persp, 256, 256);
        state.ResumeTiming();
        render.draw(camera, Shade::lit, static_cast<unsigned>(state.range(0)),
                    [](size_t, Image& picture) {
                        benchmark::DoNotOptimize(picture.pixels.data());
                        return true;
                    });
    }
    state.counters["frames"] = double(sequence->frames.size());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_render [benchmark flags] FILE.obj [PATTERN]\n");
        return 2;
    }
    const std::string file = argv[1];
    static ConvertedFrame frame;
    if (!convertFile(file, frame)) {
        std::fprintf(stderr, "%s\n", frame.error.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("convert", BM_Convert, file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const struct {
        const char* name;
        Shade shade;
        View view;
    } modes[] = {{"render_1024/lit/persp", Shade::lit, View::persp},
                 {"render_1024/normal/persp", Shade::normal, View::persp},
                 {"render_1024/checker/front", Shade::checker, View::front}};
    for (const auto& m : modes)
        benchmark::RegisterBenchmark(m.name, BM_Render, &frame.geometry, m.shade, m.view)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    static Sequence sequence;
    if (argc == 3) {
        std::string error;
        if (!resolveSequence(argv[2], SequenceOptions(), sequence, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark("draw_range_256/jobs", BM_DrawRange, &sequence)
            ->Arg(1)
            ->Arg(2)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
