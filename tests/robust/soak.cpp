// Soak run of the plug-in inside the stand-in host: loads and unloads the modules many times, then
// plays a sequence for many evaluations with caching switched and the cache cleared at random
// (seeded) points, including frames whose files are missing. Reports memory at the start, after
// the load cycles and at the end; fails when data objects outlive the scene or, in a build without
// sanitizers, when the heap has grown. Leaks are caught by running it under LeakSanitizer or
// valgrind (scripts/soak.sh).
//   usage: robust_soak [--seed N] [--loads N] [--evaluations N]
#include <fraskelhost/Host.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_SANITIZED 1
#endif
#endif

namespace {

struct Memory {
    long rssKb = -1;  // resident set, from the kernel
    long heapKb = -1; // heap in use, from the allocator (not under sanitizers)
    unsigned liveData = 0;
};

Memory measure() {
    Memory m;
#if defined(__linux__)
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) m.rssKb = std::atol(line.c_str() + 6);
#endif
#if defined(__GLIBC__) && !defined(SOAK_SANITIZED) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    m.heapKb = static_cast<long>(mallinfo2().uordblks / 1024);
#endif
    m.liveData = fhost::liveDataObjects();
    return m;
}

void report(const char* when, const Memory& m) {
    std::fprintf(stderr, "soak: %-22s rss %8ld kB  heap in use %8ld kB  live data objects %u\n",
                 when, m.rssKb, m.heapKb, m.liveData);
}

unsigned gErrors = 0, gWarnings = 0;

void countMessages(fhost::MessageKind kind, const char*, void*) {
    if (kind == fhost::MessageKind::Error) ++gErrors;
    if (kind == fhost::MessageKind::Warning) ++gWarnings;
}

std::string modulePath(const char* name) {
    return std::string(FRASKEL_BIN_DIR) + "/" + name + fhost::moduleSuffix().asChar();
}

bool check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "soak: FAILED: %s\n", what);
    return ok;
}

MPlug plug(const char* nodeDotAttribute) {
    return fhost::findPlug(nodeDotAttribute);
}

// A node showing the example sequence on a mesh shape. Files 1..24 exist; the window reaches
// two frames further, whose files are missing.
bool buildScene() {
    MStatus st;
    fhost::createNode("kvtObjSequence", "seq", &st);
    if (!st) return false;
    fhost::createNode("mesh", "shape", &st);
    if (!st) return false;
    const std::string pattern = std::string(FRASKEL_EXAMPLES) + "/walk/walk_#.obj";
    return fhost::connect(plug("time1.outTime"), plug("seq.InTime")) &&
           fhost::connect(plug("seq.Mesh"), plug("shape.inMesh")) &&
           plug("seq.Filename").setValue(MString(pattern.c_str())) &&
           plug("seq.PaddingChar").setValue(MString("#")) &&
           plug("seq.LeadingZeros").setValue(true) && plug("seq.PaddingSize").setValue(4) &&
           plug("seq.StartFrame").setValue(1) && plug("seq.StopFrame").setValue(26) &&
           plug("seq.DisplayFrame").setValue(1) && plug("seq.EnableCaching").setValue(true);
}

// Evaluates the mesh the shape shows at a scene frame; false when no mesh arrives at all.
bool show(double frame) {
    fhost::setCurrentTime(MTime(frame, MTime::kFilm));
    MObject mesh;
    return static_cast<bool>(plug("shape.inMesh").getValue(mesh));
}

struct Options {
    unsigned seed = 1, loads = 100, evaluations = 1000;
};

bool parseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const unsigned value = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        if (!std::strcmp(argv[i], "--seed"))
            o.seed = value;
        else if (!std::strcmp(argv[i], "--loads"))
            o.loads = value;
        else if (!std::strcmp(argv[i], "--evaluations"))
            o.evaluations = value;
        else
            return false;
    }
    return true;
}

// Loads a module, builds the scene, shows two frames, empties the scene and unloads the module.
bool loadCycle(const char* module) {
    bool ok =
        check(static_cast<bool>(fhost::loadPlugin(modulePath(module).c_str())), "module loads");
    ok &= check(buildScene(), "scene builds");
    ok &= check(show(1) && show(2), "frames show");
    fhost::newScene();
    ok &= check(static_cast<bool>(fhost::unloadPlugin(module)), "module unloads");
    return ok;
}

