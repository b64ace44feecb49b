// Resolving a typed pattern into the frames of a sequence: read the pattern, list the numbered
// files, choose the numbering that names them, take the requested window, and set the node's
// attributes so that the node names the very same files.
#include "sequence.h"

#include "frame_pattern.h"
#include "kvt_frameNaming.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace fs = std::filesystem;
using namespace sequence_detail;

namespace {

// A window is "much wider" than the files when more than this many of its frames, and more than
// twice as many as it has files, are missing.
constexpr int64_t kWideMissing = 10;

// The numbered files that one padding names, lowest number first.
struct Numbering {
    // A padding of 0 means no leading zeros are written.
    int padding = 0; // 0: no zero padding
    std::vector<const NumberedEntry*> files;
    // Folders are counted apart from files so that the refusal can say the pattern names folders,
    // not files.
    size_t folders = 0; // entries of the same names that are folders
};

// An entry belongs to a padding only when its number, written back with that padding, gives its
// digits exactly. A name written with another width falls to another numbering.
bool namesEntry(const NumberedEntry& entry, int padding) {
    return entry.digits == kvt::frameText(entry.number, padding > 0, padding);
}

// files points into `entries`, so that vector must outlive the Numbering and must not grow while
// the Numbering is used.
Numbering numberingFor(const std::vector<NumberedEntry>& entries, int padding) {
    Numbering n;
    n.padding = padding;
    for (const NumberedEntry& e : entries) {
        if (!namesEntry(e, padding)) continue;
        if (e.kind == NumberedEntry::Folder)
            ++n.folders;
        else
            n.files.push_back(&e);
    }
    // Sorting puts the lowest number at the front and the highest at the back; the window and the
    // messages read both ends.
    std::sort(n.files.begin(), n.files.end(),
              [](const NumberedEntry* a, const NumberedEntry* b) { return a->number < b->number; });
    return n;
}

std::string relativeName(const FramePattern& pattern, const std::string& digits) {
    std::string below = pattern.below;
    // The first character of below is its separator; names built here always write it as '/'.
    if (!below.empty()) below[0] = '/';
    return pattern.prefix + digits + pattern.suffix + below;
}

std::string filesText(size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

// "walk_0001.obj … walk_0024.obj"
std::string namesText(const FramePattern& pattern, const Numbering& n) {
    // Callers pass only a Numbering whose files are not empty.
    std::string text = relativeName(pattern, n.files.front()->digits);
    if (n.files.size() > 1) text += " … " + relativeName(pattern, n.files.back()->digits);
    return text;
}

// "walk_0001.obj … walk_0024.obj (24 files)"
std::string foundText(const FramePattern& pattern, const Numbering& n) {
    return namesText(pattern, n) + " (" + filesText(n.files.size()) + ")";
}

// Reads the typed argument: a pattern with a frame field, one file of a sequence, or a folder.
bool readPattern(const std::string& argument, const SequenceOptions& options, FramePattern& pattern,
                 bool& pickedMissing, std::string& error) {
    // Reset first so that a value from an earlier call never survives an early return.
    pickedMissing = false;
    if (argument.empty()) {
        error = "the pattern is empty";
        return false;
    }
    bool hasField = false;
    if (!parseFramePattern(argument, options.placeholder, pattern, hasField, error)) return false;
    // Without a frame field, the text is either a folder holding one sequence or one numbered file
    // of a sequence.
    if (!hasField) {
        std::error_code ec;
        const fs::file_status status = fs::status(fs::u8path(argument), ec);
        std::string folder, leaf;
        splitFolder(argument, folder, leaf);
        if (fs::is_directory(status)) {
            // A trailing separator leaves the leaf empty, so the folder part without that
            // separator is searched; otherwise the whole argument names the folder.
            if (!soleSequenceInFolder(leaf.empty() ? folder : argument, pattern, error))
                return false;
        } else if (leaf.empty()) {
            error = "no folder " + argument;
            return false;
        } else if (!patternOfFile(argument, pattern)) {
            // The message differs for a name that exists but has no digits and a name that does
            // not exist at all.
            error = fs::exists(status)
                        ? "'" + argument + "' has no frame number in its name; a sequence's " +
                              "files are numbered (walk_0001.obj): give a pattern such as " +
                              "walk_####.obj"
                        : "no such file or folder: " + argument;
            return false;
        } else {
            // The pattern still comes from the name's digits when that file is absent, so that
            // choosePadding can suggest the pattern the files on disk follow before refusing.
            // symlink_status counts a broken link as present.
            pickedMissing = !fs::exists(fs::symlink_status(fs::u8path(argument), ec));
        }
    }
    // A negative padding means --padding was not given. Otherwise it replaces the width read from
    // the pattern and rules out every other width.
    if (options.padding >= 0) {
        pattern.minDigits = options.padding;
        pattern.exactWidth = true;
    }
    return true;
}

// What to say when the pattern names none of the files on disk.
std::string noMatchText(const std::string& argument, const FramePattern& pattern,
                        const Numbering& best, const Numbering& folders) {
    // Hints are tried in order: a padding that names files, then folders of matching names, then
    // the folder's other sequences.
    const std::string looked = "no " + argument;
    if (!best.files.empty())
        return looked + "; found " + foundText(pattern, best) + ": try " +
               patternText(pattern, best.padding, false);
    if (folders.folders > 0)
        return "'" + argument + "' names folders, not files: give the OBJ file inside them, " +
               "e.g. " + patternText(pattern, folders.padding, false) + "/mesh.obj";
    const std::vector<std::string> others = otherSequences(pattern, 3);
    const std::string where = pattern.folder.empty() ? "" : " in " + pattern.folder;
    if (others.empty()) return looked + ": no numbered files like it" + where;
    std::string text = looked + "; found" + where + ": ";
    for (size_t i = 0; i < others.size(); ++i)
        text += (i ? ", " : "") + others[i];
    return text;
}

// The padding that names the files: the pattern's when it names the most files, else a refusal
// that says which pattern names them all.
bool choosePadding(const std::string& argument, const FramePattern& pattern,
                   const std::vector<NumberedEntry>& entries, bool pickedMissing, Numbering& chosen,
                   std::string& error) {
    // The candidates are no padding, the pattern's own width, and the width of every name with a
    // leading zero. Names without a leading zero suggest no width. For example, walk_0001 to
    // walk_0024 with walk_%04d.obj give {0, 4}.
    std::vector<int> paddings{0};
    if (pattern.minDigits > 1) paddings.push_back(pattern.minDigits);
    for (const NumberedEntry& e : entries)
        if (e.digits.size() > 1 && e.digits[0] == '0')
            paddings.push_back(static_cast<int>(e.digits.size()));
    std::sort(paddings.begin(), paddings.end());
    paddings.erase(std::unique(paddings.begin(), paddings.end()), paddings.end());

    // A width of 1 asks for nothing beyond an unpadded number, so it counts as padding 0.
    const int wanted = pattern.minDigits > 1 ? pattern.minDigits : 0;
    // With --padding, only that exact width is allowed. Otherwise the width must be at least the
    // pattern's. For a picked file, its digits must come back unchanged, so walk_0007.obj rules
    // out padding 0.
    auto allowed = [&](int padding) {
        if (pattern.exactWidth) return padding == wanted;
        if (padding < wanted) return false;
        if (pattern.mustMatch.empty()) return true;
        int64_t picked = 0;
        const std::string& digits = pattern.mustMatch;
        const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), picked);
        // Digits that do not parse as a number, or that exceed kMaxFrameNumber, allow no padding.
        if (res.ec != std::errc() || picked > kMaxFrameNumber) return false;
        return digits == kvt::frameText(static_cast<int32_t>(picked), padding > 0, padding);
    };
    Numbering best, bestAllowed, mostFolders;
    bool anyAllowed = false;
    // The paddings run in ascending order and only a strictly larger count replaces the best, so
    // ties go to the smaller padding. The first allowed padding is kept even when it names no
    // files.
    for (int padding : paddings) {
        Numbering n = numberingFor(entries, padding);
        if (n.files.size() > best.files.size()) best = n;
        if (n.folders > mostFolders.folders) mostFolders = n;
        if (allowed(padding) && (!anyAllowed || n.files.size() > bestAllowed.files.size())) {
            bestAllowed = n;
            anyAllowed = true;
        }
    }
    if (bestAllowed.files.empty()) {
        error = noMatchText(argument, pattern, best, mostFolders);
        return false;
    }
    // A picked file that is absent is refused even when its sequence is found; the message gives
    // the pattern to type instead.
    if (pickedMissing) {
        error = "no " + argument + "; found " + foundText(pattern, bestAllowed) + ": try " +
                patternText(pattern, bestAllowed.padding, false);
        return false;
    }
    // For example, walk_####.obj with walk_0001 to walk_0012 and walk_1 to walk_30 on disk allows
    // 12 files at padding 4, while padding 0 names 30. This is refused unless --padding 4 asks for
    // the 12.
    if (bestAllowed.files.size() < best.files.size() && !pattern.exactWidth) {
        error = argument + " names " + std::to_string(bestAllowed.files.size()) + " of the " +
                filesText(best.files.size()) + " numbered like it (" + namesText(pattern, best) +
                "): try " + patternText(pattern, best.padding, false) + ", or give --padding " +
                std::to_string(bestAllowed.padding) + " to take only those " +
                std::to_string(bestAllowed.files.size());
        return false;
    }
    chosen = bestAllowed;
    return true;
}

