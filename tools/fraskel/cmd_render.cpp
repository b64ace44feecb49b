// fraskel render: pictures of converted frames — one PNG, one PNG per frame of a range, or a
// contact sheet — all with one camera framed on every frame of the range.
#include "commands.h"

#include "tools/render/render.h"
#include "tools/render/render_sequence.h"
#include "tools/render/sheet.h"
#include "tools/sequence/sequence.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Parses the render arguments, resolves the input to a lone file or a sequence, and checks that
// the output fits the range before any work starts. The output is one PNG, one PNG per frame, or a
// contact sheet. It then converts every frame and frames one camera on the bounds of all of them.
// drawPictures gives each drawn picture to a callback that either places it as a labelled tile in
// a shared sheet image or writes it to its own file, and records per-frame results in an Outcome.
// report prints what was written and turns the Outcome into the exit status. The camera needs
// every frame converted first, and report reads the vectors that drawPictures sized to the frame
// count.
constexpr int kDefaultPictureSide = 512;
constexpr int kDefaultTileSide = 256;
// Upper bound for --jobs, checked by parseCount; the help text's range of 1 to 256 repeats it.
constexpr unsigned kMaxJobs = 256;

// Printed to standard output for --help and to standard error after argument errors; the two %s
// take the sequence option and pattern help shared with other commands.
void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: fraskel render PATTERN|FILE.obj -o OUT.png [options]\n"
                 "\n"
                 "Draws converted frames exactly as the node gets them. One camera is framed on\n"
                 "the bounding box of every frame of the range, so motion shows between pictures.\n"
                 "  FILE.obj -o OUT.png            that one frame\n"
                 "  PATTERN --frame N -o OUT.png   frame N\n"
                 "  PATTERN -o dir/f_####.png      one PNG per frame; the run of # in the file\n"
                 "                                 name becomes the zero-padded frame number\n"
                 "  PATTERN --sheet COLSxROWS -o sheet.png   a contact sheet: one labelled tile\n"
                 "                                 per frame in reading order, COLS x ROWS equal\n"
                 "                                 to the number of frames\n"
                 "\n"
                 "options:\n"
                 "  -o OUT.png        output file (required)\n"
                 "  --frame N         draw frame N only\n"
                 "  --sheet CxR       a contact sheet of C columns and R rows\n"
                 "  --size WxH        picture size, of each tile on a sheet (default 512x512,\n"
                 "                    tiles 256x256); at most 16384 a side, sheets included\n"
                 "  --shade MODE      lit|normal|tangent|binormal|uv|checker (default lit)\n"
                 "  --view VIEW       front|back|left|right|top|persp (default persp)\n"
                 "  --jobs N          worker threads (default: the machine's hardware threads)\n"
                 "  --skip-bad        exit 0 even when frames are missing or fail to convert\n"
                 "%s\n%s\n"
                 "A missing or failed frame is drawn as a marked empty picture (dark red, a red\n"
                 "cross, labelled 'N missing' or 'N failed'). NaN triangles are skipped with a\n"
                 "note. Exit status: 0 done, 1 a frame missing or failed (unless --skip-bad) or\n"
                 "a file could not be written, 2 bad arguments.\n",
                 sequenceOptionsHelp(), sequencePatternHelp());
}

// Everything parseOptions collects. width and height start at the picture default and drop to the
// tile default only when --sheet is given without --size.
struct Options {
    std::string input, output;
    SequenceOptions sequence;
    bool rangeGiven = false; // --frames, --start or --stop
    bool hasFrame = false;
    // Meaningful only when hasFrame is set; parseOptions keeps it within 0 to kMaxFrameNumber.
    int32_t frame = 0;
    bool sheet = false;
    int columns = 1, rows = 1;
    bool sizeGiven = false;
    int width = kDefaultPictureSide, height = kDefaultPictureSide;
    Shade shade = Shade::lit;
    View view = View::persp;
    // Stays 0 until --jobs is given, and is passed as it is to both the convert and the draw pass.
    unsigned jobs = 0;
    bool skipBad = false;
};

// Accepts only whole decimal text within 1..limit. from_chars must consume every character, so
// '8x' fails even though 8 was parsed, and '0' or '300' against a limit of 256 fail the range
// check.
bool parseCount(const std::string& text, unsigned limit, unsigned& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return !text.empty() && r.ec == std::errc() && r.ptr == end && value >= 1 && value <= limit;
}

