// Frames go from the parallel converter straight into the streaming writer, in frame order; each
// frame's slot on the timeline is its index in the requested range, so a skipped frame leaves the
// one before it on screen for its time.
#include "sequence_glb.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The name a lone file's sequence goes by: its stem without the frame number (walk_0001 -> walk).
std::string stemName(const std::string& path) {
    const std::string stem = fs::path(path).stem().string();
    size_t end = stem.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(stem[end - 1])))
        --end;
    while (end > 0 && std::strchr("_.- ", stem[end - 1]))
        --end;
    return end > 0 ? stem.substr(0, end) : stem;
}

// The frame number a lone file carries in its name (the last run of digits), else 0.
int32_t numberInName(const std::string& path) {
    const std::string stem = fs::path(path).stem().string();
    size_t end = stem.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(stem[end - 1])))
        --end;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(stem[begin - 1])))
        --begin;
    int32_t number = 0;
    std::from_chars(stem.data() + begin, stem.data() + end, number);
    return number;
}

} // namespace

bool resolveGlbInput(const std::string& input, const SequenceOptions& options, bool hasRange,
                     Sequence& out, std::string& error) {
    std::error_code ec;
    if (!hasRange && fs::is_regular_file(fs::path(input), ec)) {
        // One file stands for itself, whatever its neighbours.
        out = Sequence();
        out.pattern = input;
        out.name = stemName(input);
        const std::string leaf = fs::path(input).filename().string();
        out.frames.push_back({numberInName(input), input, true, leaf});
        return true;
    }
    return resolveSequence(input, options, out, error);
}

bool writeSequenceGlb(const Sequence& sequence, const std::string& path,
                      const SequenceGlbOptions& options, SequenceGlbReport& report,
                      void (*onSkip)(const SkippedFrame&)) {
    try {
        GlbOptions glb = options.glb;
        if (glb.name.empty()) glb.name = sequence.name.empty() ? "sequence" : sequence.name;
        glb.expectedFrames = sequence.frames.size();
        for (const SequenceFrame& f : sequence.frames)
            glb.longestSource = std::max(glb.longestSource, f.name.size());
        GlbWriter writer(glb);
        if (!writer.open(path, report.error)) return false;
        // Frames are laid out for the file on the converting threads; the writer takes them in
        // order. Only frames in flight wait here.
        std::mutex preparedLock;
        std::map<std::string, GlbBlock> prepared;
        auto prepare = [&](ConvertedFrame& frame) {
            try {
                GlbBlock block;
                prepareGlbBlock(frame.geometry, block);
                std::lock_guard<std::mutex> lock(preparedLock);
                prepared[frame.path] = std::move(block);
            } catch (const std::exception&) { // the writer lays it out itself
            }
        };
        int64_t slot = 0;
        bool failed = false;
        const bool whole = convertFrames(
            sequence, options.convert,
            [&](ConvertedFrame& frame) {
                const int64_t mine = slot++;
                if (options.interrupted && options.interrupted->load()) {
                    report.error = "interrupted";
                    return !(failed = true);
                }
                if (!frame.ok) {
                    const std::string reason =
                        frame.error.empty() ? frame.path + ": cannot be converted" : frame.error;
                    if (!options.skipBad) {
                        report.error = "frame " + std::to_string(frame.number) + ": " + reason;
                        return !(failed = true);
                    }
                    report.skipped.push_back({frame.number, reason});
                    if (onSkip) onSkip(report.skipped.back());
                    return true;
                }
                GlbBlock block;
                bool ready = false;
                {
                    std::lock_guard<std::mutex> lock(preparedLock);
                    const auto it = prepared.find(frame.path);
                    if (it != prepared.end()) {
                        block = std::move(it->second);
                        prepared.erase(it);
                        ready = true;
                    }
                }
                if (!writer.addFrame(frame.geometry, frame.number, frame.name, mine, report.error,
                                     ready ? &block : nullptr))
                    return !(failed = true);
                return true;
            },
            prepare);
        if (failed || !whole) {
            writer.abandon();
            if (report.error.empty()) report.error = "stopped";
            return false;
        }
        if (report.skipped.size() == sequence.frames.size()) {
            writer.abandon();
            report.error = "no frame could be converted";
            return false;
        }
        return writer.finish(report.summary, report.error);
    } catch (const std::exception&) {
        report.error = "out of memory";
        return false;
    }
}