struct Window {
    // count is 64-bit so that a window wider than the int32 range can be measured and refused.
    int32_t start = 0, stop = 0, step = 1;
    int32_t display = 0;
    int64_t count = 0;
};

// The frames asked for: --frames or --start/--stop, else every number from the lowest file to the
// highest. A window far wider than the files is refused unless asked for.
bool chooseWindow(const std::string& argument, const SequenceOptions& options,
                  const Numbering& files, Window& w, std::string& error) {
    // start and stop are optional values; either one set conflicts with --frames.
    if (!options.frames.empty() && (options.start || options.stop)) {
        error = "give --frames or --start / --stop, not both";
        return false;
    }
    // The disk's lowest and highest numbers are the defaults that --frames or --start/--stop may
    // replace.
    w.start = files.files.front()->number;
    w.stop = files.files.back()->number;
    if (!options.frames.empty() && !parseFrameRange(options.frames, w.start, w.stop, w.step, error))
        return false;
    if (options.start) w.start = *options.start;
    if (options.stop) w.stop = *options.stop;
    if (w.stop < w.start) {
        error = "the window ends (" + std::to_string(w.stop) + ") before it starts (" +
                std::to_string(w.start) + ")";
        return false;
    }
    // For example, 1-24 with step 5 holds (24 - 1) / 5 + 1 = 5 frames: 1, 6, 11, 16, 21.
    w.count = (int64_t(w.stop) - w.start) / w.step + 1;
    if (w.count > kMaxSequenceFrames) {
        error = "the window " + std::to_string(w.start) + "-" + std::to_string(w.stop) + " holds " +
                std::to_string(w.count) + " frames; at most " + std::to_string(kMaxSequenceFrames);
        return false;
    }
    // Moves stop back onto the last frame of the window, which is 21 in the example above, so that
    // stop is a frame actually read.
    w.stop = static_cast<int32_t>(w.start + (w.count - 1) * w.step);
    int64_t present = 0;
    // Only files that lie on the window's step grid count as present.
    for (const NumberedEntry* e : files.files)
        if (e->number >= w.start && e->number <= w.stop && (e->number - w.start) % w.step == 0)
            ++present;
    const int64_t missing = w.count - present;
    // For example, a window of 1-100 over 24 files misses 76, which is more than 10 and more than
    // 48, so it is refused. The window 1-30 misses 6 and is taken.
    if (!options.allowWideRange && missing > kWideMissing && missing > 2 * present) {
        error = "the window " + std::to_string(w.start) + "-" + std::to_string(w.stop) +
                " asks for " + std::to_string(w.count) + " frames but " + argument + " has " +
                filesText(static_cast<size_t>(present)) +
                " in it (files on disk: " + std::to_string(files.files.front()->number) + "-" +
                std::to_string(files.files.back()->number) +
                "); --allow-wide-range takes the window anyway";
        return false;
    }
    // The display frame defaults to the start. The sum is checked in 64 bits so that sceneFrameOf
    // stays within int32 for every frame.
    w.display = options.display ? *options.display : w.start;
    if (int64_t(w.display) + (int64_t(w.stop) - w.start) > INT32_MAX) {
        error = "--display " + std::to_string(w.display) + " puts the last frame beyond scene " +
                "frame 2147483647";
        return false;
    }
    return true;
}