// Returns -1 to go on, else the exit status (0 after --help, 2 for bad arguments).
int parseOptions(int argc, char** argv, Options& o) {
    std::string error, value;
    // Prints one 'fraskel render:' line to standard error and yields 2, the bad-argument status,
    // so each argument error is a one-line return.
    auto bad = [&](const std::string& message) {
        std::fprintf(stderr, "fraskel render: %s\n", message.c_str());
        return 2;
    };
    // i advances by the number of arguments each branch consumed (used), so an option's value is
    // never taken as the input; --help returns at once even after other arguments.
    for (int i = 0; i < argc;) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            usage(stdout);
            return 0;
        }
        // The shared sequence options are tried first: a negative count means a malformed value,
        // and a positive count is how many arguments were taken.
        int used = parseSequenceOption(argc, argv, i, o.sequence, error);
        if (used < 0) return bad(error);
        if (used > 0) {
            // Compared by prefix, so any option taken by the shared parser whose name begins with
            // one of these marks a range as given, which makes --frame conflict below.
            if (!std::strncmp(a, "--frames", 8) || !std::strncmp(a, "--start", 7) ||
                !std::strncmp(a, "--stop", 6))
                o.rangeGiven = true;
            i += used;
            continue;
        }
        // parseOptionValue returns 0 when the argument is not this option, so the || chain tries
        // -o and then --output; a nonzero count is left in used for the i += used below.
        if ((used = parseOptionValue(argc, argv, i, "-o", o.output, error)) ||
            (used = parseOptionValue(argc, argv, i, "--output", o.output, error))) {
            if (used < 0) return bad(error);
        } else if ((used = parseOptionValue(argc, argv, i, "--frame", value, error))) {
            const char* end = value.data() + value.size();
            const auto r = std::from_chars(value.data(), end, o.frame);
            if (used < 0) return bad(error);
            // The whole text must be a number within 0..kMaxFrameNumber: '12a', '-3' and a number
            // too large for int32 are all refused.
            if (value.empty() || r.ec != std::errc() || r.ptr != end || o.frame < 0 ||
                o.frame > kMaxFrameNumber)
                return bad("--frame: '" + value + "' is not a frame number (0 to 999999999)");
            o.hasFrame = true;
        } else if ((used = parseOptionValue(argc, argv, i, "--sheet", value, error))) {
            if (used < 0) return bad(error);
            // Columns and rows only share the picture-side bound here; the pixel size of the whole
            // sheet is checked after every argument has been read.
            if (!parseSize(value, kMaxPictureSide, o.columns, o.rows, error))
                return bad("--sheet: " + error);
            o.sheet = true;
        } else if ((used = parseOptionValue(argc, argv, i, "--size", value, error))) {
            if (used < 0) return bad(error);
            if (!parseSize(value, kMaxPictureSide, o.width, o.height, error))
                return bad("--size: " + error);
            o.sizeGiven = true;
        } else if ((used = parseOptionValue(argc, argv, i, "--shade", value, error))) {
            if (used < 0) return bad(error);
            if (!parseShade(value, o.shade))
                return bad("--shade: unknown mode '" + value + "' (" + shadeNames() + ")");
        } else if ((used = parseOptionValue(argc, argv, i, "--view", value, error))) {
            if (used < 0) return bad(error);
            if (!parseView(value, o.view))
                return bad("--view: unknown view '" + value + "' (" + viewNames() + ")");
        } else if ((used = parseOptionValue(argc, argv, i, "--jobs", value, error))) {
            if (used < 0) return bad(error);
            if (!parseCount(value, kMaxJobs, o.jobs))
                return bad("--jobs: '" + value + "' is not a number of threads (1 to 256)");
        } else if (!std::strcmp(a, "--skip-bad")) {
            o.skipBad = true;
            used = 1;
        } else if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "fraskel render: unknown option '%s'\n", a);
            usage(stderr);
            return 2;
        } else if (!o.input.empty()) {
            return bad(std::string("unexpected argument '") + a + "' (one PATTERN or FILE only)");
        } else {
            o.input = a;
            used = 1;
        }
        i += used;
    }
    // These checks run after the loop, so they see the final state whatever order the options came
    // in.
    if (o.input.empty()) {
        std::fprintf(stderr, "fraskel render: missing argument PATTERN or FILE.obj\n");
        usage(stderr);
        return 2;
    }
    if (o.output.empty()) return bad("missing -o OUT.png");
    // --frame is turned into a one-frame range in resolveInput, so it cannot be combined with an
    // explicit range or with a sheet.
    if (o.hasFrame && (o.rangeGiven || o.sheet))
        return bad("--frame N draws one frame: it does not go with --frames, --start, --stop "
                   "or --sheet");
    // Only the default changes for sheets; an explicit --size is kept as the tile size.
    if (o.sheet && !o.sizeGiven) o.width = o.height = kDefaultTileSide;
    // The product is taken in 64 bits. For example, --sheet 10x2 with 2048x2048 tiles is 20480
    // pixels wide and is refused against the 16384 the message names.
    if (o.sheet && (int64_t(o.columns) * o.width > kMaxPictureSide ||
                    int64_t(o.rows) * o.height > kMaxPictureSide))
        return bad("--sheet " + std::to_string(o.columns) + "x" + std::to_string(o.rows) + " of " +
                   std::to_string(o.width) + "x" + std::to_string(o.height) +
                   " tiles is larger than 16384 pixels a side; give a smaller --size");
    return -1;
}

