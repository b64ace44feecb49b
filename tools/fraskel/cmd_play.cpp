// fraskel play: loads the plug-in module into the stand-in host and plays an OBJ sequence
// through a kvtObjSequence node, one line per scene frame.

#include "commands.h"

#include "executable_dir.h"
#include "kvt_frameNaming.h"

#include <fraskelhost/Host.h>
#include <maya/MFnMesh.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#define fraskel_dup _dup
#define fraskel_dup2 _dup2
#define fraskel_isatty _isatty
#define fraskel_close _close
#else
#include <unistd.h>
#define fraskel_dup dup
#define fraskel_dup2 dup2
#define fraskel_isatty isatty
#define fraskel_close close
#endif

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: fraskel play PATTERN [options]\n"
    "\n"
    "Plays the OBJ sequence PATTERN (e.g. walk_####.obj) through a kvtObjSequence node in the\n"
    "stand-in host: one line per scene frame (file, vertices, triangles, time, cache hit or\n"
    "miss), then a summary. Exit status 1 when any frame failed.\n"
    "\n"
    "options:\n"
    "  --char C        placeholder character of the pattern (default #)\n"
    "  --padding N     zero-pad frame numbers to N digits (default: the length of a run of\n"
    "                  two or more placeholders in the pattern, else no padding)\n"
    "  --start S       first file number (default: lowest found on disk)\n"
    "  --stop E        last file number (default: highest found on disk)\n"
    "  --display D     scene frame at which file S shows (default: S)\n"
    "  --cache         turn the node's frame cache on\n"
    "  --loops N       play the window N times (default 1)\n"
    "  --module PATH   plug-in module (default: Fraskel_M85 next to this program, or the\n"
    "                  module matching --api)\n"
    "  --api V         host API version 7.0, 8.0 or 8.5 (default 8.5)\n";

bool parseInt(const char* text, int32_t& value) {
    const char* end = text + std::strlen(text);
    const auto res = std::from_chars(text, end, value);
    return res.ec == std::errc() && res.ptr == end && res.ptr != text;
}

struct Options {
    std::string pattern;
    char placeholder = '#';
    int32_t padding = -1; // -1: from the pattern
    bool hasStart = false, hasStop = false, hasDisplay = false;
    int32_t start = 0, stop = 0, display = 0;
    bool cache = false;
    int32_t loops = 1;
    std::string module;
    int api = 850;
};

// Returns 0 when parsed, else the exit status (help: 0 through `done`).
int parseOptions(int argc, char** argv, Options& o, bool& done) {
    done = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fraskel play: %s needs a value\n", arg.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto intValue = [&](int32_t& out, int32_t lowest) {
            const char* text = nullptr;
            if (!value(text)) return false;
            if (!parseInt(text, out) || out < lowest) {
                std::fprintf(stderr, "fraskel play: %s: '%s' is not a whole number%s\n",
                             arg.c_str(), text, lowest > INT32_MIN ? " in range" : "");
                return false;
            }
            return true;
        };
        const char* text = nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            done = true;
            return 0;
        } else if (arg == "--char") {
            if (!value(text)) return 2;
            if (std::strlen(text) != 1) {
                std::fprintf(stderr, "fraskel play: --char takes one character, got '%s'\n", text);
                return 2;
            }
            o.placeholder = text[0];
        } else if (arg == "--padding") {
            if (!intValue(o.padding, 0)) return 2;
        } else if (arg == "--start") {
            if (!intValue(o.start, INT32_MIN)) return 2;
            o.hasStart = true;
        } else if (arg == "--stop") {
            if (!intValue(o.stop, INT32_MIN)) return 2;
            o.hasStop = true;
        } else if (arg == "--display") {
            if (!intValue(o.display, INT32_MIN)) return 2;
            o.hasDisplay = true;
        } else if (arg == "--cache") {
            o.cache = true;
        } else if (arg == "--loops") {
            if (!intValue(o.loops, 1)) return 2;
        } else if (arg == "--module") {
            if (!value(text)) return 2;
            o.module = text;
        } else if (arg == "--api") {
            if (!value(text)) return 2;
            const std::string v = text;
            if (v == "8.5" || v == "850")
                o.api = 850;
            else if (v == "8.0" || v == "8" || v == "800")
                o.api = 800;
            else if (v == "7.0" || v == "7" || v == "700")
                o.api = 700;
            else {
                std::fprintf(stderr, "fraskel play: --api takes 7.0, 8.0 or 8.5, got '%s'\n", text);
                return 2;
            }
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "fraskel play: unknown option '%s'\n\n%s", arg.c_str(), kUsage);
            return 2;
        } else if (o.pattern.empty()) {
            o.pattern = arg;
        } else {
            std::fprintf(stderr, "fraskel play: one pattern only ('%s' is extra)\n", arg.c_str());
            return 2;
        }
    }
    if (o.pattern.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}

