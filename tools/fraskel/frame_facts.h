#pragma once
// What the commands that report on converted frames (check, info, play) derive from a frame and
// share: bounding box, non-finite coordinates, withheld streams, topology fingerprints, the JSON
// shape of a frame and human number formats.

#include "convert_frames.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct BoundingBox {
    bool valid = false; // false when no vertex has a finite position
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};

struct FrameFacts {
    BoundingBox box;
    uint32_t nonFinite = 0;            // vertices with a coordinate that is not a finite number
    std::vector<std::string> withheld; // streams of the file the conversion did not use, and why
    uint64_t convertedTopology = 0;    // vertex count and index list, hashed
};

FrameFacts frameFacts(const ConvertedFrame& frame);

// "vt present but 3 triangles have no texture index: coordinates projected" and the like.
std::vector<std::string> withheldStreams(const nvObjReaderStats& stats);

// The zero-length vectors of a frame by kind: "tangents 300, binormals 138".
std::string zeroLengthKinds(const nvObjReaderStats& stats);

// One frame as a JSON object (schema in README): "missing", "failed" or "ok" with its counts.
nlohmann::ordered_json frameJson(const ConvertedFrame& frame, const FrameFacts& facts);

// One JSON value on one line; bytes that are not UTF-8 (file names) are replaced, never thrown on.
std::string jsonLine(const nlohmann::ordered_json& value);

// 9022 -> "9,022".
std::string groupDigits(uint64_t value);
