// Frame-parallel conversion. Workers claim frames in order but never run more than `jobs` frames
// ahead of the one being delivered, so memory stays bounded however slow the consumer is; the
// calling thread hands frames out strictly in order.
#include "convert_frames.h"

#include "progress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// More workers than this only add memory.
constexpr unsigned kMaxJobs = 64;

// Converts one frame exactly as the node does: a fresh reader per file, then the consumer's own
// work on a converted frame. Never throws.
void convertFrame(const SequenceFrame& frame, ConvertedFrame& out,
                  const std::function<void(ConvertedFrame&)>& prepare) {
    out.number = frame.number;
    out.path = frame.path;
    out.name = frame.name;
    out.exists = frame.exists;
    out.ok = false;
    try {
        // A pipe or device named like a frame would block the reader; say what it is instead.
        std::error_code ec;
        const fs::file_status status = fs::status(fs::u8path(frame.path), ec);
        if (!fs::exists(status)) {
            out.error = frame.path + ": no such file";
            return;
        }
        if (!fs::is_regular_file(status)) {
            out.error = frame.path + (fs::is_directory(status) ? ": is a folder, not a file"
                                                               : ": not a regular file");
            return;
        }
        nvObjReader reader;
        reader.setZeroLengthMarks(false);
        const auto start = std::chrono::steady_clock::now();
        kvt_frameGeometry& g = out.geometry;
        out.ok = reader.read(frame.path.c_str(), g.vertexCount, g.indices, g.positions, g.normals,
                             g.tangents, g.binormals, g.texCoords);
        out.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.stats = reader.getStats();
        if (!out.ok) {
            out.error = reader.getLastError();
            g.clear();
        } else if (prepare) {
            prepare(out);
        }
    } catch (const std::exception&) { // allocation failure around the reader
        out.ok = false;
        out.error = frame.path + ": out of memory";
        out.geometry.clear();
    }
}

// What the workers and the delivering thread share.
class FrameQueue {
public:
    FrameQueue(const Sequence& sequence, size_t window,
               const std::function<void(ConvertedFrame&)>& prepare)
        : sequence_(sequence), window_(window), prepare_(prepare), slots_(window) {}

    // Worker loop: claim the next frame within the window, convert it, post it.
    void work() {
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                claimable_.wait(lock, [&] {
                    return stop_ || next_ >= sequence_.frames.size() ||
                           next_ < delivering_ + window_;
                });
                if (stop_ || next_ >= sequence_.frames.size()) return;
                index = next_++;
            }
            std::unique_ptr<ConvertedFrame> frame(new (std::nothrow) ConvertedFrame);
            if (frame) convertFrame(sequence_.frames[index], *frame, prepare_);
            std::lock_guard<std::mutex> lock(mutex_);
            slots_[index % window_] = std::move(frame);
            posted_[index % window_] = true;
            ready_.notify_all();
        }
    }

    // The frame at `index`, once a worker has posted it; null when it could not be allocated.
    std::unique_ptr<ConvertedFrame> take(size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return posted_[index % window_]; });
        posted_[index % window_] = false;
        return std::move(slots_[index % window_]);
    }

    // The frame at `index` has been delivered: workers may start one more.
    void delivered(size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        delivering_ = index + 1;
        claimable_.notify_all();
    }

    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        claimable_.notify_all();
    }

private:
    const Sequence& sequence_;
    const size_t window_;
    const std::function<void(ConvertedFrame&)>& prepare_;
    std::mutex mutex_;
    std::condition_variable claimable_, ready_;
    std::vector<std::unique_ptr<ConvertedFrame>> slots_;
    std::vector<bool> posted_ = std::vector<bool>(window_, false);
    size_t next_ = 0;       // next frame to claim
    size_t delivering_ = 0; // frame being delivered; frames below it are gone
    bool stop_ = false;
};

// Delivers `frame`, or a stand-in that says the frame could not be held in memory.
bool deliverFrame(const SequenceFrame& source, std::unique_ptr<ConvertedFrame> frame,
                  const std::function<bool(ConvertedFrame&)>& deliver) {
    if (frame) return deliver(*frame);
    ConvertedFrame failed;
    failed.number = source.number;
    failed.path = source.path;
    failed.name = source.name;
    failed.exists = source.exists;
    failed.error = source.path + ": out of memory";
    return deliver(failed);
}

// Without threads (none could be started) the calling thread converts each frame itself.
bool convertInline(const Sequence& sequence, ProgressBar& progress,
                   const std::function<bool(ConvertedFrame&)>& deliver,
                   const std::function<void(ConvertedFrame&)>& prepare) {
    for (size_t i = 0; i < sequence.frames.size(); ++i) {
        std::unique_ptr<ConvertedFrame> frame(new (std::nothrow) ConvertedFrame);
        if (frame) convertFrame(sequence.frames[i], *frame, prepare);
        progress.clear();
        if (!deliverFrame(sequence.frames[i], std::move(frame), deliver)) return false;
        progress.update(i + 1);
    }
    return true;
}

} // namespace

unsigned convertJobs(const ConvertOptions& options) {
    unsigned jobs = options.jobs ? options.jobs : std::thread::hardware_concurrency();
    return std::max(1u, std::min(jobs, kMaxJobs));
}

bool convertFrames(const Sequence& sequence, const ConvertOptions& options,
                   const std::function<bool(ConvertedFrame&)>& deliver,
                   const std::function<void(ConvertedFrame&)>& prepare) {
    const size_t total = sequence.frames.size();
    ProgressBar progress(total, options.progress);
    const size_t jobs = std::min<size_t>(convertJobs(options), std::max<size_t>(total, 1));
    FrameQueue queue(sequence, jobs + 1, prepare);
    // Stops and joins the workers however delivery ends, an exception from `deliver` included.
    struct Workers {
        FrameQueue& queue;
        std::vector<std::thread> threads;
        ~Workers() {
            queue.stop();
            for (std::thread& t : threads)
                t.join();
        }
    } workers{queue, {}};
    try {
        for (size_t i = 0; i < jobs; ++i)
            workers.threads.emplace_back(&FrameQueue::work, &queue);
    } catch (const std::exception&) { // no more threads: go on with those that started
    }
    if (workers.threads.empty()) return convertInline(sequence, progress, deliver, prepare);

    for (size_t i = 0; i < total; ++i) {
        std::unique_ptr<ConvertedFrame> frame = queue.take(i);
        progress.clear();
        const bool goOn = deliverFrame(sequence.frames[i], std::move(frame), deliver);
        queue.delivered(i);
        if (!goOn) return false;
        progress.update(i + 1);
    }
    return true;
}

bool convertFile(const std::string& path, ConvertedFrame& out) {
    SequenceFrame frame{0, path, true, path};
    convertFrame(frame, out, nullptr);
    return out.ok;
}
