/*
 * Parses the options shared by the glb-writing commands, then runs the write so that SIGINT can
 * stop it. Each argument position is offered first to parseSequenceOption, then to the commands'
 * own options, and otherwise becomes the single input. writeGlbUntilInterrupted hands the writer a
 * flag set by a SIGINT handler, then restores the previous handler.
 */
#include "glb_command_options.h"

#include "command_line.h"
#include "glb_writer.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// Written by the signal handler and read during the write, hence atomic.
std::atomic<bool> gInterrupted{false};

extern "C" void onInterrupt(int) {
    gInterrupted = true;
}

bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed, so "12x" and "" fail. strtod also accepts "inf" and "nan",
    // which the --fps check rejects with isfinite.
    return !text.empty() && end == text.c_str() + text.size();
}

bool parseUnsigned(const std::string& text, unsigned& value) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // For an unsigned target, from_chars takes no sign and reports overflow as an error, so "-1"
    // and values too large fail.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// How many arguments at i make one of the commands' own options: 0 for none, -1 with `error`.
int parseOwnOption(int argc, char** argv, int i, GlbCommandOptions& o, std::string& error) {
    std::string value;
    int used = 0;
    // A zero result means argument i is not that spelling, so the chain moves on. Any nonzero
    // result, including -1 with `error` set, stops the chain.
    if ((used = parseOptionValue(argc, argv, i, "--output", value, error)) ||
        (used = parseOptionValue(argc, argv, i, "-o", value, error))) {
        if (used > 0) o.output = value;
        return used;
    }
    if ((used = parseOptionValue(argc, argv, i, "--mode", value, error))) {
        if (used > 0 && !parseGlbMode(value, o.glb.glb.mode)) {
            error = "--mode takes auto, morph or frames, got '" + value + "'";
            return -1;
        }
        return used;
    }
    if ((used = parseOptionValue(argc, argv, i, "--fps", value, error))) {
        if (used < 0) return used;
        double fps = 0;
        // Only finite values in (0, 1000000] are accepted, e.g. "24" or "29.97". "0", "-5" and
        // "inf" all fail.
        if (!parseNumber(value, fps) || !std::isfinite(fps) || fps <= 0 || fps > 1000000) {
            error = "--fps takes a positive number of frames per second, got '" + value + "'";
            return -1;
        }
        o.glb.glb.fps = fps;
        return used;
    }
    if ((used = parseOptionValue(argc, argv, i, "--jobs", value, error))) {
        if (used > 0 && (!parseUnsigned(value, o.glb.convert.jobs) || o.glb.convert.jobs == 0)) {
            error = "--jobs takes a whole number of threads, 1 or more, got '" + value + "'";
            return -1;
        }
        return used;
    }
    if (std::strcmp(argv[i], "--skip-bad") == 0) {
        o.glb.skipBad = true;
        return 1;
    }
    return 0;
}

} // namespace

int parseGlbCommandOptions(int argc, char** argv, const GlbCommandWords& words,
                           GlbCommandOptions& o) {
    for (int i = 0; i < argc;) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            words.usage(stdout);
            return 0;
        }
        std::string error;
        int used = parseSequenceOption(argc, argv, i, o.sequence, error);
        // Anything the sequence parser consumed records that a range or pattern option was given.
        if (used > 0) o.hasRange = true;
        if (used == 0) used = parseOwnOption(argc, argv, i, o, error);
        if (used < 0) return badArguments(words.command, error);
        // Nothing claimed the argument. A dash-prefixed argument other than a lone "-" is an
        // unknown option. Otherwise it becomes the input, and a second input is refused.
        if (used == 0) {
            if (arg.size() > 1 && arg[0] == '-')
                return badArgumentsWithUsage(words.command, "unknown option '" + arg + "'",
                                             words.usage);
            if (!o.input.empty())
                return badArguments(words.command, std::string("one ") + words.inputWord +
                                                       " only ('" + arg + "' is extra)");
            o.input = arg;
            used = 1;
        }
        i += used;
    }
    if (o.input.empty())
        return badArgumentsWithUsage(words.command, "no pattern or file given", words.usage);
    if (o.output.empty())
        return badArgumentsWithUsage(
            words.command, std::string("no output: give -o ") + words.output, words.usage);
    return -1;
}

bool writeGlbUntilInterrupted(const Sequence& sequence, const std::string& path,
                              GlbCommandOptions& o, SequenceGlbReport& report,
                              void (*onSkip)(const SkippedFrame&)) {
    o.glb.interrupted = &gInterrupted;
    void (*previous)(int) = std::signal(SIGINT, onInterrupt);
    const bool ok = writeSequenceGlb(sequence, path, o.glb, report, onSkip);
    // If the earlier handler could not be read (SIG_ERR), the default action is put back instead.
    std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
    return ok;
}
