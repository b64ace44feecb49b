// The reader: one OBJ file through the four stages to the arrays of a frame.
#include "nvio/nvobjreader.h"

#include "meshmender/NVMeshMender.h"
#include "nvio/nvmeshpreprocessor.h"
#include "nvio/nvobjio.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

static_assert(std::is_same<int, int32_t>::value, "mender indices are handed over as int32_t");

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The mender's parameters for every frame.
constexpr float kCreaseAngle = 1.0471976f; // 60 degrees

// The six streams asked of the mender, in this order.
enum MendedSlot { kPosition, kIndices, kNormal, kTex0, kTangent, kBinormal, kSlotCount };
const char* const kMendedNames[kSlotCount] = {"position", "indices", "normal",
                                              "tex0",     "tangent", "binormal"};

// Makes the 3-float vectors of `v` unit length; a zero-length one becomes (0, 0, 1).
// Returns how many were zero.
uint32_t normalise(std::vector<float>& v, uint32_t numVertices) {
    uint32_t zeros = 0;
    float* p = v.data();
    for (uint32_t i = 0; i < numVertices; ++i, p += 3) {
        float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (!(length >= 1.0e-18f && length <= FLT_MAX)) {
            // Squares that underflowed or overflowed (a file's normal of 1e-30 or 1e30) would
            // give a vector that is far from unit, or zero; bring the largest component to 1
            // first. A vector that is truly zero, or holds NaN or infinity, is left to the rules.
            const float scale = std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
            if (scale > 0.0f && scale <= FLT_MAX) {
                p[0] /= scale;
                p[1] /= scale;
                p[2] /= scale;
                length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            }
        }
        if (length == 0.0f) {
            ++zeros;
            p[0] = 0.0f;
            p[1] = 0.0f;
            p[2] = 1.0f;
        } else {
            const float inv = 1.0f / length;
            p[0] *= inv;
            p[1] *= inv;
            p[2] *= inv;
        }
    }
    return zeros;
}

// Counts the triangles that lack normal or texture-coordinate indices and hashes the face lists:
// one lane per index kind, a whole index per step (xor, then multiply by the 64-bit FNV prime),
// so the three multiply chains run side by side.
void describeFaces(const std::vector<nvTriInfo>& triInfos, nvObjReaderStats& stats) {
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t positions = 14695981039346656037ull, texCoords = positions, normals = positions;
    uint32_t withoutNormals = 0, withoutTexCoords = 0;
    for (const nvTriInfo& tri : triInfos) {
        bool noNormal = false, noTexCoord = false;
        for (int k = 0; k < 3; ++k) {
            positions = (positions ^ static_cast<uint32_t>(tri.positionIndices[k])) * kPrime;
            texCoords = (texCoords ^ static_cast<uint32_t>(tri.texCoordIndices[k])) * kPrime;
            normals = (normals ^ static_cast<uint32_t>(tri.normalIndices[k])) * kPrime;
            noNormal |= tri.normalIndices[k] < 0;
            noTexCoord |= tri.texCoordIndices[k] < 0;
        }
        withoutNormals += noNormal;
        withoutTexCoords += noTexCoord;
    }
    stats.numTrianglesWithoutNormals = withoutNormals;
    stats.numTrianglesWithoutTexCoords = withoutTexCoords;
    const auto rotate = [](uint64_t v, int r) { return (v << r) | (v >> (64 - r)); };
    stats.faceListHash = positions ^ rotate(texCoords, 21) ^ rotate(normals, 42);
}

} // namespace

struct nvObjReader::MendedStreams {
    std::vector<NVMeshMender::VertexAttribute> streams;
};

nvObjReader::nvObjReader() = default;

nvObjReader::~nvObjReader() {
    reset();
}

void nvObjReader::reset() {
    m_attrNames.clear();
    m_attrData.clear();
    m_attrStrides.clear();
    m_attrCounts.clear();
    std::vector<float>().swap(m_positions);
    std::vector<float>().swap(m_normals);
    std::vector<float>().swap(m_texCoords);
    m_fileHasNormals = false;
    m_fileHasTexCoords = false;
    m_loaded = false;
}

