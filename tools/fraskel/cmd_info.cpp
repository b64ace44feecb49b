// fraskel info: converts OBJ files as the node does and summarises each: records, triangles,
// splits, bounding box, withheld streams, statements the reader ignores, time per stage.

#include "command_line.h"
#include "commands.h"

#include "convert_frames.h"
#include "frame_facts.h"
#include "sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: fraskel info FILE.obj... | PATTERN [options]\n"
    "\n"
    "Converts each OBJ file as the plug-in does and prints a summary: record and triangle\n"
    "counts, vertices added by each kind of split, the bounding box, streams of the file that\n"
    "were withheld and why, zero-length vectors by kind, the statements the reader ignores\n"
    "(o, g, usemtl, mtllib, l, p, ...) and the time of each stage (parse, preprocess, mend,\n"
    "finish). A PATTERN, or any argument with range options, stands for the frames of a\n"
    "sequence (see 'fraskel help check').\n"
    "\n"
    "options:\n"
    "  --json            one JSON object per file per line, then a summary object\n"
    "  -q, --quiet       only files that fail, and the summary\n";

const char kExit[] = "\nExit status: 0 every file converted, 1 a file could not be converted,\n"
                     "2 bad arguments.\n";

void usage(std::FILE* out) {
    std::fputs(kUsage, out);
    std::fputs(sequenceOptionsHelp(), out);
    std::fputs(kExit, out);
}

double ms(double seconds) {
    return seconds * 1000.0;
}

// Statements the reader skips, by keyword: it reads the v family, f, fo and s (other words that
// begin with f or s, such as shadow_obj or surf, it passes over) and comments. Counted by the
// tool from the file's text, as the reader keeps no such count.
std::vector<std::pair<std::string, uint64_t>> ignoredStatements(const std::string& path) {
    std::map<std::string, uint64_t> counts;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::vector<char> block(1 << 16);
    std::string keyword;
    bool lineStart = true, inKeyword = false, skipping = false;
    size_t n;
    auto finish = [&]() {
        if (keyword.empty()) return;
        const bool read = keyword[0] == 'v' || keyword[0] == '#' || keyword == "f" ||
                          keyword == "fo" || keyword == "s";
        if (!read) {
            // Many odd keywords would make a long list: the rest share one entry.
            if (counts.size() >= 24 && !counts.count(keyword)) keyword = "(other)";
            ++counts[keyword];
        }
        keyword.clear();
    };
    while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            const char c = block[i];
            if (c == '\n') {
                if (inKeyword) finish();
                lineStart = true;
                inKeyword = skipping = false;
                continue;
            }
            if (skipping) continue;
            const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
            if (lineStart) {
                if (blank) continue;
                lineStart = false;
                inKeyword = true;
            }
            if (inKeyword) {
                if (blank) {
                    finish();
                    inKeyword = false;
                    skipping = true;
                } else if (keyword.size() < 16) {
                    keyword += (c >= 33 && c < 127) ? c : '?';
                }
            }
        }
    }
    if (inKeyword) finish();
    std::fclose(f);
    std::vector<std::pair<std::string, uint64_t>> out(counts.begin(), counts.end());
    // Sorted by count, largest first. The sort is stable, so equal counts keep the map's
    // alphabetical order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

std::string boxText(const BoundingBox& f) {
    char text[200];
    std::snprintf(text, sizeof text, "%.6g %.6g %.6g .. %.6g %.6g %.6g", f.min[0], f.min[1],
                  f.min[2], f.max[0], f.max[1], f.max[2]);
    return text;
}

