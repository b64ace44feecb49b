#pragma once
// Internal to the glTF writer: the frame records and block layout it shares with the JSON
// builder, and the JSON of a whole .glb built from them.

#include "glb_writer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace glb_detail {

using Json = nlohmann::ordered_json;

constexpr int kFloat = 5126, kUShort = 5123, kUInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;

inline uint64_t pad4(uint64_t n) {
    return (n + 3) & ~uint64_t(3);
}

inline void putU32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline void putF32(unsigned char* p, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32(p, v);
}

// Where each attribute of one frame sits in its block (frames-mode byte order).
struct BlockLayout {
    uint64_t indices = 0, positions = 0, normals = 0, tangents = 0, texCoords = 0, size = 0;
    uint64_t indexBytes = 0;

    BlockLayout(uint32_t vertices, uint32_t indexCount, bool shortIndices) {
        indexBytes = uint64_t(indexCount) * (shortIndices ? 2 : 4);
        positions = pad4(indexBytes);
        normals = positions + 12ull * vertices;
        tangents = normals + 12ull * vertices;
        texCoords = tangents + 16ull * vertices;
        size = texCoords + 8ull * vertices;
    }
};

// Morph data of one later frame: position, normal and tangent deltas.
inline uint64_t morphTargetBytes(uint32_t vertices) {
    return 36ull * vertices;
}

struct FrameEntry {
    int32_t number = 0;
    std::string source;
    int64_t slot = 0;
    uint32_t vertices = 0, indexCount = 0;
    bool shortIndices = false;
    uint64_t offset = 0; // of its block in the frames mode's binary chunk
    float posMin[3], posMax[3];
    float deltaMin[3], deltaMax[3]; // morph position deltas against the first frame
};

// The JSON of the whole file; also lays out the binary chunk (frame data, `framesBytes` of it in
// frames mode, then the animation's keys in `animation`, morph weights last from `weightsAt`,
// generated while writing).
Json buildGlbJson(const GlbOptions& options, const std::vector<FrameEntry>& frames,
                  uint64_t framesBytes, bool morph, uint64_t& binBytes,
                  std::vector<unsigned char>& animation, uint64_t& weightsAt);

// The JSON chunk's text. Source names need not be valid UTF-8: their invalid bytes become U+FFFD.
std::string dumpGlbJson(const Json& doc);

} // namespace glb_detail
