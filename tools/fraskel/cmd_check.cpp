// fraskel check: converts every frame of a sequence as the node does and reports what a user
// wants to know before a long job: gaps, files that fail, stream and topology changes, non-finite
// coordinates and jumps of the bounding box.

#include "command_line.h"
#include "commands.h"

#include "convert_frames.h"
#include "frame_facts.h"
#include "sequence.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "usage: fraskel check PATTERN [options]\n"
                      "\n"
                      "Converts every frame of the OBJ sequence PATTERN exactly as the node does\n"
                      "(same reader) and reports the range and padding found on disk, missing\n"
                      "frames, files that fail (with file:line and reason), and per run of alike\n"
                      "frames the triangles, positions and converted vertices. Across frames it\n"
                      "says whether the OBJ topology (the face lists) and the converted topology\n"
                      "(vertex count and index list) stay constant, and where each first changes.\n"
                      "Each problem is listed on one line: missing and failed frames, non-finite\n"
                      "coordinates, streams of the file that were withheld, topology changes and\n"
                      "jumps of the bounding box.\n"
                      "\n";

const char kOwnOptions[] =
    "  --jobs N          frames converted in parallel (default: the machine's threads)\n"
    "  --json            one JSON object per frame per line, then a summary object\n"
    "  -q, --quiet       the summary and the problems only\n"
    "\n"
    "Exit status: 0 no problem found, 1 problems found, 2 bad arguments or a pattern that\n"
    "names no sequence.\n";

// Prints the description first, then the pattern forms, the shared sequence options and last this
// command's own options and exit codes. parseOptions also passes it to badArgumentsWithUsage for
// an unknown option or a missing pattern.
void usage(std::FILE* out) {
    std::fputs(kUsage, out);
    std::fputs(sequencePatternHelp(), out);
    std::fputs("\noptions:\n", out);
    std::fputs(sequenceOptionsHelp(), out);
    std::fputs(kOwnOptions, out);
}

// jobs stays 0 unless --jobs is given. surveyFrames hands it to ConvertOptions, and convertJobs
// turns it into the thread count that is reported.
struct Options {
    std::string pattern;
    SequenceOptions sequence;
    unsigned jobs = 0;
    bool json = false;
    bool quiet = false;
};

int bad(const std::string& message) {
    return badArguments("check", message);
}

// 0 to go on, else the exit status (-1: help was shown).
int parseOptions(int argc, char** argv, Options& o) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value, error;
        // Shared sequence options are tried first. parseSequenceOption returns how many arguments
        // it consumed, 0 when arg is not one of its options, and a negative number on error.
        // Advancing by used - 1 leaves the last step to the loop's ++i.
        int used = parseSequenceOption(argc, argv, i, o.sequence, error);
        if (used < 0) return bad(error);
        if (used > 0) {
            i += used - 1;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return -1;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if ((used = parseOptionValue(argc, argv, i, "--jobs", value, error))) {
            if (used < 0) return bad(error);
            i += used - 1;
            char* end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            // strtoul would wrap "-1" to a huge value, so a leading '-' is refused outright. *end
            // rejects trailing text such as "4x", and the empty check catches "--jobs=" with
            // nothing after it. For example, "0" and "300" both fail the range 1 to 256, while "8"
            // passes.
            if (value.empty() || *end || value[0] == '-' || n < 1 || n > 256)
                return bad("--jobs: '" + value + "' is not a number of threads (1 to 256)");
            o.jobs = static_cast<unsigned>(n);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badArgumentsWithUsage("check", "unknown option '" + arg + "'", usage);
        } else if (o.pattern.empty()) {
            o.pattern = arg;
        } else {
            return bad("one pattern only ('" + arg + "' is extra)");
        }
    }
    if (o.pattern.empty()) {
        return badArgumentsWithUsage("check", "missing argument PATTERN", usage);
    }
    return 0;
}

// What is kept of a frame once its geometry is gone.
struct FrameRecord {
    int32_t number = 0;
    std::string name;
    bool ok = false;
    uint32_t triangles = 0, positions = 0, vertices = 0;
    uint64_t objTopology = 0, convertedTopology = 0;
    BoundingBox box;
};