// A character that occurs nowhere else in the node's file name, so it marks only the number.
char nodePlaceholder(char preferred, const std::string& text) {
    // The node replaces every copy of this character with the number, so it must appear nowhere
    // else in the name. The order tried is the preferred character, then a short list, then every
    // printable ASCII character. '\0' means none is free.
    if (text.find(preferred) == std::string::npos) return preferred;
    for (char c : std::string("#@%&!~^=+"))
        if (text.find(c) == std::string::npos) return c;
    for (int c = 33; c < 127; ++c)
        if (text.find(static_cast<char>(c)) == std::string::npos) return static_cast<char>(c);
    return '\0';
}

// The name comes from the first non-empty choice: the prefix without trailing separators, then the
// stem of the file below a numbered folder, then the stem of the suffix, then the folder's last
// part. For example, walk_####.obj gives "walk". ####.obj gives the folder name, because the stem
// of ".obj" is empty.
std::string sequenceName(const FramePattern& pattern) {
    auto trimmed = [](std::string s) {
        while (!s.empty() && std::string("_.- ").find(s.back()) != std::string::npos)
            s.pop_back();
        return s;
    };
    // Without a dot, rfind returns npos and the whole string is kept.
    auto stem = [](const std::string& s) { return s.substr(0, s.rfind('.')); };
    std::string folder, leaf;
    for (const std::string& candidate :
         {trimmed(pattern.prefix),
          trimmed(stem(pattern.below.empty() ? "" : pattern.below.substr(1))),
          trimmed(stem(pattern.suffix))}) {
        if (!candidate.empty()) return candidate;
    }
    splitFolder(pattern.folder, folder, leaf);
    return leaf.empty() ? "sequence" : leaf;
}