struct PlayCounts {
    unsigned toggles = 0, clears = 0, missing = 0;
};

// Plays the scene at seeded random frames, switching caching and clearing the cache now and then.
bool playRandomly(unsigned seed, unsigned evaluations, PlayCounts& counts) {
    std::mt19937 random(seed);
    bool ok = true;
    bool caching = true;
    double frame = 1;
    for (unsigned i = 0; i < evaluations && ok; ++i) {
        const unsigned dice = random() % 100;
        if (dice < 8) {
            caching = !caching;
            ok &= check(static_cast<bool>(plug("seq.EnableCaching").setValue(caching)),
                        "caching switches");
            ++counts.toggles;
        } else if (dice < 12) {
            ok &= check(static_cast<bool>(plug("seq.ClearCacheIn").setValue(true)),
                        "clear requested");
            plug("seq.ClearCache").asBool();
            ++counts.clears;
        }
        // Mostly playing forward, sometimes a jump anywhere, now and then outside the window.
        frame = (random() % 5 == 0) ? double(random() % 30) : frame + 1;
        if (frame > 28) frame = 1;
        const bool exists = frame >= 1 && frame <= 24;
        counts.missing += frame >= 25 && frame <= 26;
        // Outside the files the node keeps or empties the mesh; that is for the tests to check.
        ok &= check(show(frame) || !exists, "mesh arrives");
    }
    return ok;
}

// The node's diagnostics (two number lines per mesh) are not the soak's business.
bool silenceStandardOutput() {
#if defined(_WIN32)
    return std::freopen("NUL", "w", stdout) != nullptr;
#else
    return std::freopen("/dev/null", "w", stdout) != nullptr;
#endif
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseArguments(argc, argv, o)) {
        std::fprintf(stderr, "usage: robust_soak [--seed N] [--loads N] [--evaluations N]\n");
        return 2;
    }
    if (!silenceStandardOutput()) return 2;
    fhost::setMessageSink(&countMessages, nullptr);
    MStringArray scripts;
    scripts.append(FRASKEL_BIN_DIR);
    fhost::setScriptPath(scripts);
    MTime::setUIUnit(MTime::kFilm);
    std::fprintf(stderr, "soak: seed %u, %u load cycles, %u evaluations\n", o.seed, o.loads,
                 o.evaluations);

    // One cycle first, so that the host's own one-time allocations are in the baseline.
    bool ok = loadCycle("Fraskel_M85");
    const Memory start = measure();
    report("start", start);

    const char* const modules[] = {"Fraskel_M85", "Fraskel_M8", "Fraskel_M7"};
    for (unsigned i = 0; i < o.loads && ok; ++i)
        ok &= loadCycle(modules[i % 3]);
    const Memory afterLoads = measure();
    report("after load cycles", afterLoads);

    ok &= check(static_cast<bool>(fhost::loadPlugin(modulePath("Fraskel_M85").c_str())),
                "module loads");
    ok &= check(buildScene(), "scene builds");
    PlayCounts counts;
    ok &= playRandomly(o.seed, o.evaluations, counts);
    fhost::newScene();
    ok &= check(static_cast<bool>(fhost::unloadPlugin("Fraskel_M85")), "module unloads");
    const Memory end = measure();
    report("end", end);
    std::fprintf(stderr,
                 "soak: %u caching switches, %u cache clears, %u evaluations of missing files, "
                 "%u errors and %u warnings shown\n",
                 counts.toggles, counts.clears, counts.missing, gErrors, gWarnings);

    ok &= check(end.liveData == 0, "no data object outlives the scene");
    if (start.heapKb >= 0) {
        // The stand-in host keeps no per-evaluation state; a few hundred kB allow for the
        // allocator's own bookkeeping.
        ok &= check(afterLoads.heapKb - start.heapKb < 512, "heap stable over the load cycles");
        ok &= check(end.heapKb - start.heapKb < 512, "heap stable over the evaluations");
    }
    std::fprintf(stderr, "soak: %s\n", ok ? "clean" : "FAILED");
    return ok ? 0 : 1;
}