void printFrame(const std::string& file, const ConvertedFrame& frame, const FrameFacts& facts,
                const std::vector<std::pair<std::string, uint64_t>>& ignored) {
    const nvObjReaderStats& s = frame.stats;
    // The total is the sum of the four stage times, not a separately measured time.
    const double total = s.parseSeconds + s.preprocessSeconds + s.mendSeconds + s.finishSeconds;
    std::printf("file                 %s\n", file.c_str());
    std::printf("records              %u v, %u vn, %u vt", s.numPositions, s.numNormals,
                s.numTexCoords);
    // The component count is shown only when the file has texture coordinates.
    if (s.numTexCoords) std::printf(" (%u components)", s.texCoordComponents);
    std::printf("\ntriangles            %u\n", s.numTriangles);
    std::printf("input positions      %u\n", s.numPositions);
    std::printf("output vertices      %u\n", s.numOutputVertices);
    std::printf("  texture splits     +%u\n", s.numTexCoordSplits);
    std::printf("  group splits       +%u\n", s.numGroupSplits);
    std::printf("  seam/crease splits +%u\n", s.numMenderSplits);
    std::printf("normals              %s\n", s.normalsFromFile ? "from file" : "computed");
    std::printf("texture coordinates  %s\n", s.texCoordsFromFile ? "from file" : "projected");
    for (const std::string& note : facts.withheld)
        std::printf("withheld             %s\n", note.c_str());
    if (facts.box.valid) std::printf("bounding box         %s\n", boxText(facts.box).c_str());
    if (facts.nonFinite)
        std::printf("non-finite           %u vertices with a coordinate that is not a number\n",
                    facts.nonFinite);
    if (s.numZeroLengthVectors)
        std::printf("zero-length vectors  %u (%s; set to 0, 0, 1)\n", s.numZeroLengthVectors,
                    zeroLengthKinds(s).c_str());
    if (!ignored.empty()) {
        std::string list;
        for (const auto& entry : ignored)
            list += (list.empty() ? "" : ", ") + entry.first + " " + groupDigits(entry.second);
        std::printf("ignored statements   %s\n", list.c_str());
    }
    std::printf("time                 parse %.1f ms, preprocess %.1f ms, mend %.1f ms, "
                "finish %.1f ms, total %.1f ms\n",
                ms(s.parseSeconds), ms(s.preprocessSeconds), ms(s.mendSeconds), ms(s.finishSeconds),
                ms(total));
}

// The object starts from frameJson, then replaces its "frame" key with "file". A failed frame
// keeps only those fields. round turns seconds into milliseconds with three decimals, for example
// 0.0123456 s becomes 12.346.
nlohmann::ordered_json infoJson(const std::string& file, const ConvertedFrame& frame,
                                const FrameFacts& facts,
                                const std::vector<std::pair<std::string, uint64_t>>& ignored) {
    nlohmann::ordered_json j = frameJson(frame, facts);
    j["type"] = "file";
    j.erase("frame");
    j["file"] = file;
    if (!frame.ok) return j;
    const nvObjReaderStats& s = frame.stats;
    j["texCoordComponents"] = s.texCoordComponents;
    j["splits"] = {{"texture", s.numTexCoordSplits},
                   {"group", s.numGroupSplits},
                   {"seamCrease", s.numMenderSplits}};
    j["normalsFromFile"] = s.normalsFromFile;
    j["texCoordsFromFile"] = s.texCoordsFromFile;
    nlohmann::ordered_json skipped = nlohmann::ordered_json::object();
    for (const auto& entry : ignored)
        skipped[entry.first] = entry.second;
    j["ignored"] = skipped;
    auto round = [](double seconds) { return std::round(seconds * 1e6) / 1e3; };
    j["msPerStage"] = {{"parse", round(s.parseSeconds)},
                       {"preprocess", round(s.preprocessSeconds)},
                       {"mend", round(s.mendSeconds)},
                       {"finish", round(s.finishSeconds)}};
    return j;
}

int bad(const std::string& message) {
    return badArguments("info", message);
}

struct Options {
    SequenceOptions range;
    // Any sequence option sets hasRange, which makes resolveFiles treat every argument as a
    // pattern.
    bool hasRange = false, json = false, quiet = false;
    std::vector<std::string> arguments;
};