bool fillSequence(const std::string& argument, const FramePattern& pattern, const Numbering& files,
                  const Window& w, const SequenceOptions& options, Sequence& out,
                  std::string& error) {
    out = Sequence();
    out.pattern = argument;
    out.folder = pattern.folder.empty() ? "." : pattern.folder;
    out.name = sequenceName(pattern);
    out.padding = files.padding;
    out.step = w.step;
    // The canonical text is always in # form, relative to the folder, with the chosen padding,
    // whatever form the user typed.
    out.canonical = patternText(FramePattern{FieldForm::Placeholder, '#', 1, false, "",
                                             pattern.prefix, pattern.suffix, pattern.below, ""},
                                files.padding, true);
    out.filesOnDisk = files.files.size();
    out.firstOnDisk = files.files.front()->number;
    out.lastOnDisk = files.files.back()->number;

    // A set gives a constant-time existence check for each frame of the window.
    std::unordered_set<int32_t> present;
    for (const NumberedEntry* e : files.files)
        present.insert(e->number);
    out.frames.reserve(static_cast<size_t>(w.count));
    for (int64_t i = 0; i < w.count; ++i) {
        // start + i * step never passes stop, which chooseWindow placed inside int32.
        const int32_t number = static_cast<int32_t>(w.start + i * w.step);
        SequenceFrame frame;
        frame.number = number;
        frame.name =
            relativeName(pattern, kvt::frameText(number, files.padding > 0, files.padding));
        frame.path = joinFolder(pattern.folder, frame.name);
        frame.exists = present.count(number) > 0;
        out.frames.push_back(std::move(frame));
    }

    // the node's attributes
    const std::string before = joinFolder(pattern.folder, pattern.prefix);
    const std::string after = pattern.suffix + pattern.below;
    NodeSettings& node = out.node;
    // Checking the whole name around the number, folder included, keeps the marker from appearing
    // anywhere except the frame field.
    node.paddingChar = nodePlaceholder(options.placeholder, before + after);
    if (node.paddingChar == '\0') {
        error = "'" + argument + "' uses every printable character; the node needs one that " +
                "does not occur in the name";
        return false;
    }
    node.filename = before + node.paddingChar + after;
    node.leadingZeros = files.padding > 0;
    node.paddingSize = files.padding;
    node.startFrame = w.start;
    node.stopFrame = w.stop;
    node.displayFrame = w.display;
    // The node must name each frame exactly as found; a mismatch would play other files.
    for (const SequenceFrame& frame : {out.frames.front(), out.frames.back()}) {
        const std::string named =
            kvt::substituteFrame(node.filename.data(), node.filename.size(), node.paddingChar,
                                 kvt::frameText(frame.number, node.leadingZeros, node.paddingSize));
        if (named != frame.path) {
            error = "internal error: the node would read " + named + " for " + frame.path;
            return false;
        }
    }
    return true;
}

