// fraskel play: loads the plug-in module into the stand-in host and plays an OBJ sequence
// through a kvtObjSequence node, one line per scene frame.

#include "command_line.h"
#include "commands.h"

#include "executable_dir.h"
#include "frame_facts.h"
#include "sequence.h"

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
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
// The three macros give the capture code one spelling for descriptor duplication and closing,
// whether the platform names the calls with a leading underscore or not.
#define fraskel_dup _dup
#define fraskel_dup2 _dup2
#define fraskel_close _close
#else
#include <unistd.h>
#define fraskel_dup dup
#define fraskel_dup2 dup2
#define fraskel_close close
#endif

namespace fs = std::filesystem;

namespace {

// Printed first by usage, ahead of the pattern help, the shared sequence options and then
// kOwnOptions.
const char kUsage[] =
    "usage: fraskel play PATTERN [options]\n"
    "\n"
    "Plays the OBJ sequence PATTERN through a kvtObjSequence node in the stand-in host, its\n"
    "attributes set so that the node reads exactly the files found. One line per scene frame:\n"
    "scene frame, file (relative to the pattern's folder), vertices, triangles, zero-length\n"
    "vectors, milliseconds and hit / miss (the node's cache) or FAILED, with the reason on the\n"
    "next line. Then a summary that names the failed frames.\n"
    "\n";

const char kOwnOptions[] =
    "  --cache           turn the node's frame cache on\n"
    "  --loops N         play the window N times (default 1)\n"
    "  --script          print the host commands that set the node up this way, and stop\n"
    "  --json            one JSON object per frame per line, then a summary object\n"
    "  -q, --quiet       the summary only\n"
    "  -v, --verbose     also the plug-in's own output: its banner and a '.' per zero-length\n"
    "                    vector\n"
    "  --module PATH     plug-in module (default: the one for --api next to this program)\n"
    "  --api V           host API version 7.0, 8.0 or 8.5 (default 8.5)\n"
    "\n"
    "Exit status: 0 every frame played, 1 a frame failed or the plug-in could not be set up,\n"
    "2 bad arguments or a pattern that names no sequence.\n";

void usage(std::FILE* out) {
    std::fputs(kUsage, out);
    std::fputs(sequencePatternHelp(), out);
    std::fputs("\noptions:\n", out);
    std::fputs(sequenceOptionsHelp(), out);
    std::fputs(kOwnOptions, out);
}

// The API version is kept in hundredths, so 8.5 is 850; parseOptions maps every accepted spelling
// onto 850, 800 or 700.
struct Options {
    std::string pattern;
    SequenceOptions sequence;
    bool cache = false;
    int32_t loops = 1;
    std::string module;
    int api = 850;
    bool script = false, json = false, quiet = false, verbose = false;
};

int bad(const std::string& message) {
    return badArguments("play", message);
}

// 0 to go on, -1 after --help, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    // Shared sequence options are tried before this command's own, so a name they claim never
    // reaches the chain below. A positive `used` is the number of arguments taken, and adding
    // `used - 1` leaves the loop's own increment to step past the last of them.
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value, error;
        int used = parseSequenceOption(argc, argv, i, o.sequence, error);
        if (used < 0) return bad(error);
        if (used > 0) {
            i += used - 1;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return -1;
        } else if (arg == "--cache") {
            o.cache = true;
        } else if (arg == "--script") {
            o.script = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "-v" || arg == "--verbose") {
            o.verbose = true;
        } else if ((used = parseOptionValue(argc, argv, i, "--loops", value, error))) {
            if (used < 0) return bad(error);
            i += used - 1;
            const char* end = value.data() + value.size();
            const auto res = std::from_chars(value.data(), end, o.loops);
            // The whole text must parse and land in range: "3x" stops with `ptr` short of `end`,
            // "0" fails the lower bound and an empty value is refused before its parse result is
            // trusted.
            if (value.empty() || res.ec != std::errc() || res.ptr != end || o.loops < 1 ||
                o.loops > 1000000)
                return bad("--loops: '" + value + "' is not a whole number from 1 to 1000000");
        } else if ((used = parseOptionValue(argc, argv, i, "--module", value, error))) {
            if (used < 0) return bad(error);
            i += used - 1;
            o.module = value;
        } else if ((used = parseOptionValue(argc, argv, i, "--api", value, error))) {
            if (used < 0) return bad(error);
            i += used - 1;
            if (value == "8.5" || value == "850")
                o.api = 850;
            else if (value == "8.0" || value == "8" || value == "800")
                o.api = 800;
            else if (value == "7.0" || value == "7" || value == "700")
                o.api = 700;
            else
                return bad("--api takes 7.0, 8.0 or 8.5, got '" + value + "'");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badArgumentsWithUsage("play", "unknown option '" + arg + "'", usage);
        } else if (o.pattern.empty()) {
            o.pattern = arg;
        } else {
            return bad("one pattern only ('" + arg + "' is extra)");
        }
    }
    // Checked after the loop, because the pattern may come after any of the options.
    if (o.pattern.empty()) {
        return badArgumentsWithUsage("play", "missing argument PATTERN", usage);
    }
    if (o.quiet && o.verbose) return bad("give -q or -v, not both");
    return 0;
}