// Where the frame number goes in the output name: the last run of # in its file name.
struct OutputPattern {
    // before holds the path up to the run and after holds the rest; with no run, before is the
    // whole path and after is empty.
    std::string before, after;
    int digits = 0; // 0: no run of #, the name is used as it stands
};

// Finds the last '#' and walks back over its run, stopping at the start of the file name, so a '#'
// in a folder name is never used. 'out/f_####.png' gives before 'out/f_', digits 4 and after
// '.png'. For 'a#b/x.png' the '#' lies before leafStart, so the name is kept whole. Both '/' and
// '\' count as separators.
OutputPattern outputPattern(const std::string& path) {
    OutputPattern p;
    const size_t leaf = path.find_last_of("/\\");
    const size_t leafStart = leaf == std::string::npos ? 0 : leaf + 1;
    const size_t last = path.find_last_of('#');
    if (last == std::string::npos || last < leafStart) {
        p.before = path;
        return p;
    }
    size_t first = last;
    while (first > leafStart && path[first - 1] == '#')
        --first;
    p.before = path.substr(0, first);
    p.after = path.substr(last + 1);
    p.digits = static_cast<int>(last + 1 - first);
    return p;
}

// Pads with zeros up to the run's width but never cuts the number short: frame 7 in a run of 4
// becomes '0007', and frame 123456 is written in full.
std::string outputName(const OutputPattern& p, int32_t number) {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < p.digits)
        digits.insert(0, static_cast<size_t>(p.digits) - digits.size(), '0');
    return p.before + digits + p.after;
}

// A bare file name has an empty parent and counts as present; an is_directory failure is caught in
// ec and reads as absent.
bool outputFolderExists(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    return folder.empty() || fs::is_directory(folder, ec);
}

// The frames to draw: a lone FILE.obj is that file alone; everything else is a sequence.
bool resolveInput(const Options& o, bool oneFile, Sequence& sequence, std::string& error) {
    std::error_code ec;
    if (oneFile && !o.hasFrame && !o.rangeGiven && fs::is_regular_file(o.input, ec)) {
        sequence = Sequence();
        sequence.pattern = o.input;
        sequence.frames.push_back({0, o.input, true, fs::path(o.input).filename().string()});
        return true;
    }
    SequenceOptions options = o.sequence;
    if (o.hasFrame) options.start = options.stop = o.frame;
    return resolveSequence(o.input, options, sequence, error);
}

// The frame number, plus ' failed' when the frame's file exists but did not convert or ' missing'
// when it does not, for example '12 missing'.
std::string tileLabel(const RenderedFrame& f) {
    std::string label = std::to_string(f.number);
    if (!f.ok) label += f.exists ? " failed" : " missing";
    return label;
}

