// fraskel view: a sequence, or a glb, as one HTML page that plays it in a browser from disk.
// The sequence becomes a glb exactly as `fraskel convert` writes it; the page holds that file.

#include "commands.h"
#include "glb_command_options.h"
#include "glb_writer.h"
#include "sequence.h"
#include "sequence_glb.h"
#include "view_page.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: fraskel view PATTERN|FILE.obj|FILE.glb -o OUT.html [options]\n"
    "\n"
    "Writes one self-contained HTML page that plays the converted sequence in a browser: open it\n"
    "from disk, no server or network needed. The page holds its code, the 3-D library and the\n"
    "sequence converted as `fraskel convert` does (a glb, as base64). A .glb is taken as it is.\n"
    "\n"
    "options:\n"
    "  -o, --output OUT.html  the page to write (replaced only when the whole run succeeds)\n"
    "  --mode M          auto (default), morph or frames: as for fraskel convert\n"
    "  --fps F           frames per second of the animation (default 24)\n"
    "  --jobs N          frames converted in parallel (default: the machine's threads)\n"
    "  --skip-bad        leave frames that fail or are missing out, list them, go on\n"
    "%s"
    "\npattern forms:\n"
    "%s"
    "\nPages larger than 512 MiB are refused: view a part with --frames A-B.\n"
    "Exit status: 0 written, 1 a frame or the output failed (nothing written), 2 bad\n"
    "arguments.\n";

void usage(std::FILE* out) {
    std::fprintf(out, kUsage, sequenceOptionsHelp(), sequencePatternHelp());
}

bool endsWithGlb(const std::string& s) {
    if (s.size() < 4)
        return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".glb";
}

// Bytes to mebibytes for messages, for example 3145728 bytes is 3.0.
double mib(uint64_t bytes) {
    return static_cast<double>(bytes) / (1 << 20);
}

// The largest glb whose page stays within the limit.
uint64_t largestGlb() {
    // viewerPageSize(0) is the page's fixed part. The glb is stored as base64, which turns each 3
    // bytes into 4 characters, so the remaining room is divided by 4 and multiplied by 3.
    const uint64_t frame = viewerPageSize(0);
    return (kMaxViewerPageBytes - frame) / 4 * 3;
}

// Both limit messages go through here; pageBytes is the size of page the input would have made.
void tooLarge(const std::string& what, uint64_t pageBytes) {
    std::fprintf(stderr,
                 "fraskel view: %s makes a page of more than %.0f MiB (%.0f MiB), too large for "
                 "a browser to open well; nothing written: view a part of the sequence with "
                 "--frames A-B\n",
                 what.c_str(), mib(kMaxViewerPageBytes), mib(pageBytes));
}

// Returns the command's exit status, 0 or 1; writeViewerPage takes the glb's path and the page
// path.
int writePage(const std::string& glb, const std::string& output, uint64_t glbBytes) {
    std::string error;
    if (!writeViewerPage(glb, output, error)) {
        std::fprintf(stderr, "fraskel view: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: page of %.1f MiB (glb %.1f MiB)\n", output.c_str(),
                mib(viewerPageSize(glbBytes)), mib(glbBytes));
    return 0;
}

// A page of something that is not a glb would only fail in the browser: check the header (magic,
// version 2, the length the file really has).
bool isGlb(const std::string& path, uint64_t size) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char h[12] = {};
    // A file shorter than 12 bytes leaves read false and is refused.
    const bool read = std::fread(h, 1, sizeof h, f) == sizeof h;
    std::fclose(f);
    // Little-endian 32-bit field at the given byte offset.
    auto u32 = [&](int at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 |
               uint32_t(h[at + 3]) << 24;
    };
    // The length field must equal the size found on disk, so a truncated or extended file is
    // refused.
    return read && u32(0) == 0x46546C67u && u32(4) == 2 && u32(8) == size;
}

// The size is checked before the header, so an oversized file is refused without being opened; a
// failure to get the size exits with 1.
int viewGlb(const GlbCommandOptions& o) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(o.input, ec);
    if (ec) {
        std::fprintf(stderr, "fraskel view: %s: %s\n", o.input.c_str(), ec.message().c_str());
        return 1;
    }
    if (size > largestGlb()) {
        tooLarge(o.input, viewerPageSize(size));
        return 1;
    }
    if (!isGlb(o.input, size)) {
        std::fprintf(stderr, "fraskel view: %s: not a binary glTF 2.0 file (.glb)\n",
                     o.input.c_str());
        return 1;
    }
    return writePage(o.input, o.output, size);
}

void reportSkip(const SkippedFrame& frame) {
    std::fprintf(stderr, "fraskel view: skipped frame %d: %s\n", frame.number,
                 frame.reason.c_str());
}

// Frames left out under --skip-bad are reported through reportSkip as they are skipped, then
// summed up as a range list on standard output.
int viewSequence(GlbCommandOptions& o) {
    Sequence sequence;
    std::string error;
    if (!resolveGlbInput(o.input, o.sequence, o.hasRange, sequence, error)) {
        std::fprintf(stderr, "fraskel view: %s\n", error.c_str());
        return 1;
    }

    // The glb goes next to the page and is removed once it is inside; the writer stops as soon
    // as the frames so far would make the page too large.
    const std::string glb = o.output + ".glb.part";
    // Given the same limit as a .glb input, so a sequence too large for a page stops early instead
    // of being converted in full.
    o.glb.glb.sizeLimit = largestGlb();
    if (!sequence.name.empty())
        o.glb.glb.name = sequence.name;
    SequenceGlbReport report;
    const bool ok = writeGlbUntilInterrupted(sequence, glb, o, report, reportSkip);
    if (!ok) {
        std::error_code ec;
        // The partial glb is removed on every failure, so nothing is left beside the page.
        fs::remove(glb, ec);
        // A stop at the size limit is recognised by the start of the writer's error text. The page
        // size reported is the one a glb a single byte past the limit would make.
        if (report.error.rfind("the output would exceed", 0) == 0)
            tooLarge(sequence.pattern.empty() ? o.input : sequence.pattern,
                     viewerPageSize(largestGlb() + 1));
        else
            std::fprintf(stderr, "fraskel view: %s; %s not written\n", report.error.c_str(),
                         o.output.c_str());
        return 1;
    }
    if (!report.skipped.empty()) {
        std::vector<int32_t> numbers;
        for (const SkippedFrame& f : report.skipped)
            numbers.push_back(f.number);
        std::printf("skipped %zu of %zu frames: %s\n", report.skipped.size(),
                    sequence.frames.size(), frameRangeText(numbers).c_str());
    }
    const int status = writePage(glb, o.output, report.summary.bytes);
    std::error_code ec;
    // Removed whether or not the page was written.
    fs::remove(glb, ec);
    return status;
}

} // namespace

// parseGlbCommandOptions returns a status to stop with, or a negative value to go on. The input's
// extension alone then chooses between the two paths.
int cmdView(int argc, char** argv) {
    GlbCommandOptions o;
    const int status = parseGlbCommandOptions(argc, argv, {"view", "input", "OUT.html", usage}, o);
    if (status >= 0)
        return status;
    if (endsWithGlb(o.input))
        return viewGlb(o);
    return viewSequence(o);
}
