// Whole ranges drawn with one camera: the second pass gives the same pictures whether frames were
// kept from the first or converted again, on any number of workers, and a frame that vanishes
// between the passes is reported, not drawn from stale data.
#include "temp_files.h"
#include "tools/render/render_sequence.h"
#include "tools/render/sheet.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

const std::string kExample = std::string(FRASKEL_SOURCE_DIR) + "/examples/walk";

struct Drawn {
    std::vector<std::vector<uint8_t>> pictures;
    size_t bad = 0;
};

Drawn drawRange(const Sequence& sequence, size_t keepBytes, unsigned jobs,
                SequenceRender* out = nullptr) {
    SequenceRender local(sequence);
    SequenceRender& render = out ? *out : local;
    ConvertOptions options;
    options.jobs = jobs;
    options.progress = false;
    render.convert(options, keepBytes);
    const Camera camera = frameCamera(render.bounds(), View::persp, 48, 40);
    Drawn drawn;
    drawn.pictures.resize(sequence.frames.size());
    std::mutex mutex;
    drawn.bad = render.draw(camera, Shade::lit, jobs, [&](size_t index, Image& picture) {
        std::lock_guard<std::mutex> lock(mutex);
        drawn.pictures[index] = picture.pixels;
        return true;
    });
    return drawn;
}

Sequence resolve(const std::string& pattern) {
    Sequence sequence;
    std::string error;
    SequenceOptions options;
    EXPECT_TRUE(resolveSequence(pattern, options, sequence, error)) << error;
    return sequence;
}

TEST(RenderSequence, KeptAndReconvertedFramesDrawTheSamePicturesOnAnyNumberOfWorkers) {
    const Sequence sequence = resolve(kExample + "/walk_####.obj");
    ASSERT_EQ(sequence.frames.size(), 24u);
    const Drawn kept = drawRange(sequence, kKeptFrameBytes, 1);
    EXPECT_EQ(kept.bad, 0u);
    for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        const Drawn again = drawRange(sequence, 0, jobs); // nothing kept: every frame reconverted
        EXPECT_EQ(again.bad, 0u);
        EXPECT_EQ(again.pictures, kept.pictures);
    }
    EXPECT_NE(kept.pictures[0], kept.pictures[12]); // the mesh moves under the one camera
}

TEST(RenderSequence, AFrameGoneBetweenThePassesIsMarkedNotDrawn) {
    fraskel_test::TempDirBase dir(kExample, "fraskel_render_seq_");
    for (const char* name : {"walk_0001.obj", "walk_0002.obj", "walk_0003.obj"})
        dir.put(name, name);
    const Sequence sequence = resolve(dir.file("walk_####.obj"));
    SequenceRender render(sequence);
    ConvertOptions options;
    options.progress = false;
    render.convert(options, 0);
    dir.remove("walk_0002.obj");
    const Camera camera = frameCamera(render.bounds(), View::front, 32, 32);
    std::vector<int> marked(3); // not vector<bool>: workers write side by side
    const size_t bad = render.draw(camera, Shade::normal, 2, [&](size_t index, Image& picture) {
        int cross = 0;
        for (size_t i = 0; i < picture.pixels.size(); i += 3)
            cross +=
                picture.pixels[i] == kMissingCross[0] && picture.pixels[i + 1] == kMissingCross[1];
        marked[index] = cross > 10;
        return true;
    });
    EXPECT_EQ(bad, 1u);
    EXPECT_EQ(marked, std::vector<int>({0, 1, 0}));
    EXPECT_FALSE(render.frames()[1].ok);
    EXPECT_NE(render.frames()[1].error.find("walk_0002.obj: no such file"), std::string::npos)
        << render.frames()[1].error;
}

} // namespace
