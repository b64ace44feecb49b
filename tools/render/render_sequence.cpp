// Two passes over a frame range: convert (for the common bounding box), then draw. Converted frames
// are kept for the drawing pass up to a byte budget; the rest are converted again by the workers.
#include "tools/render/render_sequence.h"

#include "tools/render/sheet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <new>
#include <thread>

namespace {

// Pictures and depth buffers of the drawing workers together stay under this.
constexpr size_t kDrawingBytes = size_t(2) << 30;

size_t geometryBytes(const kvt_frameGeometry& g) {
    return g.indices.size() * sizeof(int32_t) +
           (g.positions.size() + g.normals.size() + g.tangents.size() + g.binormals.size() +
            g.texCoords.size()) *
               sizeof(float);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

void SequenceRender::convert(const ConvertOptions& options, size_t keepBytes) {
    const size_t count = sequence_.frames.size();
    bounds_ = Bounds();
    try {
        frames_.assign(count, RenderedFrame());
        kept_.clear();
        kept_.resize(count);
    } catch (const std::exception&) {
        frames_.clear();
        kept_.clear();
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        frames_[i].number = sequence_.frames[i].number;
        frames_[i].exists = sequence_.frames[i].exists;
        frames_[i].error = sequence_.frames[i].path + ": out of memory";
    }
    size_t keptBytes = 0, index = 0;
    try {
        convertFrames(sequence_, options, [&](ConvertedFrame& frame) {
            RenderedFrame& out = frames_[index];
            out.name = frame.name;
            out.exists = frame.exists;
            out.ok = frame.ok;
            out.error = frame.ok ? std::string() : frame.error;
            out.convertSeconds = frame.seconds;
            if (frame.ok) {
                bounds_.add(frame.geometry);
                const size_t bytes = geometryBytes(frame.geometry);
                if (keptBytes + bytes <= keepBytes) {
                    kept_[index].reset(new kvt_frameGeometry(std::move(frame.geometry)));
                    keptBytes += bytes;
                }
            }
            ++index;
            return true;
        });
    } catch (const std::exception&) { // the frames not yet delivered stay "out of memory"
    }
}

void SequenceRender::drawOne(size_t index, const Camera& camera, Shade shade, Image& picture,
                             const std::function<bool(size_t, Image&)>& finished) {
    RenderedFrame& out = frames_[index];
    try {
        std::unique_ptr<kvt_frameGeometry> geometry = std::move(kept_[index]);
        if (out.ok && !geometry) { // over the budget: convert it again
            ConvertedFrame again;
            if (convertFile(sequence_.frames[index].path, again)) {
                geometry.reset(new kvt_frameGeometry(std::move(again.geometry)));
            } else {
                out.ok = false;
                out.error = again.error;
            }
        }
        if (out.ok) {
            const auto start = std::chrono::steady_clock::now();
            renderFrame(*geometry, camera, shade, picture, out.stats);
            out.renderSeconds = secondsSince(start);
        }
    } catch (const std::exception&) {
        out.ok = false;
        out.error = sequence_.frames[index].path + ": out of memory";
    }
    try {
        if (!out.ok) {
            picture.reset(camera.width, camera.height, kBackground);
            drawMissingMark(picture);
        }
        if (!finished(index, picture)) out.ok = false;
    } catch (const std::exception&) {
        out.ok = false;
        out.error = "out of memory";
    }
}

size_t SequenceRender::draw(const Camera& camera, Shade shade, unsigned jobs,
                            const std::function<bool(size_t, Image&)>& finished) {
    const size_t count = frames_.size();
    if (!jobs) jobs = std::max(1u, std::thread::hardware_concurrency());
    // each worker holds a picture and its depth buffer: large pictures take fewer workers
    const size_t pictureBytes = size_t(camera.width) * size_t(camera.height) * (3 + sizeof(float));
    const size_t byMemory = std::max<size_t>(1, kDrawingBytes / std::max<size_t>(pictureBytes, 1));
    jobs = static_cast<unsigned>(std::min({size_t(jobs), std::max<size_t>(count, 1), byMemory}));
    std::atomic<size_t> next{0};
    auto work = [&] {
        Image picture; // one per worker, reused
        for (size_t i; (i = next++) < count;)
            drawOne(i, camera, shade, picture, finished);
    };
    std::vector<std::thread> threads;
    try {
        for (unsigned j = 1; j < jobs; ++j)
            threads.emplace_back(work);
    } catch (const std::exception&) { // no more threads: go on with those that started
    }
    work(); // the calling thread draws too
    for (std::thread& t : threads)
        t.join();
    size_t bad = 0;
    for (const RenderedFrame& f : frames_)
        bad += f.ok ? 0 : 1;
    return bad;
}