// Each step relies on the one before it. Listing needs the pattern's folder, prefix and suffix.
// choosePadding ensures at least one file, whose first and last numbers chooseWindow and
// fillSequence read.
bool resolve(const std::string& argument, const SequenceOptions& options, Sequence& out,
             std::string& error) {
    // read the pattern
    FramePattern pattern;
    bool pickedMissing = false;
    if (!readPattern(argument, options, pattern, pickedMissing, error)) return false;
    // list the numbered entries of its folder
    std::vector<NumberedEntry> entries;
    if (!listNumberedEntries(pattern, entries, error)) return false;
    // choose the numbering that names them
    Numbering files;
    if (!choosePadding(argument, pattern, entries, pickedMissing, files, error)) return false;
    // take the requested window
    Window window;
    if (!chooseWindow(argument, options, files, window, error)) return false;
    // list the frames and set the node up to read the same files
    return fillSequence(argument, pattern, files, window, options, out, error);
}

} // namespace

bool resolveSequence(const std::string& argument, const SequenceOptions& options, Sequence& out,
                     std::string& error) {
    // Filesystem and allocation exceptions become an error message and a false result, so callers
    // only need to check the return value.
    try {
        return resolve(argument, options, out, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory while listing " + argument;
    } catch (const std::exception& e) { // names the platform cannot convert, and the like
        error = "cannot list " + argument + ": " + e.what();
    }
    return false;
}

// For example, display frame 1001 with start 1 puts frame 5 at scene frame 1005. The sum is formed
// in 64 bits before narrowing.
int32_t sceneFrameOf(const Sequence& sequence, const SequenceFrame& frame) {
    return static_cast<int32_t>(int64_t(sequence.node.displayFrame) + frame.number -
                                sequence.node.startFrame);
}

// Runs of consecutive numbers collapse into ranges, and a run of two stays as a pair. For example,
// the ascending list 1, 2, 3, 5, 7, 8 gives "1-3, 5, 7, 8".
std::string frameRangeText(const std::vector<int32_t>& numbers) {
    std::string text;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(numbers[i]);
        if (j > i) text += (j == i + 1 ? ", " : "-") + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}