bool nvObjReader::fail(std::string reason) {
    m_lastError = std::string(m_fileName ? m_fileName : "(no file name)") + ": " + reason;
    return false;
}

bool nvObjReader::load(const char* fileName) {
    m_fileName = fileName;
    reset();
    m_lastError.clear();
    m_stats = nvObjReaderStats();
    std::vector<int32_t>().swap(m_finalIndices);
    try {
        if (loadFile()) return true;
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        fail("out of memory");
    }
    reset();
    std::vector<int32_t>().swap(m_finalIndices);
    return false;
}

bool nvObjReader::loadFile() {
    if (!m_fileName || !*m_fileName) return fail("no file name given");
    // parse
    const Clock::time_point parseStart = Clock::now();
    std::vector<nvTriInfo> triInfos;
    uint32_t numTriangles = 0;
    if (!parse(triInfos, numTriangles)) return false;
    m_stats.parseSeconds = secondsSince(parseStart);
    m_stats.numTriangles = numTriangles;

    // preprocess; the raw streams were only borrowed by it, so they go before mending
    const Clock::time_point preprocessStart = Clock::now();
    if (!preprocess(std::move(triInfos), numTriangles)) return false;
    std::vector<std::vector<float>>().swap(m_attrData);
    m_stats.preprocessSeconds = secondsSince(preprocessStart);
    m_loaded = true;
    return true;
}

bool nvObjReader::parse(std::vector<nvTriInfo>& triInfos, uint32_t& numTriangles) {
    std::unique_ptr<nvObjIO> parser(new nvObjIO());
    // A failed parse may leave counts without content; nothing of it goes further.
    if (!parser->load(m_fileName)) {
        if (parser->getLastError().empty()) return fail("cannot be read");
        m_lastError = parser->getLastError();
        return false;
    }
    numTriangles = parser->getNumTriangles();
    if (numTriangles == 0) return fail("no triangles (no face with 3 corners)");
    // The parser's lists are handed over rather than copied, and the parser is released
    // before the preprocessor allocates.
    parser->takeTriInfos(triInfos);
    describeFaces(triInfos, m_stats);
    if (!parser->takeAttributeStreams(m_attrNames, m_attrData, m_attrStrides, m_attrCounts))
        return fail("no vertex positions");
    return true;
}

bool nvObjReader::preprocess(std::vector<nvTriInfo>&& triInfos, uint32_t numTriangles) {
    nvMeshPreprocessor pp;
    // The triangles come from the records alone; the parser's plain index list would be a
    // dead copy of their position indices, so only its count is registered.
    pp.setAttribute(TRIANGLE_INDICES, nullptr, 12, numTriangles, 0);
    const size_t numStreams = std::min(
        {m_attrNames.size(), m_attrData.size(), m_attrStrides.size(), m_attrCounts.size()});
    for (size_t i = 0; i < numStreams; ++i) {
        const char* key = m_attrNames[i];
        if (!key) continue;
        const uint32_t components = m_attrStrides[i] / 4;
        if (!std::strcmp(key, VERTEX_POSITION)) {
            m_stats.numPositions = m_attrCounts[i];
        } else if (!std::strcmp(key, VERTEX_NORMAL)) {
            m_fileHasNormals = true;
            m_stats.numNormals = m_attrCounts[i];
        } else if (!std::strcmp(key, TEX_COORD0)) {
            m_fileHasTexCoords = true;
            m_stats.numTexCoords = m_attrCounts[i];
            m_stats.texCoordComponents = components;
        }
        pp.setAttribute(key, m_attrData[i].data(), components, m_attrCounts[i],
                        m_attrData[i].size());
    }
    pp.setTriInfos(std::move(triInfos));
    pp.getNumTriangles();
    if (pp.failed()) return fail(pp.getLastError());

    pp.releaseIndices(m_finalIndices);
    pp.releaseAttribute(VERTEX_POSITION, m_positions);
    if (m_fileHasNormals) pp.releaseAttribute(VERTEX_NORMAL, m_normals);
    if (m_fileHasTexCoords) pp.releaseAttribute(TEX_COORD0, m_texCoords);
    m_stats.numPreprocessedVertices = pp.getNumVertices();
    m_stats.numTexCoordSplits = pp.getNumTexCoordSplits();
    m_stats.numGroupSplits = pp.getNumGroupSplits();
    m_stats.normalsFromFile = !m_normals.empty();
    m_stats.texCoordsFromFile = !m_texCoords.empty();
    return true;
}