// Length of the longest run of two or more placeholders, or 0.
int32_t impliedPadding(const std::string& pattern, char placeholder) {
    int32_t longest = 0, run = 0;
    for (char c : pattern) {
        run = (c == placeholder) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest >= 2 ? longest : 0;
}

std::string frameFileName(const Options& o, int32_t frame) {
    return kvt::substituteFrame(o.pattern.data(), o.pattern.size(), o.placeholder,
                                kvt::frameText(frame, o.padding > 0, o.padding));
}

// Frame numbers whose files exist, by the node's own naming rules, lowest first.
std::vector<int32_t> framesOnDisk(const Options& o) {
    std::vector<int32_t> frames;
    const fs::path pattern(o.pattern);
    const std::string leaf = pattern.filename().string();
    const size_t first = leaf.find(o.placeholder);
    if (first == std::string::npos) {
        // No placeholder in the file name: every frame names this one file.
        std::error_code ec;
        if (fs::is_regular_file(pattern, ec)) frames.push_back(0);
        return frames;
    }
    if (pattern.parent_path().string().find(o.placeholder) != std::string::npos) return frames;
    const fs::path dir = pattern.has_parent_path() ? pattern.parent_path() : fs::path(".");
    const std::string prefix = leaf.substr(0, first);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        size_t digits = prefix.size();
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
            ++digits;
        // Try every digit prefix: the text after the frame number may start with digits too.
        for (size_t end = prefix.size() + 1; end <= digits; ++end) {
            int32_t frame = 0;
            const auto res = std::from_chars(name.data() + prefix.size(), name.data() + end, frame);
            if (res.ec != std::errc() || res.ptr != name.data() + end) break;
            if (kvt::substituteFrame(leaf.data(), leaf.size(), o.placeholder,
                                     kvt::frameText(frame, o.padding > 0, o.padding)) == name) {
                frames.push_back(frame);
                break;
            }
        }
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

// Host lines that belong to the frame being evaluated.
struct FrameMessages {
    int errors = 0;
    int warnings = 0;
};

void hostMessage(fhost::MessageKind kind, const char* text, void* user) {
    auto* messages = static_cast<FrameMessages*>(user);
    switch (kind) {
    case fhost::MessageKind::Error:
        ++messages->errors;
        std::fprintf(stderr, "// Error: %s\n", text);
        break;
    case fhost::MessageKind::Warning:
        ++messages->warnings;
        std::fprintf(stderr, "// Warning: %s\n", text);
        break;
    case fhost::MessageKind::Info:
        std::fprintf(stderr, "// %s\n", text);
        break;
    case fhost::MessageKind::Output:
        std::fputs(text, stdout);
        break;
    }
}

// Catches what the plug-in and the host write while a frame evaluates, so that it does not break
// up the frame table: the number lines of each mesh build are dropped, everything else goes on to
// standard error, in the order it was written, after the frame.
class OutputCapture {
public:
    OutputCapture() : file_(std::tmpfile()) {}
    ~OutputCapture() {
        end();
        if (file_) std::fclose(file_);
    }
    void begin() {
        if (!file_) return;
        std::fflush(stdout);
        std::fflush(stderr);
        std::fseek(file_, 0, SEEK_END);
        start_ = std::ftell(file_);
        for (int fd = 1; fd <= 2; ++fd) {
            saved_[fd - 1] = fraskel_dup(fd);
            if (saved_[fd - 1] >= 0 && fraskel_dup2(fileno(file_), fd) < 0) {
                fraskel_close(saved_[fd - 1]);
                saved_[fd - 1] = -1;
            }
        }
    }
    void end() {
        std::fflush(stdout);
        std::fflush(stderr);
        bool captured = false;
        for (int fd = 1; fd <= 2; ++fd) {
            if (saved_[fd - 1] < 0) continue;
            fraskel_dup2(saved_[fd - 1], fd);
            fraskel_close(saved_[fd - 1]);
            saved_[fd - 1] = -1;
            captured = true;
        }
        if (captured) forward();
    }

private:
    void forward() {
        if (start_ < 0 || std::fseek(file_, start_, SEEK_SET) != 0) return;
        char line[4096];
        bool lineOpen = false;
        while (std::fgets(line, sizeof line, file_)) {
            const size_t n = std::strlen(line);
            const char* rest = line;
            // The reader marks each zero-length vector with a dot and no line end.
            if (!lineOpen) {
                size_t dots = 0;
                while (line[dots] == '.')
                    ++dots;
                if (dots > 0 && line[dots] != '\0' && line[dots] != '\n') {
                    std::fwrite(line, 1, dots, stderr);
                    std::fputc('\n', stderr);
                    rest = line + dots;
                }
                size_t digits = 0;
                while (rest[digits] >= '0' && rest[digits] <= '9')
                    ++digits;
                if (digits > 0 && (rest[digits] == '\n' || rest[digits] == '\0')) {
                    lineOpen = rest[digits] == '\0';
                    continue;
                }
            }
            std::fputs(rest, stderr);
            lineOpen = n > 0 && line[n - 1] != '\n';
        }
        if (lineOpen) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    std::FILE* file_;
    long start_ = -1;
    int saved_[2] = {-1, -1};
};

class ProgressBar {
public:
    ProgressBar(long total) : total_(total), shown_(total >= 100 && fraskel_isatty(2)) {}
    void clear() {
        if (shown_) std::fputs("\r\033[K", stderr);
    }
    void draw(long done) {
        if (!shown_) return;
        const int width = 40;
        const int filled = int(width * done / total_);
        std::fprintf(stderr, "\r[%.*s%*s] %ld/%ld", filled,
                     "########################################", width - filled, "", done, total_);
        std::fflush(stderr);
    }

private:
    long total_;
    bool shown_;
};

MStatus setAttribute(const char* attribute, const MString& value) {
    return fhost::findPlug(MString("seq.") + attribute).setValue(value);
}
MStatus setAttribute(const char* attribute, int value) {
    return fhost::findPlug(MString("seq.") + attribute).setValue(value);
}
MStatus setAttribute(const char* attribute, bool value) {
    return fhost::findPlug(MString("seq.") + attribute).setValue(value);
}

} // namespace

int cmdPlay(int argc, char** argv) {
    Options o;
    bool done = false;
    if (const int rc = parseOptions(argc, argv, o, done)) return rc;
    if (done) return 0;
    if (o.padding < 0) o.padding = impliedPadding(o.pattern, o.placeholder);

    if (!o.hasStart || !o.hasStop) {
        const std::vector<int32_t> found = framesOnDisk(o);
        if (found.empty()) {
            std::fprintf(stderr,
                         "fraskel play: no files match '%s'; give --start and --stop to play "
                         "anyway\n",
                         o.pattern.c_str());
            return 1;
        }
        if (!o.hasStart) o.start = found.front();
        if (!o.hasStop) o.stop = found.back();
    }
    if (!o.hasDisplay) o.display = o.start;
    if (o.stop < o.start) {
        std::fprintf(stderr, "fraskel play: --stop %d lies before --start %d\n", o.stop, o.start);
        return 2;
    }
    const int64_t numFrames = int64_t(o.stop) - o.start + 1;
    if (int64_t(o.display) + numFrames - 1 > INT32_MAX) {
        std::fprintf(stderr, "fraskel play: the window ends past the last 32-bit scene frame\n");
        return 2;
    }

    const std::string binDir = executableDir();
    if (o.module.empty()) {
        const char* name = o.api == 850   ? "Fraskel_M85"
                           : o.api == 800 ? "Fraskel_M8"
                                          : "Fraskel_M7";
        o.module = (fs::path(binDir) / name).string() + fhost::moduleSuffix().asChar();
    }

    FrameMessages messages;
    fhost::setMessageSink(&hostMessage, &messages);
    if (!fhost::setApiVersion(o.api)) return 2;
    MStringArray scriptPath;
    scriptPath.append(fs::path(o.module).parent_path().string().c_str());
    scriptPath.append(binDir.c_str());
    fhost::setScriptPath(scriptPath);

    fhost::newScene();
    MString pluginName;
    if (!fhost::loadPlugin(o.module.c_str(), &pluginName)) {
        std::fprintf(stderr, "fraskel play: cannot load the plug-in module %s\n", o.module.c_str());
        fhost::setMessageSink(nullptr, nullptr);
        return 1;
    }

    MStatus st;
    fhost::createNode("kvtObjSequence", "seq", &st);
    if (st) fhost::createNode("mesh", "shape", &st);
    if (st) st = fhost::connect(fhost::findPlug("time1.outTime"), fhost::findPlug("seq.InTime"));
    if (st) st = fhost::connect(fhost::findPlug("seq.Mesh"), fhost::findPlug("shape.inMesh"));
    const char placeholder[2] = {o.placeholder, '\0'};
    if (st) st = setAttribute("Filename", MString(o.pattern.c_str()));
    if (st) st = setAttribute("PaddingChar", MString(placeholder));
    if (st) st = setAttribute("LeadingZeros", o.padding > 0);
    if (st) st = setAttribute("PaddingSize", int(o.padding));
    if (st) st = setAttribute("StartFrame", int(o.start));
    if (st) st = setAttribute("StopFrame", int(o.stop));
    if (st) st = setAttribute("DisplayFrame", int(o.display));
    if (st) st = setAttribute("EnableCaching", o.cache);
    if (!st) {
        std::fprintf(stderr, "fraskel play: cannot set up the scene (%s)\n",
                     st.errorString().asChar());
        fhost::newScene();
        fhost::unloadPlugin(pluginName);
        fhost::setMessageSink(nullptr, nullptr);
        return 1;
    }

    std::printf("fraskel play: %s, files %d..%d from scene frame %d, cache %s, %d loop%s\n",
                o.pattern.c_str(), o.start, o.stop, o.display, o.cache ? "on" : "off", o.loops,
                o.loops == 1 ? "" : "s");
    using Clock = std::chrono::steady_clock;
    const MPlug shapeIn = fhost::findPlug("shape.inMesh");
    const MPlug cachePlug = fhost::findPlug("seq.Obj-Cache");
    long evaluated = 0, reads = 0, hits = 0, failed = 0;
    double totalMs = 0.0;
    ProgressBar progress(long(numFrames * o.loops));
    OutputCapture capture;

    for (int32_t loop = 0; loop < o.loops; ++loop) {
        for (int64_t i = 0; i < numFrames; ++i) {
            const int32_t sceneFrame = int32_t(o.display + i);
            const int32_t fileFrame = int32_t(o.start + i);
            MObject cacheBefore;
            cachePlug.getValue(cacheBefore);
            messages = FrameMessages();
            progress.clear();

            fhost::setCurrentTime(MTime(double(sceneFrame), MTime::uiUnit()));
            capture.begin();
            const Clock::time_point t0 = Clock::now();
            MObject meshData;
            const MStatus got = shapeIn.getValue(meshData);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            capture.end();

            MObject cacheAfter;
            cachePlug.getValue(cacheAfter);
            MStatus meshStatus;
            MFnMesh mesh(meshData, &meshStatus);
            const int vertices = meshStatus ? mesh.numVertices() : 0;
            const int triangles = meshStatus ? mesh.numPolygons() : 0;
            const bool ok = got && meshStatus && messages.errors == 0;
            // With the cache on, a frame that was read replaced the cache object.
            const bool hit = ok && o.cache && cacheAfter == cacheBefore;
            if (hit)
                ++hits;
            else
                ++reads;
            if (!ok) ++failed;
            ++evaluated;
            totalMs += ms;

            // A failed frame leaves the shape with its previous mesh: show no counts for it.
            char counts[64];
            if (ok)
                std::snprintf(counts, sizeof counts, "%8d vertices  %8d triangles", vertices,
                              triangles);
            else
                std::snprintf(counts, sizeof counts, "%8s vertices  %8s triangles", "-", "-");
            std::printf("%8d  %s  %s  %9.3f ms  %s%s\n", sceneFrame,
                        frameFileName(o, fileFrame).c_str(), counts, ms, hit ? "hit" : "miss",
                        ok ? "" : "  FAILED");
            std::fflush(stdout);
            progress.draw(evaluated);
        }
    }
    progress.clear();
    std::printf("frames %ld, reads %ld, hits %ld, failed %ld, total %.3f ms, %.3f ms per frame\n",
                evaluated, reads, hits, failed, totalMs, evaluated ? totalMs / evaluated : 0.0);
    std::fflush(stdout);

    fhost::newScene();
    fhost::unloadPlugin(pluginName);
    fhost::setMessageSink(nullptr, nullptr);
    return failed ? 1 : 0;
}
