// Playback through the stand-in host: a generated sequence of 100 frames of ~50k triangles is
// played twice with the cache on. The first pass reads every file, the second is served by the
// cache. Also: what adding a frame to a frame list costs as the list grows.
#include "kvt_frameCache.h"

#include <fraskelhost/Host.h>
#include <maya/MFnMesh.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Frames are numbered 1 to kFrames, both in the file names and on the timeline.
constexpr int kFrames = 100;
constexpr int kCells = 160; // 160 x 160 quads: 51,200 triangles, 25,921 vertices

// Fixed notation with five decimals is written straight into the output string without a temporary
// string.
void appendFloat(std::string& out, float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
    out.append(buf, r.ptr);
}
void appendInt(std::string& out, int v) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// A waving UV-mapped sheet of quads; the wave moves with the frame.
void writeFrame(const fs::path& path, int frame) {
    // 4 MiB are reserved up front, so the string rarely has to grow while a frame is built.
    std::string text;
    text.reserve(4u << 20);
    // There are n = 161 points per side for 160 cells.
    const int n = kCells + 1;
    // The phase moves 0.2 per frame, so every file holds a different surface.
    const float phase = 0.2f * float(frame);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const float x = float(i) / kCells, y = float(j) / kCells;
            text += "v ";
            appendFloat(text, x);
            text += ' ';
            appendFloat(text, y);
            text += ' ';
            // The height is 0.05 * sin(6x + phase) * cos(6y).
            appendFloat(text, 0.05f * std::sin(6.0f * x + phase) * std::cos(6.0f * y));
            text += '\n';
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            text += "vt ";
            appendFloat(text, float(i) / kCells);
            text += ' ';
            appendFloat(text, float(j) / kCells);
            text += '\n';
        }
    }
    for (int j = 0; j < kCells; ++j) {
        for (int i = 0; i < kCells; ++i) {
            // OBJ indices start at 1, with a row stride of n. a is lower-left, b lower-right, c
            // upper-right (a + n + 1) and d upper-left (a + n), and each corner uses the same
            // index for v and vt.
            const int a = j * n + i + 1, b = a + 1, c = a + n + 1, d = a + n;
            text += 'f';
            for (int k : {a, b, c, d}) {
                text += ' ';
                appendInt(text, k);
                text += '/';
                appendInt(text, k);
            }
            text += '\n';
        }
    }
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    // A file that fails to open or is written short stops the process, rather than leaving a
    // partial frame to be benchmarked.
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
}

// This records whether sequenceDir ever ran, so cleanup does not write the sequence just to delete
// it.
bool gSequenceWritten = false;

// The directory is made and filled once, on first call, with wave_0001.obj to wave_0100.obj. Its
// name carries the process id, so runs at the same time use different directories.
const fs::path& sequenceDir() {
    static const fs::path dir = [] {
        gSequenceWritten = true;
        const fs::path d =
            fs::temp_directory_path() / ("fraskel_bench_playback_" + std::to_string(::getpid()));
        fs::create_directories(d);
        for (int f = 1; f <= kFrames; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "wave_%04d.obj", f);
            writeFrame(d / name, f);
        }
        return d;
    }();
    return dir;
}

void removeSequence() {
    // Without this check, calling sequenceDir below would write the whole sequence first.
    if (!gSequenceWritten) return;
    std::error_code ignored;
    fs::remove_all(sequenceDir(), ignored);
}

