#pragma once
// A resolved sequence converted on worker threads and written as one .glb as the frames arrive:
// what `fraskel convert` does, for every command that needs that file.

#include "convert_frames.h"
#include "glb_writer.h"
#include "sequence.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct SequenceGlbOptions {
    GlbOptions glb;         // glb.name: the sequence's name when left empty
    ConvertOptions convert; // worker threads, progress bar
    bool skipBad = false;   // leave failed and missing frames out instead of failing
    // Set from elsewhere (a signal handler) to stop at the next frame; nothing is written then.
    const std::atomic<bool>* interrupted = nullptr;
};

struct SkippedFrame {
    int32_t number = 0;
    std::string reason; // "FILE:LINE: reason" or "FILE: reason"
};

struct SequenceGlbReport {
    GlbSummary summary;
    std::vector<SkippedFrame> skipped;
    std::string error; // why it failed
};

// Converts every frame of `sequence` and writes `path`. On failure nothing is left at `path` (an
// older file there stays as it was) and report.error says which frame and why.
// `onSkip`, when given, hears of each skipped frame as it happens.
bool writeSequenceGlb(const Sequence& sequence, const std::string& path,
                      const SequenceGlbOptions& options, SequenceGlbReport& report,
                      void (*onSkip)(const SkippedFrame&) = nullptr);

// The sequence a convert-style command reads: FILE.obj without range options stands for itself
// (one frame, named by its stem without the number), anything else is resolved as a pattern.
// False with a user-facing message.
bool resolveGlbInput(const std::string& input, const SequenceOptions& options, bool hasRange,
                     Sequence& out, std::string& error);
