#pragma once
// OBJ sequences as users name them: the pattern forms (walk_####.obj, walk_%04d.obj, walk_$F4.obj,
// one file of the sequence, a folder, a frame number in a folder name), the frame range options,
// and the node attributes that make the kvtObjSequence node read exactly the files found.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Frame numbers the node can name: it formats at most nine digits.
constexpr int32_t kMaxFrameNumber = 999999999;
// Frames one sequence may hold; a window beyond this is a typing error, not a sequence.
constexpr int64_t kMaxSequenceFrames = 1000000;

// Set by the range and pattern options every sequence command takes.
struct SequenceOptions {
    std::optional<int32_t> start, stop; // --start / --stop
    std::string frames;                 // --frames 1-24 or 1-24x2
    char placeholder = '#';             // --char
    int padding = -1;                   // --padding (-1: from the pattern / files on disk)
    bool allowWideRange = false;        // --allow-wide-range
    std::optional<int32_t> display;     // --display: scene frame of the first file
};

// Consumes one range/pattern option at argv[i] (both "--opt value" and "--opt=value"); returns 0
// when argv[i] is not such an option, -1 on a bad value (message in error), else args consumed.
int parseSequenceOption(int argc, char** argv, int i, SequenceOptions& options, std::string& error);
// A command's own option `name` at argv[i], as "--name value" or "--name=value": 0 when argv[i]
// is not it, -1 when its value is missing (message in error), else the args consumed.
int parseOptionValue(int argc, char** argv, int i, const char* name, std::string& value,
                     std::string& error);
// The text of --frames: "A-B", "A-BxK" (every K-th) or "A".
bool parseFrameRange(const std::string& text, int32_t& first, int32_t& last, int32_t& step,
                     std::string& error);
// The lines of a command's usage text that describe the options above.
const char* sequenceOptionsHelp();
// The lines of a usage text that describe the pattern forms.
const char* sequencePatternHelp();

struct SequenceFrame {
    int32_t number;
    std::string path; // as the node opens it: the typed folder joined with the name
    bool exists;      // a directory entry of this name was found (it may still fail to read)
    std::string name; // relative to the sequence's folder, for display
};

// What the kvtObjSequence node's attributes must be set to so that it reads exactly the files of
// a sequence, scene frame displayFrame showing file startFrame.
struct NodeSettings {
    std::string filename; // the pattern with one paddingChar where the number goes
    char paddingChar = '#';
    bool leadingZeros = false;
    int32_t paddingSize = 0;
    int32_t startFrame = 0, stopFrame = 0, displayFrame = 0;
};

struct Sequence {
    std::string pattern; // as typed
    std::string folder;  // the pattern's folder; frame names are shown relative to it
    std::string name; // e.g. "walk" for walk_####.obj — names the glTF root node, the page title
    std::vector<SequenceFrame> frames; // the requested frames in order (missing: exists=false)
    NodeSettings node;

    std::string canonical; // the pattern in # form relative to folder, e.g. "walk_####.obj"
    int padding = 0;       // digits of zero padding of the files (0: none)
    int32_t step = 1;      // frames advance by this
    // The files of this sequence on disk, whatever the window: count and lowest and highest
    // number (0 when there are none).
    size_t filesOnDisk = 0;
    int32_t firstOnDisk = 0, lastOnDisk = 0;
};

// Resolves PATTERN | FILE.obj | folder/ into frames; false with a user-facing message.
bool resolveSequence(const std::string& argument, const SequenceOptions& options, Sequence& out,
                     std::string& error);

// The scene frame at which the node shows `frame` of `sequence`.
int32_t sceneFrameOf(const Sequence& sequence, const SequenceFrame& frame);

// "1-24", "1-24x2" or "7": the numbers of `frames` as a compact range text.
std::string frameRangeText(const std::vector<int32_t>& numbers);
