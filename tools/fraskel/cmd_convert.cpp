// fraskel convert: an OBJ sequence (or one file) converted as the plug-in does and written as one
// binary glTF 2.0 file, frames converted in parallel and streamed into the writer.

#include "commands.h"

#include "glb_command_options.h"
#include "glb_writer.h"
#include "sequence.h"
#include "sequence_glb.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The text is a printf format, not plain text. Its two %s take sequenceOptionsHelp and then
// sequencePatternHelp, in that order, at the fprintf in usage. A literal percent sign added here
// would have to be written %%.
const char kUsage[] =
    "usage: fraskel convert PATTERN|FILE.obj -o OUT.glb [options]\n"
    "\n"
    "Converts an OBJ sequence as the plug-in does and writes it as one binary glTF 2.0 file:\n"
    "positions, normals, tangents (w: the binormal's handedness), texture coordinates (v\n"
    "flipped to glTF's top-left origin) and indices, animated one frame per 1/F seconds.\n"
    "FILE.obj alone writes that one frame; with a range option it names its sequence.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT.glb  the file to write (replaced only when the whole run succeeds)\n"
    "  --mode M          auto (default): morph when every frame allows it, else frames\n"
    "                    morph: one mesh, one morph target per later frame (same topology)\n"
    "                    frames: one mesh and node per frame, shown during its own frame\n"
    "  --fps F           frames per second of the animation (default 24)\n"
    "  --jobs N          frames converted in parallel (default: the machine's threads)\n"
    "  --skip-bad        leave frames that fail or are missing out, list them, go on\n"
    "%s"
    "\npattern forms:\n"
    "%s"
    "\nExit status: 0 written, 1 a frame or the output failed (nothing written), 2 bad\n"
    "arguments.\n";

void usage(std::FILE* out) {
    std::fprintf(out, kUsage, sequenceOptionsHelp(), sequencePatternHelp());
}

void reportSkip(const SkippedFrame& frame) {
    std::fprintf(stderr, "fraskel convert: skipped frame %d: %s\n", frame.number,
                 frame.reason.c_str());
}

// The switch to MiB happens at 1 MiB. For example, 1572864 bytes prints "1.5 MiB" and 2048 bytes
// prints "2.0 KiB".
std::string sizeText(uint64_t bytes) {
    char text[32];
    if (bytes >= (1u << 20))
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1 << 20));
    else
        std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
    return text;
}

void printSummary(const GlbCommandOptions& o, const Sequence& sequence,
                  const SequenceGlbReport& r) {
    const GlbSummary& s = r.summary;
    // A single frame is described as "one mesh" whatever the mode. Otherwise the mode picks morph
    // targets or one mesh per frame.
    const char* how = s.frames == 1              ? "one mesh"
                      : s.mode == GlbMode::Morph ? "morph targets of one mesh"
                                                 : "one mesh per frame";
    std::printf("%s: %zu frame%s (%s), %llu vertices, %llu triangle%s, %s\n", o.output.c_str(),
                s.frames, s.frames == 1 ? "" : "s", how,
                static_cast<unsigned long long>(s.vertices),
                static_cast<unsigned long long>(s.triangles), s.triangles == 1 ? "" : "s",
                sizeText(s.bytes).c_str());
    // The skipped line appears only when the report lists skipped frames. Those frames were
    // already reported one by one on stderr through reportSkip.
    if (!r.skipped.empty()) {
        std::vector<int32_t> numbers;
        for (const SkippedFrame& f : r.skipped)
            numbers.push_back(f.number);
        std::printf("skipped %zu of %zu frames: %s\n", r.skipped.size(), sequence.frames.size(),
                    frameRangeText(numbers).c_str());
    }
}

} // namespace

// parseGlbCommandOptions returns a negative value to go on, otherwise the exit status. An input
// that resolves to no sequence returns 1 here, not the bad-arguments status. When writing fails,
// the error is printed with the output name and no summary follows.
int cmdConvert(int argc, char** argv) {
    GlbCommandOptions o;
    const int status =
        parseGlbCommandOptions(argc, argv, {"convert", "pattern", "OUT.glb", usage}, o);
    if (status >= 0) return status;

    Sequence sequence;
    std::string error;
    if (!resolveGlbInput(o.input, o.sequence, o.hasRange, sequence, error)) {
        std::fprintf(stderr, "fraskel convert: %s\n", error.c_str());
        return 1;
    }

    SequenceGlbReport report;
    const bool ok = writeGlbUntilInterrupted(sequence, o.output, o, report, reportSkip);
    if (!ok) {
        std::fprintf(stderr, "fraskel convert: %s; %s not written\n", report.error.c_str(),
                     o.output.c_str());
        return 1;
    }
    printSummary(o, sequence, report);
    return 0;
}
