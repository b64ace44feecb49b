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
constexpr int kSkipFrameSplits = 0;
constexpr int kTextureWrapMode = 2;
constexpr int kFaceNormalWeighting = 4;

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

nvObjReader::nvObjReader() = default;

nvObjReader::~nvObjReader() {
    reset();
}

void nvObjReader::reset() {
    m_attrNames.clear();
    m_attrData.clear();
    m_attrStrides.clear();
    m_attrCounts.clear();
    m_attributes.clear();
    m_loaded = false;
}

bool nvObjReader::fail(const char* fileName, const std::string& reason) {
    m_lastError = std::string(fileName ? fileName : "(no file name)") + ": " + reason;
    return false;
}

bool nvObjReader::load(const char* fileName) {
    reset();
    m_lastError.clear();
    m_stats = nvObjReaderStats();
    std::vector<int32_t>().swap(m_finalIndices);
    try {
        if (loadFile(fileName)) return true;
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        fail(fileName, "out of memory");
    }
    reset();
    std::vector<int32_t>().swap(m_finalIndices);
    return false;
}

bool nvObjReader::loadFile(const char* fileName) {
    if (!fileName || !*fileName) return fail(fileName, "no file name given");
    const Clock::time_point parseStart = Clock::now();
    std::vector<nvTriInfo> triInfos;
    uint32_t numTriangles = 0;
    {
        std::unique_ptr<nvObjIO> parser(new nvObjIO());
        // A failed parse may leave counts without content; nothing of it goes further.
        if (!parser->load(fileName)) {
            if (parser->getLastError().empty()) return fail(fileName, "cannot be read");
            m_lastError = parser->getLastError();
            return false;
        }
        numTriangles = parser->getNumTriangles();
        if (numTriangles == 0) return fail(fileName, "no triangles (no face with 3 corners)");
        // The parser's lists are handed over rather than copied, and the parser is released
        // before the preprocessor allocates.
        parser->takeTriInfos(triInfos);
        describeFaces(triInfos, m_stats);
        if (!parser->takeAttributeStreams(m_attrNames, m_attrData, m_attrStrides, m_attrCounts))
            return fail(fileName, "no vertex positions");
    }
    m_stats.parseSeconds = secondsSince(parseStart);
    m_stats.numTriangles = numTriangles;

    const Clock::time_point preprocessStart = Clock::now();
    bool haveNormals = false;
    bool haveTexCoords = false;
    {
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
                haveNormals = true;
                m_stats.numNormals = m_attrCounts[i];
            } else if (!std::strcmp(key, TEX_COORD0)) {
                haveTexCoords = true;
                m_stats.numTexCoords = m_attrCounts[i];
                m_stats.texCoordComponents = components;
            }
            pp.setAttribute(key, m_attrData[i].data(), components, m_attrCounts[i],
                            m_attrData[i].size());
        }
        pp.setTriInfos(std::move(triInfos));
        pp.getNumTriangles();
        if (pp.failed()) return fail(fileName, pp.getLastError());

        pp.releaseIndices(m_finalIndices);
        pp.releaseAttribute(VERTEX_POSITION, m_attributes[VERTEX_POSITION]);
        if (haveNormals) pp.releaseAttribute(VERTEX_NORMAL, m_attributes[VERTEX_NORMAL]);
        if (haveTexCoords) pp.releaseAttribute(TEX_COORD0, m_attributes[TEX_COORD0]);
        m_stats.numPreprocessedVertices = pp.getNumVertices();
        m_stats.numTexCoordSplits = pp.getNumTexCoordSplits();
        m_stats.numGroupSplits = pp.getNumGroupSplits();
    }
    m_stats.normalsFromFile = haveNormals && !m_attributes[VERTEX_NORMAL].empty();
    m_stats.texCoordsFromFile = haveTexCoords && !m_attributes[TEX_COORD0].empty();
    // The raw streams were only borrowed by the preprocessor; drop them before mending.
    std::vector<std::vector<float>>().swap(m_attrData);
    m_stats.preprocessSeconds = secondsSince(preprocessStart);
    m_loaded = true;
    return true;
}

bool nvObjReader::read(const char* fileName, uint32_t& numVertices, std::vector<int32_t>& indices,
                       std::vector<float>& positions, std::vector<float>& normals,
                       std::vector<float>& tangents, std::vector<float>& binormals,
                       std::vector<float>& texCoords) {
    try {
        return readFile(fileName, numVertices, indices, positions, normals, tangents, binormals,
                        texCoords);
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        reset();
        return fail(fileName, "out of memory");
    }
}