// A string literal of the host's command language.
std::string scriptString(const std::string& text) {
    // Quotes and backslashes get a backslash in front and a newline becomes the two characters \n,
    // so `a"b\c` comes out as `"a\"b\\c"`.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The host commands that set a node up as `node` says.
std::string setupScript(const std::string& module, const NodeSettings& node, bool cache) {
    // The padding character is written as a one-character string, as buildScene sets it.
    const std::string placeholder(1, node.paddingChar);
    std::string s;
    s += "loadPlugin " + scriptString(module) + ";\n";
    s += "createNode kvtObjSequence -n seq;\n";
    s += "createNode mesh -n shape;\n";
    s += "setAttr seq.Filename -type \"string\" " + scriptString(node.filename) + ";\n";
    s += "setAttr seq.PaddingChar -type \"string\" " + scriptString(placeholder) + ";\n";
    s += "setAttr seq.LeadingZeros " + std::string(node.leadingZeros ? "1" : "0") + ";\n";
    s += "setAttr seq.PaddingSize " + std::to_string(node.paddingSize) + ";\n";
    s += "setAttr seq.StartFrame " + std::to_string(node.startFrame) + ";\n";
    s += "setAttr seq.StopFrame " + std::to_string(node.stopFrame) + ";\n";
    s += "setAttr seq.DisplayFrame " + std::to_string(node.displayFrame) + ";\n";
    // EnableCaching appears only when the cache is on, leaving the node's own default otherwise.
    if (cache) s += "setAttr seq.EnableCaching 1;\n";
    s += "connectAttr time1.outTime seq.InTime;\n";
    s += "connectAttr seq.Mesh shape.inMesh;\n";
    return s;
}

// What the host says while a frame evaluates or the plug-in loads.
struct HostMessages {
    // Shared with hostMessage through the user pointer that setUpHost registers.
    bool verbose = false;
    bool quietOutput = false; // drop print output (the banner at load)
    int errors = 0;
    std::vector<std::string> lines; // errors and warnings of the frame being evaluated
};

// Errors are counted and kept, and warnings only kept, for the frame's report; info reaches stderr
// only with --verbose, and print output is passed through unless quietOutput is set without
// --verbose.
void hostMessage(fhost::MessageKind kind, const char* text, void* user) {
    auto* m = static_cast<HostMessages*>(user);
    switch (kind) {
    case fhost::MessageKind::Error:
        ++m->errors;
        m->lines.push_back(std::string("// Error: ") + text);
        break;
    case fhost::MessageKind::Warning:
        m->lines.push_back(std::string("// Warning: ") + text);
        break;
    case fhost::MessageKind::Info:
        if (m->verbose) std::fprintf(stderr, "// %s\n", text);
        break;
    case fhost::MessageKind::Output:
        if (!m->quietOutput || m->verbose) std::fputs(text, stderr);
        break;
    }
}

// Catches what the plug-in writes while a frame evaluates, so that it does not break up the
// frame table: the reader's '.' per zero-length vector is counted, the number lines of each mesh
// build dropped, and the other lines (a failed file's reason) kept for the frame's report.
class OutputCapture {
public:
    // The temporary file may fail to open; then begin does nothing and end finds no descriptor to
    // restore, so frames play with their output uncaptured.
    OutputCapture() : file_(std::tmpfile()) {}
    ~OutputCapture() {
        // Restores stdout and stderr if the object is destroyed between begin and end.
        end();
        if (file_) std::fclose(file_);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    void begin() {
        if (!file_) return;
        // Flushing first sends text already buffered to the real streams before the descriptors
        // are pointed at the file.
        std::fflush(stdout);
        std::fflush(stderr);
        // One file serves every frame; `start_` marks where this frame's output begins, so end
        // reads only what was written since.
        std::fseek(file_, 0, SEEK_END);
        start_ = std::ftell(file_);
        // Descriptors 1 and 2 are saved in `saved_[0]` and `saved_[1]`; when redirecting one
        // fails, its copy is closed and left at -1 so end skips it.
        for (int fd = 1; fd <= 2; ++fd) {
            saved_[fd - 1] = fraskel_dup(fd);
            if (saved_[fd - 1] >= 0 && fraskel_dup2(fileno(file_), fd) < 0) {
                fraskel_close(saved_[fd - 1]);
                saved_[fd - 1] = -1;
            }
        }
    }
    // Restores the streams; `raw` gets everything written, `dots` the '.' marks counted and
    // `lines` what is neither a mark nor a number line.
    void end(std::string* raw = nullptr, uint32_t* dots = nullptr,
             std::vector<std::string>* lines = nullptr) {
        // Flushing before the descriptors are restored moves output still buffered in stdio into
        // the file, where it is counted with this frame.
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
        // With no descriptor redirected, or no known start offset, there is nothing of this
        // frame's to read.
        if (!captured || start_ < 0 || std::fseek(file_, start_, SEEK_SET) != 0) return;
        std::string text;
        char block[4096];
        size_t n;
        // The plug-in's own lines are short; a runaway writer is cut off, not held in memory.
        while ((n = std::fread(block, 1, sizeof block, file_)) > 0 && text.size() < (4u << 20))
            text.append(block, n);
        // Leaves the position at the end, where the next frame's output will be written.
        std::fseek(file_, 0, SEEK_END);
        if (raw) *raw = text;
        uint32_t marks = 0;
        size_t at = 0;
        // Dots are counted only at the start of a line, then stripped: "...12" gives 3 marks and
        // the number line "12" is dropped, while "..bad face" gives 2 marks and keeps "bad face".
        // A trailing carriage return is removed before the test.
        while (at < text.size()) {
            size_t eol = text.find('\n', at);
            if (eol == std::string::npos) eol = text.size();
            std::string line = text.substr(at, eol - at);
            at = eol + 1;
            size_t lead = 0;
            while (lead < line.size() && line[lead] == '.')
                ++lead;
            marks += static_cast<uint32_t>(lead);
            line.erase(0, lead);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line.find_first_not_of("0123456789") == std::string::npos) continue;
            if (lines) lines->push_back(line);
        }
        if (dots) *dots = marks;
    }

private:
    std::FILE* file_;
    long start_ = -1;
    int saved_[2] = {-1, -1};
};

// Each overload sets the attribute named by `attribute` on the node "seq"; the casts in buildScene
// pick the int overload, and bool arguments the bool one.
MStatus setAttribute(const char* attribute, const MString& value) {
    return fhost::findPlug(MString("seq.") + attribute).setValue(value);
}
MStatus setAttribute(const char* attribute, int value) {
    return fhost::findPlug(MString("seq.") + attribute).setValue(value);
}
MStatus setAttribute(const char* attribute, bool value) {
    return fhost::findPlug(MString("seq.") + attribute).setValue(value);
}

// The node set up in a new scene from `node`; false with the host's reason.
MStatus buildScene(const NodeSettings& node, bool cache) {
    // Each step runs only while every step before it succeeded, so the status returned is the
    // first failure's, or success.
    MStatus st;
    fhost::createNode("kvtObjSequence", "seq", &st);
    if (st) fhost::createNode("mesh", "shape", &st);
    if (st) st = fhost::connect(fhost::findPlug("time1.outTime"), fhost::findPlug("seq.InTime"));
    if (st) st = fhost::connect(fhost::findPlug("seq.Mesh"), fhost::findPlug("shape.inMesh"));
    // A null-terminated one-character string for the MString constructor.
    const char placeholder[2] = {node.paddingChar, '\0'};
    if (st) st = setAttribute("Filename", MString(node.filename.c_str()));
    if (st) st = setAttribute("PaddingChar", MString(placeholder));
    if (st) st = setAttribute("LeadingZeros", node.leadingZeros);
    if (st) st = setAttribute("PaddingSize", int(node.paddingSize));
    if (st) st = setAttribute("StartFrame", int(node.startFrame));
    if (st) st = setAttribute("StopFrame", int(node.stopFrame));
    if (st) st = setAttribute("DisplayFrame", int(node.displayFrame));
    if (st) st = setAttribute("EnableCaching", cache);
    return st;
}

// For API 800 and bin directory /opt/fraskel this gives /opt/fraskel/Fraskel_M8 followed by the
// host's module suffix for the platform.
std::string defaultModule(int api, const std::string& binDir) {
    const char* name = api == 850 ? "Fraskel_M85" : api == 800 ? "Fraskel_M8" : "Fraskel_M7";
    return (fs::path(binDir) / name).string() + fhost::moduleSuffix().asChar();
}

// Rounds to three decimals for the JSON output: 1.23456 becomes 1234.56, rounds to 1235 and
// divides back to 1.235.
double roundMs(double ms) {
    return std::round(ms * 1000.0) / 1000.0;
}

// Clears the lines once shown, so the next report does not repeat them.
void showHostLines(HostMessages& messages) {
    for (const std::string& line : messages.lines)
        std::fprintf(stderr, "%s\n", line.c_str());
    messages.lines.clear();
}

// Pasted into a scene script, the commands run in another folder: the default module goes by
// name (found next to the tool) and the files by absolute path.
int printScript(const Options& o, const NodeSettings& node, bool moduleGiven) {
    // The absolute path is used only if its first padding character falls where the relative one
    // sits after the prefix. For "shots/a_#.obj" made "/home/x/shots/a_#.obj", 21 - 13 + 8 = 16
    // matches find, so it is pasted; a padding character in the folder above moves find earlier
    // and keeps the relative name.
    NodeSettings pasted = node;
    std::error_code ec;
    const std::string absolute = fs::absolute(fs::path(node.filename), ec).string();
    const size_t before = node.filename.find(node.paddingChar);
    if (!ec && absolute.size() >= node.filename.size() &&
        absolute.find(node.paddingChar) == absolute.size() - node.filename.size() + before)
        pasted.filename = absolute;
    // A default module is named by its stem, without folder or suffix, so the host finds it on its
    // own path.
    const std::string module = moduleGiven ? o.module : fs::path(o.module).stem().string();
    std::fputs(setupScript(module, pasted, o.cache).c_str(), stdout);
    std::fflush(stdout);
    // A failed write to stdout turns into exit status 1.
    return std::ferror(stdout) ? 1 : 0;
}

// False when the host refuses the API version.
bool setUpHost(const Options& o, const std::string& binDir, HostMessages& messages) {
    // Print output stays muted until setUpNode has loaded the plug-in, which drops its banner
    // unless --verbose is given.
    messages.verbose = o.verbose;
    messages.quietOutput = true;
    fhost::setMessageSink(&hostMessage, &messages);
    // The sink is removed before returning so the host holds no pointer to `messages`; cmdPlay
    // turns this into exit status 2.
    if (!fhost::setApiVersion(o.api)) {
        fhost::setMessageSink(nullptr, nullptr);
        return false;
    }
    MStringArray scriptPath;
    // The host searches the module's own folder first, then the folder of this program.
    scriptPath.append(fs::path(o.module).parent_path().string().c_str());
    scriptPath.append(binDir.c_str());
    fhost::setScriptPath(scriptPath);
    return true;
}

// False, with the reason shown and the host let go, when the module or the scene fails.
bool setUpNode(const Options& o, const NodeSettings& node, HostMessages& messages,
               MString& pluginName) {
    // The module loads into an empty scene, with `pluginName` receiving the name the host gives
    // it.
    fhost::newScene();
    if (!fhost::loadPlugin(o.module.c_str(), &pluginName)) {
        showHostLines(messages);
        std::fprintf(stderr, "fraskel play: cannot load the plug-in module %s\n", o.module.c_str());
        fhost::setMessageSink(nullptr, nullptr);
        return false;
    }
    const MStatus built = buildScene(node, o.cache);
    if (!built) {
        showHostLines(messages);
        std::fprintf(stderr, "fraskel play: cannot set up the scene (%s)\n",
                     built.errorString().asChar());
        // The scene is cleared before the module is unloaded, the same order tearDown uses, and
        // the sink is dropped last.
        fhost::newScene();
        fhost::unloadPlugin(pluginName);
        fhost::setMessageSink(nullptr, nullptr);
        return false;
    }
    // Lines and errors left from loading are cleared so they are not charged to the first frame,
    // and print output is let through from here on.
    messages.lines.clear();
    messages.errors = 0;
    messages.quietOutput = false;
    return true;
}

// At least 4 wide, the width of the "file" heading, and at most 60; printf does not truncate, so a
// longer name pushes its row's later columns right.
size_t nameColumnWidth(const Sequence& sequence) {
    size_t nameWidth = 4;
    for (const SequenceFrame& f : sequence.frames)
        nameWidth = std::max(nameWidth, f.name.size());
    return std::min<size_t>(nameWidth, 60);
}

// The verbose line goes before the table heading, and with --json or --quiet it is the only
// header.
void printHeader(const Options& o, const NodeSettings& node, bool table, size_t nameWidth) {
    if (o.verbose)
        std::printf("fraskel play: %s, files %d-%d from scene frame %d, cache %s, %d loop%s\n",
                    o.pattern.c_str(), node.startFrame, node.stopFrame, node.displayFrame,
                    o.cache ? "on" : "off", o.loops, o.loops == 1 ? "" : "s");
    if (table)
        std::printf("%8s  %-*s  %9s  %9s  %9s  %10s\n", "scene", int(nameWidth), "file", "vertices",
                    "triangles", "zero-len", "ms");
}

// What the whole play has seen so far.
struct Tally {
    long evaluated = 0, reads = 0, hits = 0;
    std::vector<int32_t> failedFrames;
    double totalMs = 0.0;
    // Per file number: zero-length vectors when read, and geometry bytes held by the cache.
    std::map<int32_t, uint32_t> zeroLengthOf;
    std::map<int32_t, uint64_t> cachedBytes;
};

// One scene frame as evaluated.
struct FrameResult {
    // `sceneFrame` is the time evaluated; the file number comes from the SequenceFrame passed
    // alongside.
    int32_t sceneFrame = 0;
    bool ok = false, hit = false;
    int vertices = 0, triangles = 0;
    uint32_t zeroLength = 0;
    double ms = 0.0;
    std::string raw, reason;
    std::vector<std::string> captured;
};

// The reason: the reader's own line names file and line; else the host's error.
std::string failureReason(const FrameResult& r, const HostMessages& messages) {
    // The first captured line wins, then the first host line starting with "// Error: ", whose
    // 10-character prefix is cut off; an ok frame with neither gets an empty reason.
    std::string reason;
    for (const std::string& line : r.captured)
        if (reason.empty()) reason = line;
    if (reason.empty())
        for (const std::string& line : messages.lines)
            if (reason.empty() && line.rfind("// Error: ", 0) == 0) reason = line.substr(10);
    if (reason.empty() && !r.ok) reason = "the node gave no mesh";
    return reason;
}

FrameResult evaluateFrame(const Options& o, const Sequence& sequence, const SequenceFrame& frame,
                          const MPlug& shapeIn, const MPlug& cachePlug, HostMessages& messages,
                          OutputCapture& capture, Tally& tally) {
    using Clock = std::chrono::steady_clock;
    FrameResult r;
    // The scene time is derived from the sequence and this file's frame by sceneFrameOf.
    r.sceneFrame = sceneFrameOf(sequence, frame);
    MObject cacheBefore;
    // The cache attribute is read before the frame plays, so that evaluateFrame can tell
    // afterwards whether the node replaced it.
    cachePlug.getValue(cacheBefore);
    // Counts and lines are reset per frame, so `errors` below reflects only this frame's
    // evaluation.
    messages.errors = 0;
    messages.lines.clear();

    // The time is set before the capture begins, and the mesh is pulled through `shapeIn` inside
    // it, so only the pull's output and time are charged to the frame.
    fhost::setCurrentTime(MTime(double(r.sceneFrame), MTime::uiUnit()));
    capture.begin();
    const Clock::time_point t0 = Clock::now();
    MObject meshData;
    const MStatus got = shapeIn.getValue(meshData);
    r.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    uint32_t dots = 0;
    // The streams are restored right after the pull, before anything of this frame is printed.
    capture.end(&r.raw, &dots, &r.captured);

    MObject cacheAfter;
    cachePlug.getValue(cacheAfter);
    MStatus meshStatus;
    // When the pulled value is not a mesh the function set fails and both counts stay 0.
    MFnMesh mesh(meshData, &meshStatus);
    r.vertices = meshStatus ? mesh.numVertices() : 0;
    r.triangles = meshStatus ? mesh.numPolygons() : 0;
    // A frame plays only when the pull succeeds, yields a mesh and raised no host error.
    r.ok = got && meshStatus && messages.errors == 0;
    // With the cache on, a frame that was read replaced the cache object.
    r.hit = r.ok && o.cache && cacheAfter == cacheBefore;
    if (r.hit) {
        ++tally.hits;
    } else {
        ++tally.reads;
        // Zero-length counts are recorded only on successful reads, so later hits can report the
        // figure from the last read.
        if (r.ok) tally.zeroLengthOf[frame.number] = dots;
        if (r.ok && o.cache)
            tally.cachedBytes[frame.number] = uint64_t(r.vertices) * 14 * sizeof(float) +
                                              uint64_t(r.triangles) * 3 * sizeof(int32_t);
    }
    // File numbers, not scene frames, are collected, and each loop that fails on a file adds it
    // again.
    if (!r.ok) tally.failedFrames.push_back(frame.number);
    ++tally.evaluated;
    tally.totalMs += r.ms;
    // A hit reports the count stored at its last read; operator[] gives 0 for a number not read
    // successfully yet.
    r.zeroLength = r.ok ? tally.zeroLengthOf[frame.number] : 0;
    r.reason = failureReason(r, messages);
    return r;
}

void printFrame(const Options& o, const SequenceFrame& frame, const FrameResult& r, bool table,
                size_t nameWidth) {
    if (o.json) {
        // The ordered object keeps keys in the order written, so every frame line has the same
        // field order.
        nlohmann::ordered_json j;
        j["type"] = "frame";
        j["scene"] = r.sceneFrame;
        j["frame"] = frame.number;
        j["file"] = frame.name;
        j["status"] = r.ok ? "ok" : "failed";
        if (r.ok) {
            j["vertices"] = r.vertices;
            j["triangles"] = r.triangles;
            j["zeroLength"] = r.zeroLength;
        } else {
            j["error"] = r.reason;
        }
        j["ms"] = roundMs(r.ms);
        // A failed frame always reports "miss", because a hit requires an ok frame.
        j["cache"] = r.hit ? "hit" : "miss";
        std::printf("%s\n", jsonLine(j).c_str());
    } else if (table) {
        // A failed frame leaves the shape with its previous mesh: show no counts for it.
        if (r.ok)
            std::printf("%8d  %-*s  %9d  %9d  %9u  %10.3f  %s\n", r.sceneFrame, int(nameWidth),
                        frame.name.c_str(), r.vertices, r.triangles, r.zeroLength, r.ms,
                        r.hit ? "hit" : "miss");
        else
            std::printf("%8d  %-*s  %9s  %9s  %9s  %10.3f  FAILED\n%8s  %s\n", r.sceneFrame,
                        int(nameWidth), frame.name.c_str(), "-", "-", "-", r.ms, "",
                        r.reason.c_str());
    }
    // Flushed per frame so each line shows as it plays.
    std::fflush(stdout);
}

// With --verbose all captured output is replayed, dots included; otherwise an ok frame shows its
// kept lines and host messages, and a failed one nothing more, its reason already printed.
void printFrameOutput(const Options& o, const FrameResult& r, HostMessages& messages) {
    if (o.verbose) {
        std::fputs(r.raw.c_str(), stderr);
        if (!r.raw.empty() && r.raw.back() != '\n') std::fputc('\n', stderr);
        showHostLines(messages);
    } else if (r.ok) {
        // Warnings of a frame that played, and lines other than its reason.
        for (const std::string& line : r.captured)
            std::fprintf(stderr, "%s\n", line.c_str());
        showHostLines(messages);
    }
    // Cleared on every path, so the next frame starts with no host lines.
    messages.lines.clear();
}

Tally playFrames(const Options& o, const Sequence& sequence, HostMessages& messages) {
    // The table is printed only without --json and --quiet; --quiet leaves the summary alone on
    // stdout.
    const bool table = !o.json && !o.quiet;
    const size_t nameWidth = nameColumnWidth(sequence);
    printHeader(o, sequence.node, table, nameWidth);
    // Looked up once after setUpNode built the scene, and reused for every frame and loop.
    const MPlug shapeIn = fhost::findPlug("shape.inMesh");
    const MPlug cachePlug = fhost::findPlug("seq.Obj-Cache");
    // One capture, so one temporary file, serves the whole play.
    OutputCapture capture;
    Tally tally;
    // Each loop plays the whole window in order, so with the cache on the second loop can be all
    // hits.
    for (int32_t loop = 0; loop < o.loops; ++loop) {
        for (const SequenceFrame& frame : sequence.frames) {
            const FrameResult r =
                evaluateFrame(o, sequence, frame, shapeIn, cachePlug, messages, capture, tally);
            printFrame(o, frame, r, table, nameWidth);
            printFrameOutput(o, r, messages);
        }
    }
    return tally;
}

void printSummary(const Options& o, const Sequence& sequence, const Tally& t) {
    const NodeSettings& node = sequence.node;
    uint64_t cacheBytes = 0;
    for (const auto& entry : t.cachedBytes)
        cacheBytes += entry.second;
    // Guarded so an empty play reports 0 ms per frame instead of dividing by zero.
    const double perFrame = t.evaluated ? t.totalMs / t.evaluated : 0.0;
    if (o.json) {
        nlohmann::ordered_json j;
        j["type"] = "summary";
        j["command"] = "play";
        j["pattern"] = sequence.canonical;
        j["folder"] = sequence.folder;
        j["first"] = node.startFrame;
        j["last"] = node.stopFrame;
        j["display"] = node.displayFrame;
        j["frames"] = t.evaluated;
        j["reads"] = t.reads;
        j["hits"] = t.hits;
        // The failed file numbers, with repeats when a file fails in several loops.
        j["failed"] = t.failedFrames;
        j["totalMs"] = roundMs(t.totalMs);
        j["msPerFrame"] = roundMs(perFrame);
        // The number of distinct files read with the cache on, which is not necessarily what the
        // node still holds.
        j["cacheFrames"] = t.cachedBytes.size();
        j["cacheBytes"] = cacheBytes;
        std::printf("%s\n", jsonLine(j).c_str());
    } else {
        std::printf(
            "frames %ld, reads %ld, hits %ld, failed %zu, total %.3f ms, %.3f ms per frame\n",
            t.evaluated, t.reads, t.hits, t.failedFrames.size(), t.totalMs, perFrame);
        if (!t.failedFrames.empty())
            std::printf("failed: %s %s\n", t.failedFrames.size() == 1 ? "frame" : "frames",
                        frameRangeText(t.failedFrames).c_str());
        if (o.cache)
            std::printf("cache: %zu %s, %.2f MiB of geometry\n", t.cachedBytes.size(),
                        t.cachedBytes.size() == 1 ? "frame" : "frames",
                        double(cacheBytes) / (1024.0 * 1024.0));
    }
    std::fflush(stdout);
}

// A failed write to stdout gives status 1 even when every frame played.
int tearDown(const MString& pluginName, const Tally& tally) {
    fhost::newScene();
    fhost::unloadPlugin(pluginName);
    fhost::setMessageSink(nullptr, nullptr);
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "fraskel play: cannot write the output\n");
        return 1;
    }
    return tally.failedFrames.empty() ? 0 : 1;
}

} // namespace

// Argument errors return at once; --help ends with status 0 after the usage text.
int cmdPlay(int argc, char** argv) {
    Options o;
    if (const int status = parseOptions(argc, argv, o)) return status < 0 ? 0 : status;

    // resolve the sequence
    Sequence sequence;
    std::string error;
    // A pattern that resolves to no sequence is reported through bad, like an argument error.
    if (!resolveSequence(o.pattern, o.sequence, sequence, error)) return bad(error);

    // pick the module, or print the setup script instead of playing
    const std::string binDir = executableDir();
    const bool moduleGiven = !o.module.empty();
    // The default module is chosen before --script, so printScript can paste its stem.
    if (!moduleGiven) o.module = defaultModule(o.api, binDir);
    if (o.script) return printScript(o, sequence.node, moduleGiven);

    // set up the host and the node
    HostMessages messages;
    // Status 2 when the host refuses the API version; a module or scene failure below gives 1.
    if (!setUpHost(o, binDir, messages)) return 2;
    MString pluginName;
    if (!setUpNode(o, sequence.node, messages, pluginName)) return 1;

    // play every frame, then the summary
    const Tally tally = playFrames(o, sequence, messages);
    printSummary(o, sequence, tally);
    return tearDown(pluginName, tally);
}
