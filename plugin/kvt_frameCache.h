#pragma once
// One frame's converted mesh and the list of converted frames kept by a cache object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The converted geometry of one frame: one position, normal, binormal, tangent and u, v pair per
// vertex, three indices per triangle.
struct kvt_frameGeometry {
    uint32_t vertexCount = 0;
    std::vector<int32_t> indices;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> binormals;
    std::vector<float> tangents;
    std::vector<float> texCoords; // u, v per vertex

    void clear();
};

// Cached frames are immutable once stored, so every cache object that lists a frame can share it.
using kvt_frameGeometryRef = std::shared_ptr<const kvt_frameGeometry>;

// One cached frame: a frame number (0 or more), that frame's geometry and the name of the file it
// was read from (empty when not known).
class kvt_cacheDataSet {
public:
    kvt_cacheDataSet(kvt_frameGeometry geometry, int32_t frame);
    kvt_cacheDataSet(kvt_frameGeometryRef geometry, int32_t frame, std::string fileName = {});

    int32_t getFrame() const { return frame_; }
    const kvt_frameGeometry* getGeometry() const { return geometry_.get(); }
    const kvt_frameGeometryRef& sharedGeometry() const { return geometry_; }
    const std::string& getFileName() const { return *fileName_; }

private:
    int32_t frame_;
    kvt_frameGeometryRef geometry_;
    // Shared like the geometry, so that copying a cache object copies no text.
    std::shared_ptr<const std::string> fileName_;
};

// The frames of one cache object, in the order they were added. Copies share the frames'
// geometry, so copying costs time in the number of frames, not in their bytes; a copy is
// otherwise independent of its source.
class kvt_frameCache {
public:
    bool contains(int32_t frame) const { return position(frame) >= 0; }
    // Null when the frame is not cached. Valid until the list is next changed.
    const kvt_frameGeometry* find(int32_t frame) const;
    kvt_frameGeometryRef findShared(int32_t frame) const;
    // Null also when the frame was read from another file: a new pattern, folder or take must
    // not show what an old one cached under the same number.
    kvt_frameGeometryRef findShared(int32_t frame, const std::string& fileName) const;
    // Appends a frame that is not cached yet; false (and nothing changed) for a negative or
    // already cached frame number.
    bool add(kvt_cacheDataSet record);
    // Like add, but a frame already cached has its entry replaced in place (same position), so
    // a frame number never holds more than one geometry.
    bool store(kvt_cacheDataSet record);
    void clear();

    size_t size() const { return frames_.size(); }
    const std::vector<kvt_cacheDataSet>& frames() const { return frames_; }
    // Entries of the direct frame index (the frame numbers it can answer without a search).
    size_t denseIndexLength() const { return frameIndex_.size(); }

private:
    // Frame numbers are looked up by direct index while that index stays small next to the
    // number of cached frames; a far-off number (up to 2^31 - 1) goes to a sorted side list
    // instead of making the index gigabytes long.
    static constexpr size_t kMinDenseLength = 4096;
    static constexpr size_t kDenseEntriesPerFrame = 4;

    int32_t position(int32_t frame) const;

    std::vector<kvt_cacheDataSet> frames_;
    std::vector<int32_t> frameIndex_;                   // entry f: position of frame f, or -1
    std::vector<std::pair<int32_t, int32_t>> farIndex_; // (frame, position), sorted by frame
};