bool nvObjReader::read(const char* fileName, uint32_t& numVertices, std::vector<int32_t>& indices,
                       std::vector<float>& positions, std::vector<float>& normals,
                       std::vector<float>& tangents, std::vector<float>& binormals,
                       std::vector<float>& texCoords) {
    m_fileName = fileName;
    try {
        return readFile(numVertices, indices, positions, normals, tangents, binormals, texCoords);
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        reset();
        return fail("out of memory");
    }
}

bool nvObjReader::readFile(uint32_t& numVertices, std::vector<int32_t>& indices,
                           std::vector<float>& positions, std::vector<float>& normals,
                           std::vector<float>& tangents, std::vector<float>& binormals,
                           std::vector<float>& texCoords) {
    // load: parse and preprocess
    if (!load(m_fileName)) return false;
    // mend
    MendedStreams mended;
    if (!mend(mended)) return false;
    // check the mended streams
    if (!checkMended(mended)) return false;
    // finish the frame
    finishFrame(mended, numVertices, indices, positions, normals, tangents, binormals, texCoords);
    return true;
}

bool nvObjReader::mend(MendedStreams& mended) {
    const Clock::time_point mendStart = Clock::now();
    using Attribute = NVMeshMender::VertexAttribute;
    // The mender takes the preprocessed float lists over, so none is held twice while it runs;
    // they come back from its output, whose first vertices are theirs unchanged, and the reader
    // keeps answering getIndices / getAttribute. The indices are rewritten at splits, so the
    // mender gets a copy of them. A withheld stream is left out, so the mender computes normals /
    // projects texture coordinates instead of taking the positions as such.
    std::vector<float>* const given[4] = {&m_positions, nullptr,
                                          m_normals.empty() ? nullptr : &m_normals,
                                          m_texCoords.empty() ? nullptr : &m_texCoords};
    const size_t preprocessedFloats = m_positions.size();
    std::vector<Attribute> inputAtts;
    inputAtts.reserve(4);
    for (int slot = kPosition; slot <= kTex0; ++slot) {
        if (slot != kIndices && !given[slot]) continue;
        inputAtts.emplace_back();
        inputAtts.back().name = kMendedNames[slot];
        if (slot == kIndices)
            inputAtts.back().intVector = m_finalIndices;
        else
            inputAtts.back().floatVector.swap(*given[slot]);
    }
    mended.streams.resize(kSlotCount);
    for (int slot = 0; slot < kSlotCount; ++slot)
        mended.streams[slot].name = kMendedNames[slot];

    NVMeshMender mender;
    const bool ok = mender.Mend(std::move(inputAtts), mended.streams, kCreaseAngle, nullptr,
                                NVMeshMender::kSplitFrames, NVMeshMender::kRepairWraps,
                                NVMeshMender::kCornerSineFaceNormals);
    m_stats.mendSeconds = secondsSince(mendStart);
    if (ok) {
        for (int slot : {kPosition, kNormal, kTex0}) {
            const std::vector<float>& out = mended.streams[slot].floatVector;
            if (given[slot] && out.size() >= preprocessedFloats)
                given[slot]->assign(out.begin(), out.begin() + preprocessedFloats);
        }
        return true;
    }
    // The preprocessed streams went with the mender's inputs.
    m_loaded = false;
    return fail("mesh could not be mended: " +
                (mender.errors.empty() ? std::string("no reason given") : mender.errors.back()));
}

