#pragma once
// Converted frames as one binary glTF 2.0 file (.glb): POSITION (with min/max), NORMAL, TANGENT
// (w = +1 or -1 from the binormal's handedness against cross(normal, tangent)), TEXCOORD_0 with v
// flipped to the format's top-left origin (v' = 1 - v), indices as UNSIGNED_SHORT when every index
// fits, else UNSIGNED_INT.
//
// Several frames become a STEP animation, frame k shown from its time to the next frame's:
//   morph   one mesh, the first frame as base, one morph target per later frame (POSITION, NORMAL
//           and TANGENT deltas) and a `weights` channel; needs every frame's topology (vertex
//           count and index list) to equal the first's;
//   frames  one mesh and node per frame, each shown only during its own time by a scale channel
//           (1 during, 0 outside; a viewer without animation shows the first frame);
//   auto    morph when every frame allows it, else frames.
// The scene has one root node named after the sequence; `extras` record each frame's source file
// and number (root: "frames" list; frames mode: each frame's node too).
//
// Streaming: frames are added in order as they arrive and their binary data goes straight into
// the .glb under a temporary name, behind room set aside for the JSON, so memory holds one frame
// (the first, for morph deltas) and the JSON, never the sequence. finish() writes the JSON into
// its room (padded with spaces) and renames the file over the output; a writer destroyed before
// finish() leaves no file behind.

#include "kvt_frameCache.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class GlbMode { Auto, Morph, Frames };

// "auto", "morph", "frames".
const char* glbModeName(GlbMode mode);
bool parseGlbMode(const std::string& text, GlbMode& mode);

// The format stores the file length in 32 bits.
constexpr uint64_t kGlbSizeLimit = 0xFFFFFFFFull;

struct GlbOptions {
    GlbMode mode = GlbMode::Auto;
    double fps = 24;                    // frames per second (> 0, finite)
    std::string name;                   // the root node ("sequence" when empty)
    std::string generator = "Fraskel";  // asset.generator
    uint64_t sizeLimit = kGlbSizeLimit; // a smaller limit exercises the refusal in tests
    // The frames that will be added and their longest `source`, when known: the JSON's room is
    // sized from them. Too little room only costs a copy of the binary data at the end.
    size_t expectedFrames = 0;
    size_t longestSource = 0;
};

struct GlbSummary {
    GlbMode mode = GlbMode::Frames; // what was written (Morph or Frames; one frame: Frames)
    size_t frames = 0;
    uint64_t bytes = 0;                   // the .glb's size
    uint64_t vertices = 0, triangles = 0; // of all frames written (morph: the base once)
};

// A frame's binary data laid out ahead of addFrame, on any thread (work taken off the writer's).
struct GlbBlock {
    std::string problem; // why the frame cannot be written, or ""
    std::vector<unsigned char> bytes;
    float posMin[3] = {0, 0, 0}, posMax[3] = {0, 0, 0};
};
void prepareGlbBlock(const kvt_frameGeometry& frame, GlbBlock& block);

class GlbWriter {
public:
    explicit GlbWriter(GlbOptions options);
    ~GlbWriter(); // removes the partial output unless finish() succeeded
    GlbWriter(const GlbWriter&) = delete;
    GlbWriter& operator=(const GlbWriter&) = delete;

    // Starts writing `path`; nothing appears at `path` itself until finish() succeeds.
    bool open(const std::string& path, std::string& error);

    // Appends one converted frame. `slot` is the frame's place on the timeline in frames (its
    // index in the requested range): frames left out keep their slot empty and the frame before
    // them stays on screen. Slots must increase. `source` names the frame's file in `extras`.
    // A refusal (non-finite value, index out of range, topology change in morph mode, the size
    // limit, a write error) says why and leaves the writer unusable.
    // `prepared`, when given, is prepareGlbBlock's result for this frame; it is consumed.
    bool addFrame(const kvt_frameGeometry& frame, int32_t number, const std::string& source,
                  int64_t slot, std::string& error, GlbBlock* prepared = nullptr);

    // Writes the file and renames it into place; false (and no file) on failure or no frames.
    bool finish(GlbSummary& summary, std::string& error);

    // Stops and removes everything written so far.
    void abandon();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One frame as a .glb in one call.
bool writeGlb(const std::string& path, const kvt_frameGeometry& frame, int32_t number,
              const std::string& source, const GlbOptions& options, std::string& error);