// A sheet has exactly one tile per frame: a larger one would hold empty tiles, a smaller one
// would leave frames out. The message offers the layouts that fit, squarest first.
bool sheetFits(const Options& o, size_t frames, std::string& error) {
    const int64_t tiles = int64_t(o.columns) * o.rows;
    if (tiles == int64_t(frames)) return true;
    error = "--sheet " + std::to_string(o.columns) + "x" + std::to_string(o.rows) + " has " +
            std::to_string(tiles) + " tiles but the range holds " + std::to_string(frames) +
            (frames == 1 ? " frame" : " frames") + ": give a sheet of " + std::to_string(frames) +
            " tiles";
    std::string layouts;
    // Walks the row counts up to the square root of the frame count and keeps each divisor. With
    // 12 frames, rows 1, 2 and 3 give 12x1, 6x2 and 4x3, and prepending leaves '4x3, 6x2, 12x1'.
    for (int64_t rows = 1; rows * rows <= int64_t(frames); ++rows) {
        if (frames % rows) continue;
        // ascending rows: the squarest layouts come last, so prepend them
        const std::string pair = std::to_string(frames / rows) + "x" + std::to_string(rows);
        layouts = layouts.empty() ? pair : pair + ", " + layouts;
    }
    error += " (" + layouts + ")";
    error += " or change the range (--frames A-B or A-BxK for every K-th)";
    return false;
}

// Runs after drawing. A frame that is missing or failed prints its own error text; a converted
// frame may add notes on triangles dropped for non-finite coordinates or out-of-range indices.
void printNotes(const std::vector<RenderedFrame>& frames) {
    for (const RenderedFrame& f : frames) {
        if (!f.ok) { // the reason names the file
            std::fprintf(stderr, "fraskel render: %s\n", f.error.c_str());
            continue;
        }
        if (f.stats.nonFinite)
            std::fprintf(stderr,
                         "fraskel render: note: %s: %zu of %zu triangles have a NaN or infinite "
                         "coordinate and were skipped\n",
                         f.name.c_str(), f.stats.nonFinite, f.stats.triangles);
        if (f.stats.badIndices)
            std::fprintf(stderr,
                         "fraskel render: note: %s: %zu triangles with a vertex index out of "
                         "range were skipped\n",
                         f.name.c_str(), f.stats.badIndices);
    }
}

// Whether the output can take the frames of the range, and its folder exists.
bool outputFits(const Options& o, bool perFrame, size_t frames, std::string& error) {
    if (o.sheet && !sheetFits(o, frames, error)) return false;
    // Without a sheet or a # run there is a single output file, so the range must hold exactly one
    // frame.
    if (!o.sheet && !perFrame && frames != 1) {
        error = "the range holds " + std::to_string(frames) +
                " frames: give --frame N for one of them, --sheet COLSxROWS, or an output name "
                "with #### for one PNG per frame";
        return false;
    }
    // Checked before conversion, so a bad folder fails with status 2 before any frame is
    // converted.
    if (!outputFolderExists(o.output)) {
        error = o.output + ": the folder does not exist";
        return false;
    }
    return true;
}

// What the drawing pass leaves for the report.
struct Outcome {
    std::vector<std::string> written;     // per frame: the file written ("" for none)
    std::vector<std::string> writeErrors; // per frame: why its file could not be written
    std::string sheetError;               // why the sheet could not be written
    size_t bad = 0;                       // frames missing or failed
};

// Draws every frame with one camera: tiles into the sheet, or each picture into its own file.
Outcome drawPictures(const Options& o, const OutputPattern& pattern, bool perFrame,
                     SequenceRender& render, const Camera& camera) {
    const size_t count = render.frames().size();
    Outcome out;
    // Both vectors are sized to the frame count up front, so each worker writes only its own index
    // and report can index them for every frame.
    out.written.resize(count);
    out.writeErrors.resize(count);
    const SheetLayout layout{o.columns, o.rows, o.width, o.height};
    Image sheet;
    // The sheet is allocated once, at the column and row counts times the tile size, before any
    // worker places a tile into it.
    if (o.sheet) sheet.reset(layout.width(), layout.height(), kBackground);
    // workers touch only their own frame's entries and tile
    out.bad = render.draw(camera, o.shade, o.jobs, [&](size_t index, Image& picture) {
        const RenderedFrame& f = render.frames()[index];
        // Sheet tiles are always labelled so each tile names its frame; a picture written to its
        // own file is labelled only when the frame is missing or failed.
        if (o.sheet || !f.ok) drawLabel(picture, tileLabel(f));
        if (o.sheet) {
            drawTileBorder(picture);
            placeTile(sheet, layout, static_cast<int>(index), picture);
            return true;
        }
        // With no # run the single output name is used, which outputFits allows only for a range
        // of one frame.
        const std::string path = perFrame ? outputName(pattern, f.number) : o.output;
        // A failed write keeps its reason in writeErrors and leaves written empty, so report
        // prints the error instead of a result line.
        if (writePng(picture, path, out.writeErrors[index])) out.written[index] = path;
        return true;
    });
    // Written once, after every tile has been placed; a failure goes into sheetError.
    if (o.sheet) writePng(sheet, o.output, out.sheetError);
    return out;
}