bool nvObjReader::readFile(const char* fileName, uint32_t& numVertices,
                           std::vector<int32_t>& indices, std::vector<float>& positions,
                           std::vector<float>& normals, std::vector<float>& tangents,
                           std::vector<float>& binormals, std::vector<float>& texCoords) {
    if (!load(fileName)) return false;

    const Clock::time_point mendStart = Clock::now();
    using Attribute = NVMeshMender::VertexAttribute;
    // The preprocessed lists move into the mender's inputs and come back afterwards, so the
    // reader keeps answering getIndices / getAttribute without a copy ever being made.
    std::vector<float>& vpos = m_attributes[VERTEX_POSITION];
    auto nor = m_attributes.find(VERTEX_NORMAL);
    auto tex = m_attributes.find(TEX_COORD0);
    // A withheld stream (some claiming corner lacks it) is left out, so the mender computes
    // normals / projects texture coordinates instead of taking the positions as such.
    const bool passNormals = nor != m_attributes.end() && !nor->second.empty();
    const bool passTexCoords = tex != m_attributes.end() && !tex->second.empty();

    std::vector<Attribute> inputAtts(2 + passNormals + passTexCoords);
    inputAtts[0].name = "position";
    inputAtts[0].floatVector.swap(vpos);
    inputAtts[1].name = "indices";
    inputAtts[1].intVector.swap(m_finalIndices);
    size_t next = 2;
    if (passNormals) {
        inputAtts[next].name = "normal";
        inputAtts[next++].floatVector.swap(nor->second);
    }
    if (passTexCoords) {
        inputAtts[next].name = "tex0";
        inputAtts[next++].floatVector.swap(tex->second);
    }
    std::vector<Attribute> outputAtts(6);
    const char* const outputNames[6] = {"position", "indices", "normal",
                                        "tex0",     "tangent", "binormal"};
    for (size_t i = 0; i < 6; ++i)
        outputAtts[i].name = outputNames[i];

    NVMeshMender mender;
    const bool mended = mender.Mend(inputAtts, outputAtts, kCreaseAngle, nullptr, kSkipFrameSplits,
                                    kTextureWrapMode, kFaceNormalWeighting);

    vpos.swap(inputAtts[0].floatVector);
    m_finalIndices.swap(inputAtts[1].intVector);
    next = 2;
    if (passNormals) nor->second.swap(inputAtts[next++].floatVector);
    if (passTexCoords) tex->second.swap(inputAtts[next++].floatVector);
    std::vector<Attribute>().swap(inputAtts);
    m_stats.mendSeconds = secondsSince(mendStart);

    if (!mended) {
        return fail(fileName, "mesh could not be mended: " + (mender.errors.empty()
                                                                  ? std::string("no reason given")
                                                                  : mender.errors.back()));
    }
    if (outputAtts.size() < 6) return fail(fileName, "mender returned too few streams");
    const size_t floats = outputAtts[0].floatVector.size();
    const uint64_t count = floats / 3;
    if (floats % 3 != 0 || count > 0xFFFFFFFFu)
        return fail(fileName, "mender returned a malformed position stream");
    for (size_t i : {2, 3, 4, 5}) {
        if (outputAtts[i].floatVector.size() != floats)
            return fail(fileName, "mender returned a " + outputAtts[i].name +
                                      " stream that does not match its positions");
    }
    for (int32_t index : outputAtts[1].intVector) {
        if (index < 0 || static_cast<uint64_t>(index) >= count)
            return fail(fileName, "mender returned an index outside its vertices");
    }

    const Clock::time_point finishStart = Clock::now();
    const uint32_t n = static_cast<uint32_t>(count);
    std::vector<float>& outTangents = outputAtts[4].floatVector;
    std::vector<float>& outBinormals = outputAtts[5].floatVector;
    std::vector<float>& outNormals = outputAtts[2].floatVector;
    const uint32_t zeroTangents = normalise(outTangents, n);
    const uint32_t zeroBinormals = normalise(outBinormals, n);
    const uint32_t zeroNormals = normalise(outNormals, n);
    const uint32_t zeros = zeroTangents + zeroBinormals + zeroNormals;

    // u and v of each vertex, appended; reserve first so a failure leaves the list intact.
    const std::vector<float>& stream = outputAtts[3].floatVector;
    texCoords.reserve(texCoords.size() + static_cast<size_t>(n) * 2);
    for (uint32_t v = 0; v < n; ++v) {
        texCoords.push_back(stream[3 * static_cast<size_t>(v)]);
        texCoords.push_back(stream[3 * static_cast<size_t>(v) + 1]);
    }
    numVertices = n;
    positions.swap(outputAtts[0].floatVector);
    indices.swap(outputAtts[1].intVector);
    normals.swap(outNormals);
    tangents.swap(outTangents);
    binormals.swap(outBinormals);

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
    return true;
}

bool nvObjReader::getIndices(std::vector<int32_t>& out) {
    if (!m_loaded) return false;
    out = m_finalIndices;
    return true;
}

bool nvObjReader::getAttribute(const char* key, std::vector<float>& out) {
    if (!m_loaded || !key) return false;
    const auto it = m_attributes.find(key);
    if (it == m_attributes.end()) return false;
    out = it->second;
    return true;
}
