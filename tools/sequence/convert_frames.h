#pragma once
// Frames of a sequence converted on worker threads, each with its own reader, and delivered in
// frame order on the calling thread.

#include "kvt_frameCache.h"
#include "nvio/nvobjreader.h"
#include "sequence.h"

#include <cstdint>
#include <functional>
#include <string>

struct ConvertedFrame {
    int32_t number = 0;
    std::string path;
    std::string name; // relative to the sequence's folder
    bool exists = false;
    bool ok = false;
    std::string error; // "FILE:LINE: reason" or "FILE: reason"
    kvt_frameGeometry geometry;
    nvObjReaderStats stats;
    double seconds = 0; // the conversion alone
};

struct ConvertOptions {
    unsigned jobs = 0;    // 0: the machine's hardware threads
    bool progress = true; // a progress bar on standard error when it is a terminal
};

// The worker threads `options` asks for (at least 1).
unsigned convertJobs(const ConvertOptions& options);

// Converts every frame of `sequence` on worker threads, each with its own nvObjReader, and calls
// `deliver` on the calling thread in frame order; at most about `jobs`+1 frames are held in
// memory. `deliver` returns false to stop early. Returns false only when stopped early.
// The readers' "." per zero-length vector is not written: the counts are in each frame's stats.
// `prepare`, when given, runs on the converting thread for each frame that converted, before it
// is delivered: the consumer's per-frame work that need not wait for frame order. Must not throw.
bool convertFrames(const Sequence& sequence, const ConvertOptions& options,
                   const std::function<bool(ConvertedFrame&)>& deliver,
                   const std::function<void(ConvertedFrame&)>& prepare = nullptr);

// Converts one file as the node does (no "." marks); false with out.error set on failure.
bool convertFile(const std::string& path, ConvertedFrame& out);