bool nvObjReader::checkMended(const MendedStreams& mended) {
    const std::vector<NVMeshMender::VertexAttribute>& streams = mended.streams;
    if (streams.size() < kSlotCount) return fail("mender returned too few streams");
    const size_t floats = streams[kPosition].floatVector.size();
    const uint64_t count = floats / 3;
    if (floats % 3 != 0 || count > 0xFFFFFFFFu)
        return fail("mender returned a malformed position stream");
    for (int slot : {kNormal, kTex0, kTangent, kBinormal}) {
        if (streams[slot].floatVector.size() != floats)
            return fail("mender returned a " + streams[slot].name +
                        " stream that does not match its positions");
    }
    for (int32_t index : streams[kIndices].intVector) {
        if (index < 0 || static_cast<uint64_t>(index) >= count)
            return fail("mender returned an index outside its vertices");
    }
    return true;
}

void nvObjReader::finishFrame(MendedStreams& mended, uint32_t& numVertices,
                              std::vector<int32_t>& indices, std::vector<float>& positions,
                              std::vector<float>& normals, std::vector<float>& tangents,
                              std::vector<float>& binormals, std::vector<float>& texCoords) {
    const Clock::time_point finishStart = Clock::now();
    std::vector<NVMeshMender::VertexAttribute>& streams = mended.streams;
    const uint32_t n = static_cast<uint32_t>(streams[kPosition].floatVector.size() / 3);
    const uint32_t zeroTangents = normalise(streams[kTangent].floatVector, n);
    const uint32_t zeroBinormals = normalise(streams[kBinormal].floatVector, n);
    const uint32_t zeroNormals = normalise(streams[kNormal].floatVector, n);
    const uint32_t zeros = zeroTangents + zeroBinormals + zeroNormals;

    // u and v of each vertex, appended; reserve first so a failure leaves the list intact.
    const std::vector<float>& tex = streams[kTex0].floatVector;
    texCoords.reserve(texCoords.size() + static_cast<size_t>(n) * 2);
    for (uint32_t v = 0; v < n; ++v) {
        texCoords.push_back(tex[3 * static_cast<size_t>(v)]);
        texCoords.push_back(tex[3 * static_cast<size_t>(v) + 1]);
    }
    numVertices = n;
    positions.swap(streams[kPosition].floatVector);
    indices.swap(streams[kIndices].intVector);
    normals.swap(streams[kNormal].floatVector);
    tangents.swap(streams[kTangent].floatVector);
    binormals.swap(streams[kBinormal].floatVector);

    // One dot per zero-length vector, written at once.
    if (zeros > 0 && m_zeroLengthMarks) {
        std::string dots(zeros, '.');
        std::fwrite(dots.data(), 1, dots.size(), stderr);
        std::fflush(stderr);
    }
    m_stats.numOutputVertices = n;
    m_stats.numMenderSplits =
        n > m_stats.numPreprocessedVertices ? n - m_stats.numPreprocessedVertices : 0;
    m_stats.numZeroLengthVectors = zeros;
    m_stats.numZeroLengthNormals = zeroNormals;
    m_stats.numZeroLengthTangents = zeroTangents;
    m_stats.numZeroLengthBinormals = zeroBinormals;
    m_stats.finishSeconds = secondsSince(finishStart);
}

bool nvObjReader::getIndices(std::vector<int32_t>& out) {
    if (!m_loaded) return false;
    out = m_finalIndices;
    return true;
}

const std::vector<float>* nvObjReader::streamOf(const char* key) const {
    if (!std::strcmp(key, VERTEX_POSITION)) return &m_positions;
    if (!std::strcmp(key, VERTEX_NORMAL)) return m_fileHasNormals ? &m_normals : nullptr;
    if (!std::strcmp(key, TEX_COORD0)) return m_fileHasTexCoords ? &m_texCoords : nullptr;
    return nullptr;
}

bool nvObjReader::getAttribute(const char* key, std::vector<float>& out) {
    if (!m_loaded || !key) return false;
    const std::vector<float>* stream = streamOf(key);
    if (!stream) return false;
    out = *stream;
    return true;
}
