// Frames go from the parallel converter straight into the streaming writer, in frame order; each
// frame's slot on the timeline is its index in the requested range, so a skipped frame leaves the
// one before it on screen for its time.
#include "sequence_glb.h"

#include <exception>

bool writeSequenceGlb(const Sequence& sequence, const std::string& path,
                      const SequenceGlbOptions& options, SequenceGlbReport& report,
                      void (*onSkip)(const SkippedFrame&)) {
    try {
        GlbOptions glb = options.glb;
        if (glb.name.empty()) glb.name = sequence.name.empty() ? "sequence" : sequence.name;
        GlbWriter writer(glb);
        if (!writer.open(path, report.error)) return false;
        int64_t slot = 0;
        bool failed = false;
        const bool whole = convertFrames(sequence, options.convert, [&](ConvertedFrame& frame) {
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
            if (!writer.addFrame(frame.geometry, frame.number, frame.name, mine, report.error))
                return !(failed = true);
            return true;
        });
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
