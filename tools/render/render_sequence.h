#pragma once
// Pictures of a whole frame range with one camera: the frames are converted once on worker
// threads to find the box that holds them all, then drawn on worker threads, each picture handed
// to the caller as soon as it is done (contact-sheet tiles, one PNG per frame).

#include "tools/render/render.h"
#include "tools/sequence/convert_frames.h"
#include "tools/sequence/sequence.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What became of one frame of the range.
struct RenderedFrame {
    int32_t number = 0;
    std::string name; // relative to the sequence's folder
    bool exists = false;
    bool ok = false;   // converted and drawn
    std::string error; // why not: "FILE:LINE: reason" or "FILE: reason"
    RenderStats stats;
    double convertSeconds = 0;
    double renderSeconds = 0;
};

// Converted frames kept between the two passes, up to this many bytes; frames beyond it are
// converted again when drawn, so memory stays bounded for long sequences of large frames.
constexpr size_t kKeptFrameBytes = size_t(512) << 20;

class SequenceRender {
public:
    explicit SequenceRender(const Sequence& sequence) : sequence_(sequence) {}

    // Converts every frame (in parallel, see convertFrames) and gathers their bounding box.
    // Never throws; an allocation failure marks the frame failed.
    void convert(const ConvertOptions& options, size_t keepBytes = kKeptFrameBytes);

    // The box of every finite position of every converted frame (empty when none).
    const Bounds& bounds() const { return bounds_; }

    // Draws every frame on `jobs` worker threads (0: the machine's hardware threads; fewer when
    // their pictures would take more than 2 GiB together) and calls
    // `finished(index, picture)` on the worker thread with the frame's picture: the rendered frame,
    // or for a frame that is missing or failed a marked empty picture (drawMissingMark) of the
    // camera's size. `finished` must be safe to call from several threads at once; it returns
    // false with a message in frames()[index].error when it could not use the picture.
    // Returns the number of frames that are missing or failed.
    size_t draw(const Camera& camera, Shade shade, unsigned jobs,
                const std::function<bool(size_t index, Image& picture)>& finished);

    const std::vector<RenderedFrame>& frames() const { return frames_; }
    std::vector<RenderedFrame>& frames() { return frames_; }

private:
    void drawOne(size_t index, const Camera& camera, Shade shade, Image& picture,
                 const std::function<bool(size_t, Image&)>& finished);

    const Sequence& sequence_;
    std::vector<RenderedFrame> frames_;
    std::vector<std::unique_ptr<kvt_frameGeometry>> kept_;
    Bounds bounds_;
};
