/*
 * Keeps a cache object's frames in insertion order in frames_ and finds a frame number's record
 * through one of two indexes. The dense vector frameIndex_ holds the position at entry f, while
 * farIndex_ is a sorted list of (frame, position) pairs for numbers too large for the dense
 * vector. position is the single lookup that every finder, store and add use. add decides which
 * index a new number goes to, store replaces a record in place, and clear empties all three
 * containers together.
 */
#include "kvt_frameCache.h"

#include <algorithm>

// Assigning a default object resets vertexCount and empties every vector.
void kvt_frameGeometry::clear() {
    *this = kvt_frameGeometry();
}

namespace {
// All records without a file name share this one empty string, so they allocate no text.
const std::shared_ptr<const std::string>& noFileName() {
    static const std::shared_ptr<const std::string> none = std::make_shared<const std::string>();
    return none;
}
} // namespace

kvt_cacheDataSet::kvt_cacheDataSet(kvt_frameGeometry geometry, int32_t frame)
    : frame_(frame), geometry_(std::make_shared<const kvt_frameGeometry>(std::move(geometry))),
      fileName_(noFileName()) {}

// A null geometry is replaced by an empty one, so getGeometry never returns null.
kvt_cacheDataSet::kvt_cacheDataSet(kvt_frameGeometryRef geometry, int32_t frame,
                                   std::string fileName)
    : frame_(frame),
      geometry_(geometry ? std::move(geometry) : std::make_shared<const kvt_frameGeometry>()),
      fileName_(fileName.empty() ? noFileName()
                                 : std::make_shared<const std::string>(std::move(fileName))) {}

namespace {
// Comparator for lower_bound over pairs sorted by frame number.
bool farLess(const std::pair<int32_t, int32_t>& entry, int32_t frame) {
    return entry.first < frame;
}
} // namespace

// Negative numbers are never cached. A dense entry of -1 falls through to the far list, because a
// frame placed there earlier stays there even after the dense index grows past it.
int32_t kvt_frameCache::position(int32_t frame) const {
    if (frame < 0) return -1;
    const size_t f = static_cast<size_t>(frame);
    if (f < frameIndex_.size() && frameIndex_[f] >= 0) return frameIndex_[f];
    if (farIndex_.empty()) return -1;
    auto it = std::lower_bound(farIndex_.begin(), farIndex_.end(), frame, farLess);
    return (it != farIndex_.end() && it->first == frame) ? it->second : -1;
}

const kvt_frameGeometry* kvt_frameCache::find(int32_t frame) const {
    const int32_t p = position(frame);
    return p < 0 ? nullptr : frames_[static_cast<size_t>(p)].getGeometry();
}

kvt_frameGeometryRef kvt_frameCache::findShared(int32_t frame) const {
    const int32_t p = position(frame);
    return p < 0 ? kvt_frameGeometryRef() : frames_[static_cast<size_t>(p)].sharedGeometry();
}

kvt_frameGeometryRef kvt_frameCache::findShared(int32_t frame, const std::string& fileName) const {
    const int32_t p = position(frame);
    if (p < 0) return kvt_frameGeometryRef();
    const kvt_cacheDataSet& record = frames_[static_cast<size_t>(p)];
    return record.getFileName() == fileName ? record.sharedGeometry() : kvt_frameGeometryRef();
}

bool kvt_frameCache::store(kvt_cacheDataSet record) {
    const int32_t p = position(record.getFrame());
    if (p < 0) return add(std::move(record));
    frames_[static_cast<size_t>(p)] = std::move(record);
    return true;
}

// With no frames cached, the limit is max(4096, 4) = 4096, so frame 4094 (needing 4096 entries)
// goes dense and frame 5000 goes to the far list. With 2000 frames cached, the limit is 8004, so
// frame 8000 goes dense.
bool kvt_frameCache::add(kvt_cacheDataSet record) {
    const int32_t frame = record.getFrame();
    if (frame < 0 || contains(frame)) return false;
    const int32_t pos = static_cast<int32_t>(frames_.size());
    // The frame number is at most 2^31 - 1, so f + 2 fits a 64-bit count on every platform.
    const uint64_t needed = static_cast<uint64_t>(frame) + 2;
    const uint64_t denseLimit =
        std::max<uint64_t>(kMinDenseLength, kDenseEntriesPerFrame * (uint64_t(frames_.size()) + 1));
    // Reserve first so that a failed allocation leaves the list as it was.
    frames_.reserve(frames_.size() + 1);
    if (needed <= denseLimit) {
        if (frameIndex_.size() < needed) frameIndex_.resize(static_cast<size_t>(needed), -1);
        frameIndex_[static_cast<size_t>(frame)] = pos;
    } else {
        auto it = std::lower_bound(farIndex_.begin(), farIndex_.end(), frame, farLess);
        // Inserting at the lower bound keeps farIndex_ sorted, which the binary search in position
        // relies on.
        farIndex_.insert(it, std::make_pair(frame, pos));
    }
    frames_.push_back(std::move(record));
    return true;
}

void kvt_frameCache::clear() {
    frames_.clear();
    frameIndex_.clear();
    farIndex_.clear();
}