// Two frames count as alike when the triangle and position counts match and the reader's face-list
// hashes are equal. Equal hashes are taken as equal faces.
bool sameObjTopology(const FrameRecord& a, const FrameRecord& b) {
    return a.triangles == b.triangles && a.positions == b.positions &&
           a.objTopology == b.objTopology;
}
bool sameConvertedTopology(const FrameRecord& a, const FrameRecord& b) {
    return a.vertices == b.vertices && a.convertedTopology == b.convertedTopology;
}

// Each difference is taken in double before squaring. For example, a box of 0..3, 0..4, 0..0 gives
// sqrt(9 + 16 + 0) = 5.
double diagonal(const BoundingBox& r) {
    double sum = 0;
    for (int k = 0; k < 3; ++k)
        sum += (double(r.max[k]) - r.min[k]) * (double(r.max[k]) - r.min[k]);
    return std::sqrt(sum);
}

// A jump: a corner of the box moves by more than half the larger box's diagonal, or the box
// grows or shrinks by more than a factor of two, from one frame to the next.
bool boxJumps(const BoundingBox& a, const BoundingBox& b, std::string& how) {
    // A box that is not valid never counts as a jump, whatever the other box is.
    if (!a.valid || !b.valid) return false;
    const double da = diagonal(a), db = diagonal(b), larger = std::max(da, db);
    // When both boxes are single points, the diagonal is 0 and no jump is reported, even if the
    // point moves.
    if (larger <= 0) return false;
    double moved = 0;
    // moved is the largest shift of any min or max coordinate on any axis. For example, min 0,0,0
    // max 1,1,1 against min 2,0,0 max 3,1,1 gives moved 2. That is more than 0.5 × 1.732, so it is
    // a corner jump.
    for (int k = 0; k < 3; ++k)
        moved = std::max({moved, std::fabs(double(a.min[k]) - b.min[k]),
                          std::fabs(double(a.max[k]) - b.max[k])});
    char text[160];
    if (moved > 0.5 * larger) {
        std::snprintf(text, sizeof text, "a corner moves %.4g (box diagonal %.4g)", moved, larger);
        how = text;
        return true;
    }
    // This is reached only when no corner moved too far. A smaller diagonal of 0 next to a
    // positive one always counts. Otherwise the ratio must pass 2: for example, diagonals 1 and
    // 2.5 give 2.5, a jump, while 1 and 1.9 do not.
    if (std::min(da, db) > 0 ? larger / std::min(da, db) > 2 : true) {
        std::snprintf(text, sizeof text, "the box diagonal goes from %.4g to %.4g", da, db);
        how = text;
        return true;
    }
    return false;
}

// Problems of one kind gathered over frames: "frames 3-5: 12 vertices with non-finite ...".
class Problems {
public:
    void add(const std::string& text, int32_t frame) {
        auto it = index_.find(text);
        if (it == index_.end()) {
            index_.emplace(text, entries_.size());
            entries_.push_back({text, {frame}});
        } else {
            entries_[it->second].frames.push_back(frame);
        }
    }
    // One line, not grouped (a file's own error names the file).
    void addLine(const std::string& text) { entries_.push_back({text, {}}); }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const Entry& e : entries_) {
            if (e.frames.empty()) {
                out.push_back(e.text);
                continue;
            }
            out.push_back(std::string(e.frames.size() == 1 ? "frame " : "frames ") +
                          frameRangeText(e.frames) + ": " + e.text);
        }
        return out;
    }
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        std::string text;
        std::vector<int32_t> frames;
    };
    std::vector<Entry> entries_;
    std::map<std::string, size_t> index_;
};

// Digits are grouped by groupDigits. Only n == 1 takes the singular, so 0 reads "0 files".
std::string plural(uint64_t n, const char* one, const char* many) {
    return groupDigits(n) + " " + (n == 1 ? one : many);
}

// What the frames showed, gathered as they are converted.
struct Survey {
    std::vector<FrameRecord> records;
    Problems problems;
    std::vector<int32_t> missing, failed, jumps;
    uint64_t zeroLength = 0;
    std::vector<int32_t> zeroLengthFrames;
    nvObjReaderStats zeroLengthKindsSum;
    int32_t objChange = -1, convertedChange = -1;
    size_t objChanges = 0, convertedChanges = 0;
    std::string convertedChangeText;
    unsigned jobs = 1;
    double seconds = 0.0;
};

