// Binary glTF 2.0 writer. The binary chunk's data goes straight into the output's temporary file,
// after room set aside for the header and the JSON (sized from a worst case of the expected frame
// count); finish() writes the JSON there, padded with spaces, so the frame data is written once.
// When the JSON outgrows that room, or the room would waste much of a small file, finish() copies
// the data behind the JSON instead. Morph targets are written as their deltas as frames arrive;
// in auto mode the later frames' vertex data also goes to a spool, read back only when a frame
// turns out not to be morphable and the frames written so far become whole blocks again.
// Peak memory is one frame plus the JSON.
#include "glb_json.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include <stdio.h> // 64-bit file offsets

namespace fs = std::filesystem;
using namespace glb_detail;

namespace {

constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kChunkJson = 0x4E4F534A; // "JSON"
constexpr uint32_t kChunkBin = 0x004E4942;  // "BIN\0"
// Indices of UNSIGNED_SHORT stay below the type's largest value, which the format reserves.
constexpr uint32_t kMaxShortVertices = 65535;

std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return std::to_string(static_cast<unsigned long long>(stamp)) + "-" + std::to_string(++counter);
}

// Files past 2 GiB need 64-bit offsets, also where `long` has 32 bits.
bool seekTo(std::FILE* f, uint64_t at) {
#if defined(_WIN32)
    return at <= uint64_t(std::numeric_limits<__int64>::max()) &&
           _fseeki64(f, static_cast<__int64>(at), SEEK_SET) == 0;
#else
    return at <= uint64_t(std::numeric_limits<off_t>::max()) &&
           fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

float getF32(const unsigned char* p) {
    const uint32_t v =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// +1 or -1: the binormal's side of cross(normal, tangent). A degenerate frame counts as +1.
float handedness(const float* n, const float* t, const float* b) {
    const float cx = n[1] * t[2] - n[2] * t[1];
    const float cy = n[2] * t[0] - n[0] * t[2];
    const float cz = n[0] * t[1] - n[1] * t[0];
    return cx * b[0] + cy * b[1] + cz * b[2] < 0.0f ? -1.0f : 1.0f;
}

// The first problem that would make the frame an invalid glTF mesh, or "".
std::string checkFrame(const kvt_frameGeometry& g) {
    const uint64_t n = g.vertexCount;
    if (n == 0 || g.indices.empty()) return "the frame has no triangles";
    if (g.indices.size() % 3 != 0) return "the index list is not whole triangles";
    if (g.positions.size() != 3 * n || g.normals.size() != 3 * n || g.tangents.size() != 3 * n ||
        g.binormals.size() != 3 * n || g.texCoords.size() != 2 * n)
        return "the vertex lists do not match the vertex count";
    const uint64_t indexCount = g.indices.size(); // 64 bits: size_t may be 32
    if (indexCount > 0xFFFFFFFFull) return "too many indices";
    for (size_t i = 0; i < g.indices.size(); ++i)
        if (g.indices[i] < 0 || uint64_t(g.indices[i]) >= n)
            return "index " + std::to_string(i) + " out of range";
    struct List {
        const std::vector<float>& values;
        const char* name;
        size_t width;
    } lists[] = {{g.positions, "position", 3},
                 {g.normals, "normal", 3},
                 {g.tangents, "tangent", 3},
                 {g.binormals, "binormal", 3},
                 {g.texCoords, "texture coordinate", 2}};
    for (const List& l : lists)
        for (size_t i = 0; i < l.values.size(); ++i)
            if (!std::isfinite(l.values[i]))
                return "vertex " + std::to_string(i / l.width) + ": " + l.name +
                       " is not a finite number";
    return {};
}

// The frame's block bytes in the frames mode's byte order, and its position bounds.
void layOutBlock(const kvt_frameGeometry& g, const BlockLayout& layout, bool shortIndices,
                 std::vector<unsigned char>& block, float* mn, float* mx) {
    block.assign(layout.size, 0);
    unsigned char* p = block.data();
    for (size_t i = 0; i < g.indices.size(); ++i) {
        const uint32_t v = static_cast<uint32_t>(g.indices[i]);
        if (shortIndices) {
            p[2 * i] = static_cast<unsigned char>(v);
            p[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        } else {
            putU32(p + 4 * i, v);
        }
    }
    const size_t n = g.vertexCount;
    for (int c = 0; c < 3; ++c)
        mn[c] = mx[c] = g.positions[c];
    for (size_t v = 0; v < n; ++v) {
        for (int c = 0; c < 3; ++c) {
            const float x = g.positions[3 * v + c];
            mn[c] = std::min(mn[c], x);
            mx[c] = std::max(mx[c], x);
            putF32(p + layout.positions + 12 * v + 4 * c, x);
            putF32(p + layout.normals + 12 * v + 4 * c, g.normals[3 * v + c]);
            putF32(p + layout.tangents + 16 * v + 4 * c, g.tangents[3 * v + c]);
        }
        putF32(p + layout.tangents + 16 * v + 12,
               handedness(&g.normals[3 * v], &g.tangents[3 * v], &g.binormals[3 * v]));
        putF32(p + layout.texCoords + 8 * v, g.texCoords[2 * v]);
        putF32(p + layout.texCoords + 8 * v + 4, 1.0f - g.texCoords[2 * v + 1]);
    }
}

// Morph deltas of a later frame's block against the base block, both in block byte order: the
// same arithmetic when bounds are taken and when the deltas are written, so they match exactly.
void morphDeltas(const unsigned char* base, const unsigned char* frame, const BlockLayout& layout,
                 uint32_t vertices, unsigned char* out, float* mn, float* mx) {
    for (int c = 0; c < 3; ++c) {
        mn[c] = INFINITY;
        mx[c] = -INFINITY;
    }
    for (uint32_t v = 0; v < vertices; ++v)
        for (int c = 0; c < 3; ++c) {
            const uint64_t at = 12ull * v + 4 * c;
            const float dp =
                getF32(frame + layout.positions + at) - getF32(base + layout.positions + at);
            const float dn =
                getF32(frame + layout.normals + at) - getF32(base + layout.normals + at);
            const uint64_t ta = 16ull * v + 4 * c;
            const float dt =
                getF32(frame + layout.tangents + ta) - getF32(base + layout.tangents + ta);
            mn[c] = std::min(mn[c], dp);
            mx[c] = std::max(mx[c], dp);
            if (out) {
                putF32(out + at, dp);
                putF32(out + 12ull * vertices + at, dn);
                putF32(out + 24ull * vertices + at, dt);
            }
        }
}

// Whether a later frame can be a morph target of the base: the same index list, the same texture
// coordinates and the same tangent handedness (none of which a morph target can change).
bool morphable(const std::vector<unsigned char>& base, const BlockLayout& baseLayout,
               const std::vector<unsigned char>& frame, const BlockLayout& layout,
               uint32_t baseVertices, uint32_t vertices) {
    if (vertices != baseVertices || layout.size != baseLayout.size) return false;
    if (std::memcmp(base.data(), frame.data(), layout.indexBytes) != 0) return false;
    if (std::memcmp(base.data() + layout.texCoords, frame.data() + layout.texCoords,
                    8ull * vertices) != 0)
        return false;
    for (uint32_t v = 0; v < vertices; ++v)
        if (getF32(base.data() + layout.tangents + 16ull * v + 12) !=
            getF32(frame.data() + layout.tangents + 16ull * v + 12))
            return false;
    return true;
}

} // namespace

const char* glbModeName(GlbMode mode) {
    switch (mode) {
    case GlbMode::Auto:
        return "auto";
    case GlbMode::Morph:
        return "morph";
    case GlbMode::Frames:
        return "frames";
    }
    return "?";
}

bool parseGlbMode(const std::string& text, GlbMode& mode) {
    for (GlbMode m : {GlbMode::Auto, GlbMode::Morph, GlbMode::Frames})
        if (text == glbModeName(m)) {
            mode = m;
            return true;
        }
    return false;
}

struct GlbWriter::State {
    GlbOptions options;
    std::string path, spoolPath, partPath, compactPath;
    std::FILE* part = nullptr;  // the output under its temporary name
    std::FILE* spool = nullptr; // auto mode: later frames' vertex data while morph is possible
    uint64_t dataStart = 0;     // where the binary chunk's data starts in the part file
    uint64_t framesBytes = 0;   // frame data as the frames mode lays it out
    std::vector<FrameEntry> frames;
    bool allMorphable = true;
    bool failed = false, finished = false;
    // The first frame's block, against which later frames are compared and morphed.
    std::vector<unsigned char> baseBlock;
    std::vector<unsigned char> block, deltas; // scratch: the frame being added

    ~State() { removeFiles(); }

    void removeFiles() {
        if (spool) std::fclose(spool);
        if (part) std::fclose(part);
        spool = part = nullptr;
        std::error_code ec;
        for (const std::string* p : {&spoolPath, &partPath, &compactPath})
            if (!p->empty()) fs::remove(fs::path(*p), ec);
    }

    bool fail(std::string& error, const std::string& why) {
        error = why;
        failed = true;
        removeFiles();
        return false;
    }

    bool writeMorph() const {
        return frames.size() > 1 && options.mode != GlbMode::Frames && allMorphable;
    }

    // Bytes of the binary chunk's frame data in the mode finish() would choose now.
    uint64_t frameDataBytes() const {
        if (!writeMorph()) return framesBytes;
        const FrameEntry& f = frames.front();
        return BlockLayout(f.vertices, f.indexCount, f.shortIndices).size +
               (frames.size() - 1) * morphTargetBytes(f.vertices);
    }

    std::string sizeRefusal(uint64_t bytes) const {
        return "the output would exceed the glTF binary format's " +
               std::string(options.sizeLimit == kGlbSizeLimit ? "4 GiB" : "size") + " limit (" +
               std::to_string(bytes) + " bytes, " + std::to_string(frames.size()) +
               " frames): split the sequence into --frames ranges, one file per range";
    }

    bool writePart(const unsigned char* p, uint64_t n, std::string& error) {
        if (n == 0 || std::fwrite(p, 1, n, part) == n) return true;
        return fail(error, "cannot write " + partPath + ": " + std::strerror(errno));
    }

    uint64_t jsonRoom(const std::string& source);
    bool unmorph(std::string& error);
    bool add(const kvt_frameGeometry& g, int32_t number, const std::string& source, int64_t slot,
             std::string& error, GlbBlock* prepared);
    bool finish(GlbSummary& summary, std::string& error);
    Json buildJson(bool morph, uint64_t& binBytes, std::vector<unsigned char>& animation,
                   uint64_t& weightsAt) const {
        return buildGlbJson(options, frames, framesBytes, morph, binBytes, animation, weightsAt);
    }
    bool writeTail(bool morph, const std::vector<unsigned char>& animation, uint64_t weightsAt,
                   uint64_t padding, std::string& error);
    bool writeCompact(const unsigned char* head, const std::string& text, uint64_t binPadded,
                      std::string& error);
};

// Room for the JSON of the expected frames at their widest: every number at its longest text,
// every source name as long as the longest, in whichever mode the file may end up.
uint64_t GlbWriter::State::jsonRoom(const std::string& source) {
    const size_t count = std::max<size_t>(options.expectedFrames, 1);
    FrameEntry worst;
    worst.number = std::numeric_limits<int32_t>::min();
    worst.source.assign(std::max(source.size(), options.longestSource), 'x');
    worst.vertices = 1000000000;
    worst.indexCount = 3000000000u;
    worst.offset = kGlbSizeLimit;
    const float wide = -1.17549435e-38f; // its shortest exact decimal text is among the longest
    for (int c = 0; c < 3; ++c)
        worst.posMin[c] = worst.posMax[c] = worst.deltaMin[c] = worst.deltaMax[c] = wide;
    std::vector<FrameEntry> real(count, worst);
    for (size_t j = 0; j < count; ++j)
        real[j].slot = int64_t(j) * 7 + 1;
    real.swap(frames);
    const uint64_t realBytes = framesBytes;
    framesBytes = kGlbSizeLimit;
    uint64_t most = 0, binBytes = 0, weightsAt = 0;
    std::vector<unsigned char> animation;
    for (bool morph : {false, true})
        if (morph ? count > 1 && options.mode != GlbMode::Frames
                  : options.mode != GlbMode::Morph || count == 1)
            most = std::max<uint64_t>(
                most, dumpGlbJson(buildJson(morph, binBytes, animation, weightsAt)).size());
    frames.swap(real);
    framesBytes = realBytes;
    // Frame times and numbers the worst case does not cover take a little more.
    return pad4(most + 64ull * count + 1024);
}

// The first frame that cannot be a morph target turns the morph data written so far back into
// whole blocks: the base's, with each later frame's vertex data from the spool.
bool GlbWriter::State::unmorph(std::string& error) {
    if (frames.size() > 1) {
        const int closed = spool ? std::fclose(spool) : EOF;
        spool = nullptr;
        if (closed != 0) return fail(error, "cannot write " + spoolPath);
        std::FILE* in = std::fopen(spoolPath.c_str(), "rb");
        if (!in) return fail(error, "cannot read back " + spoolPath + ": " + std::strerror(errno));
        struct Closer {
            std::FILE* f;
            ~Closer() { std::fclose(f); }
        } closer{in};
        const FrameEntry& b = frames.front();
        const BlockLayout layout(b.vertices, b.indexCount, b.shortIndices);
        std::vector<unsigned char> whole = baseBlock;
        const uint64_t varying = layout.texCoords - layout.positions;
        if (!seekTo(part, dataStart + layout.size))
            return fail(error, "cannot write " + partPath + ": " + std::strerror(errno));
        for (size_t j = 1; j < frames.size(); ++j) {
            if (std::fread(whole.data() + layout.positions, 1, varying, in) != varying)
                return fail(error, "cannot read back " + spoolPath);
            if (!writePart(whole.data(), whole.size(), error)) return false;
        }
    }
    if (spool) std::fclose(spool);
    spool = nullptr;
    std::error_code ec;
    fs::remove(fs::path(spoolPath), ec);
    spoolPath.clear();
    return true;
}

bool GlbWriter::State::add(const kvt_frameGeometry& g, int32_t number, const std::string& source,
                           int64_t slot, std::string& error, GlbBlock* prepared) {
    const std::string where = "frame " + std::to_string(number) + " (" + source + "): ";
    if (failed || finished || !part) return fail(error, "the glTF writer is not open");
    if (!frames.empty() && slot <= frames.back().slot)
        return fail(error, where + "frames must be added in order");
    GlbBlock own;
    if (!prepared) {
        prepareGlbBlock(g, own);
        prepared = &own;
    }
    if (!prepared->problem.empty()) return fail(error, where + prepared->problem);

    FrameEntry f;
    f.number = number;
    f.source = source;
    f.slot = slot;
    f.vertices = g.vertexCount;
    f.indexCount = static_cast<uint32_t>(g.indices.size());
    f.shortIndices = g.vertexCount <= kMaxShortVertices;
    f.offset = framesBytes;
    const BlockLayout layout(f.vertices, f.indexCount, f.shortIndices);
    if (prepared->bytes.size() != layout.size)
        return fail(error, where + "its prepared data does not match it");
    block.swap(prepared->bytes);
    std::memcpy(f.posMin, prepared->posMin, sizeof f.posMin);
    std::memcpy(f.posMax, prepared->posMax, sizeof f.posMax);
    if (frames.empty()) {
        dataStart = 20 + jsonRoom(source) + 8;
        if (!seekTo(part, dataStart))
            return fail(error, "cannot write " + partPath + ": " + std::strerror(errno));
    }

    const unsigned char* data = block.data();
    uint64_t bytes = block.size();
    const bool mayMorph = options.mode != GlbMode::Frames && allMorphable;
    if (mayMorph && frames.empty()) {
        baseBlock = block;
    } else if (mayMorph) {
        const FrameEntry& b = frames.front();
        const BlockLayout baseLayout(b.vertices, b.indexCount, b.shortIndices);
        bool ok = morphable(baseBlock, baseLayout, block, layout, b.vertices, f.vertices);
        if (ok) {
            // Positions far apart can make a delta overflow: such a frame cannot be a target.
            deltas.resize(morphTargetBytes(f.vertices));
            morphDeltas(baseBlock.data(), block.data(), layout, f.vertices, deltas.data(),
                        f.deltaMin, f.deltaMax);
            for (int c = 0; c < 3; ++c)
                ok = ok && std::isfinite(f.deltaMin[c]) && std::isfinite(f.deltaMax[c]);
        }
        if (!ok && options.mode == GlbMode::Morph) {
            return fail(error, where + "its topology (vertices, triangles, texture coordinates or "
                                       "tangent handedness) differs from the first frame's, which "
                                       "morph targets cannot express: use --mode frames or auto");
        } else if (!ok) {
            if (!unmorph(error)) return false;
            allMorphable = false;
            std::vector<unsigned char>().swap(baseBlock); // frames mode needs no base
            std::vector<unsigned char>().swap(deltas);
        } else {
            if (options.mode == GlbMode::Auto) {
                // Deltas cannot give the frame back exactly, should a later frame end morphing.
                if (!spool) spool = std::fopen(spoolPath.c_str(), "wb");
                const uint64_t varying = layout.texCoords - layout.positions;
                if (!spool ||
                    std::fwrite(block.data() + layout.positions, 1, varying, spool) != varying)
                    return fail(error, "cannot write " + spoolPath + ": " + std::strerror(errno));
            }
            data = deltas.data();
            bytes = deltas.size();
        }
    }
    if (!writePart(data, bytes, error)) return false;
    framesBytes += block.size();
    frames.push_back(std::move(f));
    if (frameDataBytes() > options.sizeLimit) return fail(error, sizeRefusal(frameDataBytes()));
    return true;
}

// The binary chunk's data after the frames: the animation's keys, for morph the weights (key k
// shows target k-1 alone; the closing key repeats the last frame), and the chunk's padding.
bool GlbWriter::State::writeTail(bool morph, const std::vector<unsigned char>& animation,
                                 uint64_t weightsAt, uint64_t padding, std::string& error) {
    const unsigned char zeros[4] = {0, 0, 0, 0};
    if (!morph) {
        return writePart(animation.data(), animation.size(), error) &&
               writePart(zeros, padding, error);
    }
    if (!writePart(animation.data(), weightsAt, error)) return false;
    const size_t targets = frames.size() - 1;
    std::vector<unsigned char> row(4 * targets);
    for (size_t k = 0; k <= frames.size(); ++k) {
        std::fill(row.begin(), row.end(), 0);
        const size_t shown = std::min(k, targets);
        if (shown > 0) putF32(row.data() + 4 * (shown - 1), 1.0f);
        if (!writePart(row.data(), row.size(), error)) return false;
    }
    return writePart(zeros, padding, error);
}

// A new file with the JSON at its own size and the binary data copied behind it.
bool GlbWriter::State::writeCompact(const unsigned char* head, const std::string& text,
                                    uint64_t binPadded, std::string& error) {
    compactPath = path + ".part-" + uniqueSuffix();
    std::FILE* out = std::fopen(compactPath.c_str(), "wb");
    if (!out) return fail(error, "cannot create " + compactPath + ": " + std::strerror(errno));
    std::FILE* in = std::fopen(partPath.c_str(), "rb");
    struct Closer {
        std::FILE* f;
        ~Closer() {
            if (f) std::fclose(f);
        }
    } closeIn{in}, closeOut{out};
    if (!in || !seekTo(in, dataStart - 8))
        return fail(error, "cannot read back " + partPath + ": " + std::strerror(errno));
    const std::string writeError = "cannot write " + compactPath;
    if (std::fwrite(head, 1, 20, out) != 20 ||
        std::fwrite(text.data(), 1, text.size(), out) != text.size())
        return fail(error, writeError);
    std::vector<unsigned char> chunk(1 << 20);
    for (uint64_t left = 8 + binPadded; left > 0;) {
        const uint64_t n = std::min<uint64_t>(left, chunk.size());
        if (std::fread(chunk.data(), 1, n, in) != n)
            return fail(error, "cannot read back " + partPath);
        if (std::fwrite(chunk.data(), 1, n, out) != n) return fail(error, writeError);
        left -= n;
    }
    closeOut.f = nullptr;
    if (std::fclose(out) != 0) return fail(error, writeError);
    std::error_code ec;
    fs::remove(fs::path(partPath), ec);
    partPath.swap(compactPath);
    compactPath.clear();
    return true;
}

bool GlbWriter::State::finish(GlbSummary& summary, std::string& error) {
    if (failed || finished || !part) return fail(error, "the glTF writer is not open");
    if (frames.empty()) return fail(error, "no frame to write");
    if (spool) std::fclose(spool);
    spool = nullptr;
    const bool morph = writeMorph();
    uint64_t binBytes = 0, weightsAt = 0;
    std::vector<unsigned char> animation;
    std::string text = dumpGlbJson(buildJson(morph, binBytes, animation, weightsAt));
    const uint64_t binPadded = pad4(binBytes);
    if (!writeTail(morph, animation, weightsAt, binPadded - binBytes, error)) return false;

    // The JSON goes into its room unless it outgrew it, or the room would pad a small file with
    // much more than the copy behind a compact JSON costs.
    const uint64_t room = dataStart - 28, needed = pad4(text.size());
    bool inPlace = needed <= room && (room - needed) * 16 <= binPadded &&
                   28 + room + binPadded <= options.sizeLimit;
    text.append((inPlace ? room : needed) - text.size(), ' ');
    const uint64_t total = 12 + 8 + text.size() + 8 + binPadded;
    if (total > options.sizeLimit) return fail(error, sizeRefusal(total));

    unsigned char head[28];
    putU32(head, kGlbMagic);
    putU32(head + 4, 2);
    putU32(head + 8, static_cast<uint32_t>(total));
    putU32(head + 12, static_cast<uint32_t>(text.size()));
    putU32(head + 16, kChunkJson);
    putU32(head + 20, static_cast<uint32_t>(binPadded));
    putU32(head + 24, kChunkBin);
    // The binary chunk's header sits just before its data in the part file either way.
    if (!seekTo(part, dataStart - 8) || std::fwrite(head + 20, 1, 8, part) != 8)
        return fail(error, "cannot write " + partPath);
    if (inPlace && (!seekTo(part, 0) || std::fwrite(head, 1, 20, part) != 20 ||
                    std::fwrite(text.data(), 1, text.size(), part) != text.size()))
        return fail(error, "cannot write " + partPath);
    const int closed = std::fclose(part);
    part = nullptr;
    if (closed != 0) return fail(error, "cannot write " + partPath);
    if (!inPlace && !writeCompact(head, text, binPadded, error)) return false;

    std::error_code ec;
    fs::rename(fs::path(partPath), fs::path(path), ec);
#if defined(_WIN32)
    // Where renaming cannot replace a file, the older output goes first.
    std::error_code probe;
    if (ec && fs::is_regular_file(fs::path(path), probe)) {
        ec.clear();
        fs::remove(fs::path(path), ec);
        if (!ec) fs::rename(fs::path(partPath), fs::path(path), ec);
    }
#endif
    if (ec) return fail(error, "cannot rename " + partPath + " to " + path + ": " + ec.message());
    partPath.clear();
    removeFiles();
    finished = true;

    summary.mode = morph ? GlbMode::Morph : GlbMode::Frames;
    summary.frames = frames.size();
    summary.bytes = total;
    summary.vertices = summary.triangles = 0;
    for (const FrameEntry& f : frames) {
        summary.vertices += f.vertices;
        summary.triangles += f.indexCount / 3;
        if (morph) break;
    }
    return true;
}

GlbWriter::GlbWriter(GlbOptions options) : state_(new State) {
    state_->options = std::move(options);
    if (state_->options.name.empty()) state_->options.name = "sequence";
}

GlbWriter::~GlbWriter() = default;

bool GlbWriter::open(const std::string& path, std::string& error) {
    try {
        State& s = *state_;
        if (s.part || s.finished || s.failed) return s.fail(error, "the glTF writer is in use");
        if (!(s.options.fps > 0) || !std::isfinite(s.options.fps))
            return s.fail(error, "the frame rate must be a positive number");
        s.path = path;
        const std::string suffix = uniqueSuffix();
        s.spoolPath = path + ".spool-" + suffix;
        s.partPath = path + ".part-" + suffix;
        s.part = std::fopen(s.partPath.c_str(), "wb");
        if (!s.part) {
            const std::string why = std::strerror(errno);
            s.partPath.clear();
            return s.fail(error, "cannot write next to " + path + ": " + why);
        }
        return true;
    } catch (const std::exception&) {
        return state_->fail(error, "out of memory");
    }
}

void prepareGlbBlock(const kvt_frameGeometry& frame, GlbBlock& block) {
    try {
        block.problem = checkFrame(frame);
        if (!block.problem.empty()) return;
        const bool shortIndices = frame.vertexCount <= kMaxShortVertices;
        const BlockLayout layout(static_cast<uint32_t>(frame.vertexCount),
                                 static_cast<uint32_t>(frame.indices.size()), shortIndices);
        if (layout.size > std::numeric_limits<size_t>::max() / 2) {
            block.problem = "too large to lay out in this process's memory";
            return;
        }
        layOutBlock(frame, layout, shortIndices, block.bytes, block.posMin, block.posMax);
    } catch (const std::exception&) {
        block.problem = "out of memory";
        std::vector<unsigned char>().swap(block.bytes);
    }
}

bool GlbWriter::addFrame(const kvt_frameGeometry& frame, int32_t number, const std::string& source,
                         int64_t slot, std::string& error, GlbBlock* prepared) {
    try {
        return state_->add(frame, number, source, slot, error, prepared);
    } catch (const std::exception&) {
        return state_->fail(error, "frame " + std::to_string(number) + ": out of memory");
    }
}

bool GlbWriter::finish(GlbSummary& summary, std::string& error) {
    try {
        return state_->finish(summary, error);
    } catch (const std::exception&) {
        return state_->fail(error, "out of memory while writing " + state_->path);
    }
}

void GlbWriter::abandon() {
    state_->failed = true;
    state_->removeFiles();
}

bool writeGlb(const std::string& path, const kvt_frameGeometry& frame, int32_t number,
              const std::string& source, const GlbOptions& options, std::string& error) {
    try {
        GlbWriter writer(options);
        GlbSummary summary;
        return writer.open(path, error) && writer.addFrame(frame, number, source, 0, error) &&
               writer.finish(summary, error);
    } catch (const std::exception&) {
        error = "out of memory";
        return false;
    }
}