// 0 to go on, -1 after --help, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error;
        const int used = parseSequenceOption(argc, argv, i, o.range, error);
        if (used < 0) return bad(error);
        if (used > 0) {
            i += used - 1;
            o.hasRange = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return -1;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return badArgumentsWithUsage("info", "unknown option '" + arg + "'", usage);
        } else {
            o.arguments.push_back(arg);
        }
    }
    if (o.arguments.empty()) {
        return badArgumentsWithUsage("info", "missing argument FILE.obj", usage);
    }
    return 0;
}

// Files stand for themselves; patterns (and any argument with range options) for frames.
// 0, or the exit status of a pattern that names no sequence.
int resolveFiles(const Options& o, std::vector<std::string>& files) {
    for (const std::string& arg : o.arguments) {
        std::error_code ec;
        if (!o.hasRange && fs::is_regular_file(fs::path(arg), ec)) {
            files.push_back(arg);
            continue;
        }
        if (!o.hasRange && !fs::exists(fs::symlink_status(fs::path(arg), ec)) &&
            arg.find_first_of("#%$") == std::string::npos) {
            files.push_back(arg); // a plain name that is not there: its conversion says so
            continue;
        }
        Sequence sequence;
        std::string error;
        if (!resolveSequence(arg, o.range, sequence, error)) return bad(error);
        for (const SequenceFrame& frame : sequence.frames)
            files.push_back(frame.path);
    }
    return 0;
}

// The files that failed.
std::vector<std::string> describeFiles(const Options& o, const std::vector<std::string>& files) {
    std::vector<std::string> failed;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        ConvertedFrame frame;
        convertFile(file, frame);
        frame.name = file;
        const FrameFacts facts = frameFacts(frame);
        const auto ignored =
            frame.ok ? ignoredStatements(file) : std::vector<std::pair<std::string, uint64_t>>();
        if (!frame.ok) failed.push_back(file);
        if (o.json) {
            std::printf("%s\n", jsonLine(infoJson(file, frame, facts, ignored)).c_str());
        } else if (!frame.ok) {
            std::fflush(stdout);
            std::fprintf(stderr, "fraskel info: %s\n", frame.error.c_str());
        } else if (!o.quiet) {
            // The blank separator depends only on the position in the list. A second file still
            // gets one even when the first failed and printed nothing.
            if (i > 0) std::printf("\n");
            printFrame(file, frame, facts, ignored);
        }
    }
    return failed;
}

// The text summary appears only for several files or with --quiet. Under --quiet it has no leading
// blank line, because nothing was printed before it. The exit status is 1 if any file failed or
// stdout could not be written.
int printSummary(const Options& o, const std::vector<std::string>& files,
                 const std::vector<std::string>& failed) {
    if (o.json) {
        nlohmann::ordered_json j;
        j["type"] = "summary";
        j["command"] = "info";
        j["files"] = files.size();
        j["failed"] = failed;
        std::printf("%s\n", jsonLine(j).c_str());
    } else if (files.size() > 1 || o.quiet) {
        std::printf("%s%zu files, %zu converted, %zu failed\n", o.quiet ? "" : "\n", files.size(),
                    files.size() - failed.size(), failed.size());
    }
    std::fflush(stdout);
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "fraskel info: cannot write the output\n");
        return 1;
    }
    return failed.empty() ? 0 : 1;
}

} // namespace

int cmdInfo(int argc, char** argv) {
    Options o;
    // A parse result of -1 (help shown) becomes exit status 0.
    if (const int status = parseOptions(argc, argv, o)) return status < 0 ? 0 : status;

    // resolve the arguments to files
    std::vector<std::string> files;
    if (const int status = resolveFiles(o, files)) return status;

    // describe each file, then the summary
    const std::vector<std::string> failed = describeFiles(o, files);
    return printSummary(o, files, failed);
}