// Topology changes and box jumps from one converted frame to the next.
void compareFrames(const FrameRecord& previous, const FrameRecord& current, Survey& s) {
    if (!sameObjTopology(previous, current)) {
        if (s.objChange < 0) s.objChange = current.number;
        ++s.objChanges;
    }
    if (!sameConvertedTopology(previous, current)) {
        if (s.convertedChange < 0) {
            s.convertedChange = current.number;
            s.convertedChangeText =
                previous.vertices == current.vertices
                    ? "same vertex count " + groupDigits(current.vertices) + ", other index list"
                    : groupDigits(previous.vertices) + " to " + groupDigits(current.vertices) +
                          " vertices";
        }
        ++s.convertedChanges;
    }
    std::string how;
    if (boxJumps(previous.box, current.box, how)) {
        s.jumps.push_back(current.number);
        s.problems.addLine("frame " + std::to_string(current.number) +
                           ": the bounding box jumps from frame " +
                           std::to_string(previous.number) + ": " + how);
    }
}

// Every frame gets exactly one record and, with --json, one JSON line, failed ones included.
// Missing and failed frames are told apart by frame.exists; only a failed one adds its error text
// as an ungrouped problem. Neither updates previous, so comparisons run between successive
// converted frames in the order convertFrames delivers them.
void recordFrame(const Options& o, const ConvertedFrame& frame, Survey& survey,
                 const FrameRecord*& previous) {
    const FrameFacts facts = frameFacts(frame);
    if (o.json) std::printf("%s\n", jsonLine(frameJson(frame, facts)).c_str());
    FrameRecord r;
    r.number = frame.number;
    r.name = frame.name;
    r.ok = frame.ok;
    if (!frame.ok) {
        if (!frame.exists) {
            survey.missing.push_back(frame.number);
        } else {
            survey.failed.push_back(frame.number);
            survey.problems.addLine(frame.error);
        }
        survey.records.push_back(r);
        return;
    }
    const nvObjReaderStats& s = frame.stats;
    r.triangles = s.numTriangles;
    r.positions = s.numPositions;
    r.vertices = frame.geometry.vertexCount;
    r.objTopology = s.faceListHash;
    r.convertedTopology = facts.convertedTopology;
    r.box = facts.box;
    if (facts.nonFinite)
        survey.problems.add(plural(facts.nonFinite, "vertex", "vertices") +
                                " with non-finite coordinates",
                            frame.number);
    for (const std::string& note : facts.withheld)
        survey.problems.add(note, frame.number);
    if (s.numZeroLengthVectors) {
        survey.zeroLength += s.numZeroLengthVectors;
        survey.zeroLengthFrames.push_back(frame.number);
        survey.zeroLengthKindsSum.numZeroLengthNormals += s.numZeroLengthNormals;
        survey.zeroLengthKindsSum.numZeroLengthTangents += s.numZeroLengthTangents;
        survey.zeroLengthKindsSum.numZeroLengthBinormals += s.numZeroLengthBinormals;
    }
    survey.records.push_back(r);
    // previous points into records. This is valid only because surveyFrames reserved one slot per
    // frame and each frame pushes exactly one record, so push_back never reallocates.
    if (previous) compareFrames(*previous, survey.records.back(), survey);
    previous = &survey.records.back();
}

