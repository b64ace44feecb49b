// The range and pattern options every sequence command takes, as "--opt value" or "--opt=value".
#include "sequence.h"

#include <charconv>
#include <cstring>

namespace {

// Accepts only text that is wholly a base-10 integer fitting int32_t. from_chars stops at the
// first non-digit, so "12a" leaves ptr short of end and fails. An out-of-range value sets ec. An
// empty string is rejected outright.
bool parseNumber(const std::string& text, int32_t& value) {
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, value);
    return !text.empty() && res.ec == std::errc() && res.ptr == end;
}

// Shared check for --start, --stop and both ends of --frames. Frame numbers run from 0 to
// kMaxFrameNumber, so "-3" and "1000000000" both fail with the same message.
bool frameNumber(const std::string& option, const std::string& text, int32_t& value,
                 std::string& error) {
    if (!parseNumber(text, value) || value < 0 || value > kMaxFrameNumber) {
        error = option + ": '" + text + "' is not a frame number (0 to 999999999)";
        return false;
    }
    return true;
}

} // namespace

int parseOptionValue(int argc, char** argv, int i, const char* name, std::string& value,
                     std::string& error) {
    const char* arg = argv[i];
    const size_t length = std::strlen(name);
    // This is a prefix match, and the character after the name decides the form. "--start=5"
    // yields "5" and consumes 1 argument. "--start 5" takes argv[i+1] and consumes 2. "--starting"
    // falls through to return 0, so a longer option is never taken for this one.
    if (std::strncmp(arg, name, length) != 0) return 0;
    if (arg[length] == '=') {
        value = arg + length + 1;
        return 1;
    }
    if (arg[length] != '\0') return 0;
    if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return -1;
    }
    value = argv[i + 1];
    return 2;
}

bool parseFrameRange(const std::string& text, int32_t& first, int32_t& last, int32_t& step,
                     std::string& error) {
    const std::string option = "--frames";
    std::string range = text;
    step = 1;
    // The step is cut off before the range is read, so "1-24x2" sets step 2 and leaves "1-24". An
    // empty step, as in "1-24x", fails parseNumber.
    const size_t x = range.find('x');
    if (x != std::string::npos) {
        if (!parseNumber(range.substr(x + 1), step) || step < 1) {
            error = option + ": '" + text + "': the step after x is a whole number of 1 or more";
            return false;
        }
        range.resize(x);
    }
    // Searching from index 1 keeps a leading minus sign from counting as the separator. "-5" then
    // has no dash and is rejected by frameNumber as a negative number.
    const size_t dash = range.find('-', 1);
    if (dash == std::string::npos) {
        if (!frameNumber(option, range, first, error)) return false;
        last = first;
        return true;
    }
    if (!frameNumber(option, range.substr(0, dash), first, error) ||
        !frameNumber(option, range.substr(dash + 1), last, error))
        return false;
    // A one-frame range such as "7-7" passes; only a reversed range like "24-1" fails.
    if (last < first) {
        error = option + ": '" + text + "' ends before it starts";
        return false;
    }
    return true;
}

int parseSequenceOption(int argc, char** argv, int i, SequenceOptions& options,
                        std::string& error) {
    std::string value;
    int used = 0;
    if ((used = parseOptionValue(argc, argv, i, "--start", value, error))) {
        int32_t n = 0;
        if (used < 0 || !frameNumber("--start", value, n, error)) return -1;
        options.start = n;
    } else if ((used = parseOptionValue(argc, argv, i, "--stop", value, error))) {
        int32_t n = 0;
        if (used < 0 || !frameNumber("--stop", value, n, error)) return -1;
        options.stop = n;
    } else if ((used = parseOptionValue(argc, argv, i, "--display", value, error))) {
        int32_t n = 0;
        if (used < 0) return -1;
        // Unlike --start and --stop, the scene frame may be negative and is bounded only by
        // int32_t.
        if (!parseNumber(value, n)) {
            error = "--display: '" + value + "' is not a whole number";
            return -1;
        }
        options.display = n;
    } else if ((used = parseOptionValue(argc, argv, i, "--frames", value, error))) {
        int32_t first = 0, last = 0, step = 1;
        if (used < 0 || !parseFrameRange(value, first, last, step, error)) return -1;
        // The range is parsed here only to reject bad text early. The option keeps the raw text,
        // and the parsed first, last and step are dropped.
        options.frames = value;
    } else if ((used = parseOptionValue(argc, argv, i, "--char", value, error))) {
        if (used < 0) return -1;
        // Exactly one character is accepted, so "--char=" with an empty value fails the size
        // check, as does a two-character value.
        if (value.size() != 1 || value[0] == '/' || value[0] == '\\') {
            error = "--char takes one character other than a folder separator, got '" + value + "'";
            return -1;
        }
        options.placeholder = value[0];
    } else if ((used = parseOptionValue(argc, argv, i, "--padding", value, error))) {
        int32_t n = 0;
        if (used < 0) return -1;
        // The padding must be a whole number of digits from 0 to 32; 0 means no zero padding.
        if (!parseNumber(value, n) || n < 0 || n > 32) {
            error = "--padding: '" + value + "' is not a number of digits (0 to 32)";
            return -1;
        }
        options.padding = n;
    } else if (!std::strcmp(argv[i], "--allow-wide-range")) {
        options.allowWideRange = true;
        used = 1;
    }
    return used;
}

const char* sequencePatternHelp() {
    return "PATTERN names the sequence's files in any of these forms:\n"
           "  walk_####.obj      a run of # (at least that many digits; the padding is taken\n"
           "                     from the files on disk)\n"
           "  walk_%04d.obj      printf style: %d (no padding) or %0Nd\n"
           "  walk_$F4.obj       $F (no padding) or $FN\n"
           "  walk_0001.obj      one file of the sequence: the last number in its name is the\n"
           "                     frame number, the files numbered like it are the sequence\n"
           "  walk/              a folder that holds one numbered set of .obj files\n"
           "  shots/f####/mesh.obj   the frame number in a folder name\n";
}

const char* sequenceOptionsHelp() {
    return "  --frames A-B[xK]  files A to B (every K-th); or give --start / --stop\n"
           "  --start S         first file number (default: lowest found on disk)\n"
           "  --stop E          last file number (default: highest found on disk)\n"
           "  --display D       scene frame at which the first file shows (default: its number)\n"
           "  --char C          placeholder character of the pattern (default #)\n"
           "  --padding N       exactly N digits of zero padding (0: none), whatever is on disk\n"
           "  --allow-wide-range  accept a window much wider than the files on disk\n";
}