// The plug-in prints two number lines per mesh build; keep them off the report.
class QuietStdout {
public:
    // Pending output is flushed while fd 1 is still the real stdout. The real stdout is then saved
    // and fd 1 is pointed at /dev/null until the destructor.
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        close(devnull);
    }
    ~QuietStdout() {
        // Flushing before the restore sends output still buffered from the plug-in into /dev/null,
        // not onto the report.
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

bool loadPluginOnce() {
    // The plug-in is loaded at most once per process, and a failure is remembered too. Messages
    // from the host are discarded.
    static const bool loaded = [] {
        MStringArray path;
        path.append(FRASKEL_BIN_DIR);
        fhost::setScriptPath(path);
        fhost::setMessageSink([](fhost::MessageKind, const char*, void*) {}, nullptr);
        return bool(fhost::loadPlugin(FRASKEL_BIN_DIR "/Fraskel_M85" + fhost::moduleSuffix()));
    }();
    return loaded;
}

// Setting the time is not timed. Only the pull of the shape's input mesh is, which makes the node
// produce that frame. The polygon count is stored in triangles.
double playFrame(const MPlug& shapeIn, int frame, int& triangles) {
    using Clock = std::chrono::steady_clock;
    fhost::setCurrentTime(MTime(double(frame), MTime::kFilm));
    const auto t0 = Clock::now();
    MObject mesh;
    shapeIn.getValue(mesh);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    MFnMesh fn(mesh);
    triangles = fn.numPolygons();
    return ms;
}

void BM_Playback(benchmark::State& state) {
    if (!loadPluginOnce()) {
        state.SkipWithError("cannot load Fraskel_M85");
        return;
    }
    // With the padding settings below, four '#' characters match frame names such as
    // wave_0001.obj.
    const std::string pattern = (sequenceDir() / "wave_####.obj").string();
    double readMs = 0, hitMs = 0, earlyHitMs = 0, lateHitMs = 0;
    int triangles = 0;
    for (auto _ : state) {
        // A fresh scene gives a node with an empty cache. The benchmark runs one iteration only.
        fhost::newScene();
        // With film units, MTime(frame, kFilm) in playFrame falls on frame numbers 1 to 100.
        MTime::setUIUnit(MTime::kFilm);
        fhost::createNode("kvtObjSequence", "seq");
        fhost::createNode("mesh", "shape");
        fhost::connect(fhost::findPlug("time1.outTime"), fhost::findPlug("seq.InTime"));
        fhost::connect(fhost::findPlug("seq.Mesh"), fhost::findPlug("shape.inMesh"));
        fhost::findPlug("seq.Filename").setValue(MString(pattern.c_str()));
        fhost::findPlug("seq.PaddingChar").setValue(MString("#"));
        fhost::findPlug("seq.LeadingZeros").setValue(true);
        fhost::findPlug("seq.PaddingSize").setValue(4);
        fhost::findPlug("seq.StartFrame").setValue(1);
        fhost::findPlug("seq.StopFrame").setValue(kFrames);
        fhost::findPlug("seq.DisplayFrame").setValue(1);
        fhost::findPlug("seq.EnableCaching").setValue(true);
        const MPlug shapeIn = fhost::findPlug("shape.inMesh");

        QuietStdout quiet;
        double total = 0;
        readMs = hitMs = earlyHitMs = lateHitMs = 0;
        // In the first pass the cache is still empty, so every frame is read from its file.
        for (int f = 1; f <= kFrames; ++f)
            readMs += playFrame(shapeIn, f, triangles);
        for (int f = 1; f <= kFrames; ++f) {
            const double ms = playFrame(shapeIn, f, triangles);
            hitMs += ms;
            // Two ten-frame windows are kept: frames 2 to 11 (leaving out frame 1) and frames 91
            // to 100.
            if (f >= 2 && f <= 11) earlyHitMs += ms;
            if (f > kFrames - 10) lateHitMs += ms;
        }
        total = readMs + hitMs;
        // Manual time is the sum of the timed pulls in seconds, so scene setup and time changes
        // are left out.
        state.SetIterationTime(total / 1000.0);
    }
    // The new scene releases the node and everything it cached.
    fhost::newScene();
    state.counters["triangles"] = triangles;
    state.counters["read_ms_per_frame"] = readMs / kFrames;
    state.counters["hit_ms_per_frame"] = hitMs / kFrames;
    // Each window holds ten frames, hence the division by 10.
    state.counters["hit_ms_frames_2_11"] = earlyHitMs / 10;
    state.counters["hit_ms_frames_91_100"] = lateHitMs / 10;
}
BENCHMARK(BM_Playback)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the node does when it adds a frame: copy the current frame list into a new cache object
// and append one frame. With shared frames this depends on the number of frames cached, not on
// their bytes (here every frame is a 50k-triangle mesh).
void BM_CacheAddFrame(benchmark::State& state) {
    // One geometry of full frame size is built once and shared by every cache entry.
    kvt_frameGeometry g;
    const size_t vertices = size_t(kCells + 1) * (kCells + 1);
    g.vertexCount = uint32_t(vertices);
    g.indices.assign(size_t(kCells) * kCells * 6, 0);
    g.positions.assign(vertices * 3, 0.5f);
    // Normals, binormals and tangents are copies of the positions, so they have the same size.
    g.normals = g.binormals = g.tangents = g.positions;
    g.texCoords.assign(vertices * 2, 0.25f);
    // Every data set added below refers to this one shared geometry.
    const kvt_frameGeometryRef shared = std::make_shared<const kvt_frameGeometry>(std::move(g));

    kvt_frameCache current;
    const int cached = int(state.range(0));
    // The cache is filled with frames 1 to cached before timing.
    for (int f = 1; f <= cached; ++f)
        current.add(kvt_cacheDataSet(shared, f));
    for (auto _ : state) {
        // The timed work is copying the current list and appending frame cached + 1, as the node
        // does when it adds a frame.
        kvt_frameCache next(current);
        next.add(kvt_cacheDataSet(shared, cached + 1));
        benchmark::DoNotOptimize(next);
    }
    // This is what the cached frames would take if stored whole: 14 floats per vertex (positions,
    // normals, binormals, tangents and two texture coordinates) plus 4 bytes per index. That is
    // about 2.07 MB per frame.
    state.counters["cached_MB"] =
        double(cached) * (vertices * (3 * 4 + 2) * sizeof(float) + kCells * kCells * 6 * 4) / 1e6;
}
BENCHMARK(BM_CacheAddFrame)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The sequence is removed only after every benchmark has finished.
    removeSequence();
    return 0;
}