// The timer spans conversion and recording, JSON printing included. The callback returns true for
// every frame.
void surveyFrames(const Options& o, const Sequence& sequence, Survey& survey) {
    ConvertOptions convert;
    convert.jobs = o.jobs;
    survey.jobs = convertJobs(convert);
    // Reserved up front: `previous` points into the records.
    survey.records.reserve(sequence.frames.size());
    const FrameRecord* previous = nullptr;
    const auto start = std::chrono::steady_clock::now();
    convertFrames(sequence, convert, [&](ConvertedFrame& frame) {
        recordFrame(o, frame, survey, previous);
        return true;
    });
    survey.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The problems of the whole sequence come first.
std::vector<std::string> problemLines(const Survey& s) {
    std::vector<std::string> lines;
    if (!s.missing.empty())
        lines.push_back(std::string(s.missing.size() == 1 ? "frame " : "frames ") +
                        frameRangeText(s.missing) + ": missing (" +
                        plural(s.missing.size(), "file", "files") + ")");
    if (s.objChange >= 0)
        lines.push_back(
            "OBJ topology changes at frame " + std::to_string(s.objChange) +
            (s.objChanges > 1 ? " (first of " + std::to_string(s.objChanges) + " changes)" : ""));
    if (s.convertedChange >= 0)
        lines.push_back("converted topology changes at frame " + std::to_string(s.convertedChange) +
                        " (" + s.convertedChangeText + ")" +
                        (s.convertedChanges > 1
                             ? ", first of " + std::to_string(s.convertedChanges) + " changes"
                             : "") +
                        (s.objChange < 0 ? "; the OBJ topology is constant: splits at creases and "
                                           "seams follow the shape"
                                         : ""));
    for (const std::string& line : s.problems.lines())
        lines.push_back(line);
    return lines;
}

// front() and back() need sequence.frames to hold at least one frame. The first-change fields are
// JSON null while the topology is constant. seconds is rounded to milliseconds, for example
// 1.23456 becomes 1.235. A write error on stdout turns the result into 1 even when status is 0.
int printJsonSummary(const Sequence& sequence, const Survey& s,
                     const std::vector<std::string>& lines, size_t converted, int status) {
    nlohmann::ordered_json j;
    j["type"] = "summary";
    j["command"] = "check";
    j["pattern"] = sequence.canonical;
    j["folder"] = sequence.folder;
    j["padding"] = sequence.padding;
    j["filesOnDisk"] = sequence.filesOnDisk;
    j["firstOnDisk"] = sequence.firstOnDisk;
    j["lastOnDisk"] = sequence.lastOnDisk;
    j["first"] = sequence.frames.front().number;
    j["last"] = sequence.frames.back().number;
    j["step"] = sequence.step;
    j["frames"] = sequence.frames.size();
    j["converted"] = converted;
    j["missing"] = s.missing;
    j["failed"] = s.failed;
    j["objTopologyConstant"] = s.objChange < 0;
    j["objTopologyFirstChange"] =
        s.objChange < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(s.objChange);
    j["convertedTopologyConstant"] = s.convertedChange < 0;
    j["convertedTopologyFirstChange"] = s.convertedChange < 0
                                            ? nlohmann::ordered_json()
                                            : nlohmann::ordered_json(s.convertedChange);
    j["bboxJumps"] = s.jumps;
    j["zeroLengthVectors"] = s.zeroLength;
    j["problems"] = lines;
    j["jobs"] = s.jobs;
    j["seconds"] = std::round(s.seconds * 1e3) / 1e3;
    j["exitStatus"] = status;
    std::printf("%s\n", jsonLine(j).c_str());
    std::fflush(stdout);
    return std::ferror(stdout) ? 1 : status;
}

void printHeading(const Sequence& sequence, const Survey& s) {
    // A sequence in the current folder "." gets no " in ..." suffix.
    const std::string where = sequence.folder == "." ? "" : " in " + sequence.folder;
    std::printf("%s%s: files %d-%d on disk (%s, %s)\n", sequence.canonical.c_str(), where.c_str(),
                sequence.firstOnDisk, sequence.lastOnDisk,
                plural(sequence.filesOnDisk, "file", "files").c_str(),
                sequence.padding ? ("padding " + std::to_string(sequence.padding)).c_str()
                                 : "no padding");
    std::vector<int32_t> numbers;
    for (const SequenceFrame& f : sequence.frames)
        numbers.push_back(f.number);
    // The frame rate is frames over seconds, for example 120 frames in 4 s gives 30.0. It shows
    // 0.0 when no time was measured, which avoids dividing by zero.
    std::printf("checked frames %s (%s) on %s in %.2f s, %.1f frames/s\n",
                frameRangeText(numbers).c_str(),
                plural(sequence.frames.size(), "frame", "frames").c_str(),
                plural(s.jobs, "thread", "threads").c_str(), s.seconds,
                s.seconds > 0 ? sequence.frames.size() / s.seconds : 0.0);
}

// Runs of alike frames.
void printRuns(const std::vector<FrameRecord>& records) {
    std::vector<std::string> runs;
    for (size_t i = 0; i < records.size();) {
        if (!records[i].ok) {
            ++i;
            continue;
        }
        size_t j = i;
        std::vector<int32_t> run{records[i].number};
        while (j + 1 < records.size() && records[j + 1].ok &&
               sameObjTopology(records[i], records[j + 1]) &&
               sameConvertedTopology(records[i], records[j + 1])) {
            ++j;
            run.push_back(records[j].number);
        }
        const FrameRecord& r = records[i];
        runs.push_back(std::string(run.size() == 1 ? "frame " : "frames ") + frameRangeText(run) +
                       ": " + plural(r.triangles, "triangle", "triangles") + ", " +
                       plural(r.positions, "position", "positions") + "; converted " +
                       plural(r.vertices, "vertex", "vertices"));
        i = j + 1;
    }
    const size_t kShownRuns = 12;
    for (size_t i = 0; i < runs.size() && i < kShownRuns; ++i)
        std::printf("  %s\n", runs[i].c_str());
    if (runs.size() > kShownRuns)
        std::printf("  ... %zu more runs of alike frames (--json lists every frame)\n",
                    runs.size() - kShownRuns);
}

void printTopologyAndZeroLength(const Survey& s, size_t converted) {
    // This line needs at least one converted frame; with none, the -1 markers would wrongly read
    // as "constant".
    if (converted > 0) {
        std::printf("OBJ topology %s; converted topology %s\n",
                    s.objChange < 0 ? "constant"
                                    : ("changes at frame " + std::to_string(s.objChange)).c_str(),
                    s.convertedChange < 0
                        ? "constant"
                        : ("changes at frame " + std::to_string(s.convertedChange)).c_str());
    }
    // Zero-length vectors only ever produce this note. They never enter problemLines, so they do
    // not change the exit status.
    if (s.zeroLength)
        std::printf("note: %s in %s (%s): tangent frames whose texture directions cancel, or "
                    "triangles without area; set to 0, 0, 1\n",
                    plural(s.zeroLength, "zero-length vector", "zero-length vectors").c_str(),
                    (std::string(s.zeroLengthFrames.size() == 1 ? "frame " : "frames ") +
                     frameRangeText(s.zeroLengthFrames))
                        .c_str(),
                    zeroLengthKinds(s.zeroLengthKindsSum).c_str());
}

// Flushing before ferror catches a failed write, for example to a closed pipe. That turns the
// status into 1 whatever was found.
int printProblems(const std::vector<std::string>& lines, int status) {
    if (lines.empty()) {
        std::printf("no problems found\n");
    } else {
        std::printf("%s:\n", plural(lines.size(), "problem", "problems").c_str());
        for (const std::string& line : lines)
            std::printf("  %s\n", line.c_str());
    }
    std::fflush(stdout);
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "fraskel check: cannot write the output\n");
        return 1;
    }
    return status;
}

} // namespace

// The status is 1 exactly when problemLines returns any line. converted counts frames that were
// neither missing nor failed. With --json no text summary follows. --quiet drops only the runs and
// the topology line; the heading and the problems are still printed.
int cmdCheck(int argc, char** argv) {
    Options o;
    if (const int status = parseOptions(argc, argv, o)) return status < 0 ? 0 : status;

    // resolve the sequence
    Sequence sequence;
    std::string error;
    if (!resolveSequence(o.pattern, o.sequence, sequence, error)) return bad(error);

    // convert every frame, gathering what it shows
    Survey survey;
    surveyFrames(o, sequence, survey);
    const std::vector<std::string> lines = problemLines(survey);
    const int status = lines.empty() ? 0 : 1;
    const size_t converted = sequence.frames.size() - survey.missing.size() - survey.failed.size();

    // the summary, as JSON or text
    if (o.json) return printJsonSummary(sequence, survey, lines, converted, status);
    printHeading(sequence, survey);
    if (!o.quiet) {
        printRuns(survey.records);
        printTopologyAndZeroLength(survey, converted);
    }
    return printProblems(lines, status);
}