// Standard output: what was written; standard error: why frames are missing, notes, write
// failures. Returns the exit status.
int report(const Options& o, bool loneFile, const SequenceRender& render, const Outcome& out) {
    const std::vector<RenderedFrame>& frames = render.frames();
    printNotes(frames);
    size_t unwritten = 0;
    // A sheet run leaves every written entry empty, so this loop prints result lines only for
    // per-frame files.
    for (size_t i = 0; i < frames.size(); ++i) {
        const RenderedFrame& f = frames[i];
        if (!out.writeErrors[i].empty()) {
            std::fprintf(stderr, "fraskel render: %s\n", out.writeErrors[i].c_str());
            ++unwritten;
        }
        if (out.written[i].empty()) continue;
        // A lone file is named by its file name alone; a sequence frame shows its number and its
        // file name, for example 'frame 12 (x.obj)'.
        const std::string frame =
            loneFile ? f.name : "frame " + std::to_string(f.number) + " (" + f.name + ")";
        std::printf("%s: %s, %zu triangles, %dx%d%s\n", out.written[i].c_str(), frame.c_str(),
                    f.stats.triangles, o.width, o.height, f.ok ? "" : ", marked empty");
    }
    if (o.sheet && !out.sheetError.empty()) {
        std::fprintf(stderr, "fraskel render: %s\n", out.sheetError.c_str());
        ++unwritten;
    } else if (o.sheet) {
        const std::string drawn =
            out.bad ? std::to_string(out.bad) + " missing or failed" : "all drawn";
        std::printf("%s: %dx%d tiles of %dx%d, %zu frames (%s)\n", o.output.c_str(), o.columns,
                    o.rows, o.width, o.height, frames.size(), drawn.c_str());
    }
    // The missing count is printed either way; --skip-bad only decides whether it fails the run.
    if (out.bad)
        std::fprintf(stderr, "fraskel render: %zu of %zu frames missing or failed%s\n", out.bad,
                     frames.size(), o.skipBad ? " (--skip-bad: not an error)" : "");
    std::fflush(stdout);
    // a file that could not be written fails the run whatever --skip-bad says
    return unwritten || (out.bad && !o.skipBad) ? 1 : 0;
}

} // namespace

// Exit 2 covers argument, input and output-fit errors found before any frame is converted; after
// that, report alone decides between 0 and 1.
int cmdRender(int argc, char** argv) {
    Options o;
    const int status = parseOptions(argc, argv, o);
    if (status >= 0) return status;

    const OutputPattern pattern = outputPattern(o.output);
    // A # run means one file per frame, except with --sheet, where the output is a single picture
    // whatever its name.
    const bool perFrame = !o.sheet && pattern.digits > 0;
    Sequence sequence;
    std::string error;
    // The lone-file shortcut is offered only when the output is a single picture.
    if (!resolveInput(o, !o.sheet && !perFrame, sequence, error)) {
        std::fprintf(stderr, "fraskel render: %s\n", error.c_str());
        return 2;
    }
    const size_t count = sequence.frames.size();
    // An empty canonical name is taken to mean a lone file, which report names by its file name
    // only.
    const bool loneFile = sequence.canonical.empty();
    if (!outputFits(o, perFrame, count, error)) {
        std::fprintf(stderr, "fraskel render: %s\n", error.c_str());
        return 2;
    }

    // convert every frame, then frame one camera on all of them
    SequenceRender render(sequence);
    ConvertOptions convertOptions;
    // The same --jobs value drives both conversion and drawing.
    convertOptions.jobs = o.jobs;
    render.convert(convertOptions);
    // Framed on the bounds of every converted frame and on the output size (a single tile's size
    // on a sheet), so every picture shares one camera.
    const Camera camera = frameCamera(render.bounds(), o.view, o.width, o.height);

    const Outcome out = drawPictures(o, pattern, perFrame, render, camera);
    return report(o, loneFile, render, out);
}
