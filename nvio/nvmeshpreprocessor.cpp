// The preprocessor: one index per vertex, splitting positions by texture-coordinate index
// (stage 1) and by group key and normal value (stage 2).
#include "nvio/nvmeshpreprocessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <new>
#include <utility>

namespace {

// Output indices are signed 32-bit, and a float stream of 3 per vertex must stay addressable
// in a 32-bit process.
constexpr uint64_t kMaxVertices =
    SIZE_MAX / (3 * sizeof(float)) < 0x7FFFFFFFu ? SIZE_MAX / (3 * sizeof(float)) : 0x7FFFFFFFu;

// A normal value's bits with -0 made 0, so that equal bits mean equal values (NaNs by bits).
uint32_t normalBits(float v) {
    if (v == 0.0f) v = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::string num(uint64_t v) {
    return std::to_string(v);
}

// Ranks of the distinct group keys, per triangle. Files change group rarely, so the map is
// consulted only where the key changes from one triangle to the next.
std::vector<uint32_t> rankGroupKeys(const std::vector<nvTriInfo>& tris, uint32_t& numGroups) {
    const uint32_t numTris = static_cast<uint32_t>(tris.size());
    std::vector<uint32_t> triGroup(numTris);
    std::map<TriInt, uint32_t, TriIntCompare> keys;
    TriInt last{};
    uint32_t lastGroup = 0;
    for (uint32_t t = 0; t < numTris; ++t) {
        const nvTriInfo& tri = tris[t];
        const TriInt key{{tri.groupId, tri.smoothingGroupId, tri.texCoordGroupId}};
        if (t == 0 || key != last) {
            lastGroup = keys.emplace(key, static_cast<uint32_t>(keys.size())).first->second;
            last = key;
        }
        triGroup[t] = lastGroup;
    }
    numGroups = static_cast<uint32_t>(keys.size());
    if (numGroups < 2) return triGroup;
    // First-seen numbers become ranks in key order.
    std::vector<uint32_t> rankOf(numGroups);
    uint32_t rank = 0;
    for (const auto& entry : keys)
        rankOf[entry.second] = rank++;
    for (uint32_t& group : triGroup)
        group = rankOf[group];
    return triGroup;
}

} // namespace

// Triangles ordered by group rank, input order within a group (counting sort).
nvMeshPreprocessor::GroupOrder
nvMeshPreprocessor::orderTrianglesByGroup(const std::vector<nvTriInfo>& tris) {
    const uint32_t numTris = static_cast<uint32_t>(tris.size());
    uint32_t numGroups = 0;
    const std::vector<uint32_t> triGroup = rankGroupKeys(tris, numGroups);
    GroupOrder groups;
    groups.start.assign(numGroups + 1, 0);
    if (numGroups == 1) groups.start[1] = numTris;
    if (numGroups < 2) return groups;
    for (uint32_t t = 0; t < numTris; ++t)
        ++groups.start[triGroup[t] + 1];
    for (uint32_t g = 0; g < numGroups; ++g)
        groups.start[g + 1] += groups.start[g];
    groups.triangles.resize(numTris);
    std::vector<uint32_t> next(groups.start.begin(), groups.start.end() - 1);
    for (uint32_t t = 0; t < numTris; ++t)
        groups.triangles[next[triGroup[t]]++] = t;
    return groups;
}

nvMeshPreprocessor::nvMeshPreprocessor() = default;
nvMeshPreprocessor::~nvMeshPreprocessor() = default;

nvMeshPreprocessor::Stream nvMeshPreprocessor::streamOf(const char* key) const {
    if (!key) return Stream::none;
    if (!std::strcmp(key, VERTEX_POSITION)) return Stream::positions;
    if (!std::strcmp(key, VERTEX_NORMAL)) return Stream::normals;
    if (!std::strcmp(key, TEX_COORD0)) return Stream::texCoords;
    return Stream::none;
}

bool nvMeshPreprocessor::setAttribute(const char* key, const void* data, uint32_t components,
                                      uint32_t count) {
    // Trusted form: the array holds exactly what its count says.
    const uint64_t width = key && !std::strcmp(key, TEX_COORD0) ? components : 3;
    const uint64_t length = width * count;
    return setAttribute(key, data, components, count,
                        length > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(length));
}

bool nvMeshPreprocessor::setAttribute(const char* key, const void* data, uint32_t components,
                                      uint32_t count, size_t dataLength) {
    if (m_processed)
        return streamOf(key) != Stream::none || (key && !std::strcmp(key, TRIANGLE_INDICES));
    switch (streamOf(key)) {
    case Stream::positions:
        m_numPositions = count;
        m_positions = static_cast<const float*>(data);
        m_positionsLength = dataLength;
        return true;
    case Stream::normals:
        m_numNormals = count;
        m_normals = static_cast<const float*>(data);
        m_normalsLength = dataLength;
        return true;
    case Stream::texCoords:
        m_numTexCoords = count;
        m_texCoords = static_cast<const float*>(data);
        m_texCoordsLength = dataLength;
        m_texCoordComponents = components;
        return true;
    case Stream::none:
        break;
    }
    if (key && !std::strcmp(key, TRIANGLE_INDICES)) {
        // Kept for completeness; the triangles come from the records alone.
        m_numTriangleIndices = count;
        m_triangleIndices = static_cast<const int32_t*>(data);
        return true;
    }
    return false;
}

void nvMeshPreprocessor::setTriInfos(const std::vector<nvTriInfo>& triInfos) {
    if (m_processed) return;
    m_triInfos = triInfos;
}

void nvMeshPreprocessor::setTriInfos(std::vector<nvTriInfo>&& triInfos) {
    if (m_processed) return;
    m_triInfos = std::move(triInfos);
    triInfos.clear();
}

uint32_t nvMeshPreprocessor::getNumTriangles() {
    if (!m_processed) process();
    return static_cast<uint32_t>(m_outIndices.size() / 3);
}

void nvMeshPreprocessor::getIndices(std::vector<int32_t>& out) const {
    out = m_outIndices;
}

void nvMeshPreprocessor::releaseIndices(std::vector<int32_t>& out) {
    out.swap(m_outIndices);
    std::vector<int32_t>().swap(m_outIndices);
}

bool nvMeshPreprocessor::getAttribute(const char* key, std::vector<float>& out) {
    if (!m_processed) process();
    if (m_failed) return false;
    switch (streamOf(key)) {
    case Stream::positions:
        out = m_outPositions;
        return true;
    case Stream::normals:
        if (m_hasNormals) out = m_outNormals;
        return true;
    case Stream::texCoords:
        if (m_hasTexCoords) out = m_outTexCoords;
        return true;
    case Stream::none:
        break;
    }
    return false;
}

bool nvMeshPreprocessor::releaseAttribute(const char* key, std::vector<float>& out) {
    if (!m_processed) process();
    if (m_failed) return false;
    std::vector<float>* own = nullptr;
    switch (streamOf(key)) {
    case Stream::positions:
        own = &m_outPositions;
        break;
    case Stream::normals:
        if (!m_hasNormals) return true;
        own = &m_outNormals;
        break;
    case Stream::texCoords:
        if (!m_hasTexCoords) return true;
        own = &m_outTexCoords;
        break;
    case Stream::none:
        return false;
    }
    out.swap(*own);
    std::vector<float>().swap(*own);
    return true;
}

bool nvMeshPreprocessor::fail(std::string reason) {
    m_failed = true;
    m_lastError = std::move(reason);
    return false;
}

void nvMeshPreprocessor::process() {
    m_processed = true;
    try {
        if (!validate()) return;
        splitByTexCoords();
        splitByGroups();
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        fail("out of memory while splitting vertices");
    }
    if (m_failed) {
        std::vector<float>().swap(m_outPositions);
        std::vector<float>().swap(m_outNormals);
        std::vector<float>().swap(m_outTexCoords);
        std::vector<int32_t>().swap(m_outIndices);
        m_numVertices = 0;
    }
}

bool nvMeshPreprocessor::validate() {
    // Every corner can add at most one vertex, so this bound keeps all indices in int32.
    const uint64_t numTris = m_triInfos.size();
    if (m_numPositions + 3 * numTris > kMaxVertices) {
        return fail("mesh too large: " + num(m_numPositions) + " positions and " + num(numTris) +
                    " triangles may need more vertices than a frame can address");
    }
    struct Array {
        const char* what;
        const void* data;
        uint64_t count;
        uint64_t width;
        size_t length;
    };
    if (m_numTexCoords > 0 && (m_texCoordComponents < 1 || m_texCoordComponents > 3)) {
        return fail("texture coordinates with " + num(m_texCoordComponents) +
                    " components (1 to 3 supported)");
    }
    const Array arrays[] = {
        {"position", m_positions, m_numPositions, 3, m_positionsLength},
        {"normal", m_normals, m_numNormals, 3, m_normalsLength},
        {"texture-coordinate", m_texCoords, m_numTexCoords, m_texCoordComponents,
         m_texCoordsLength},
    };
    for (const Array& a : arrays) {
        if (a.count == 0) continue;
        if (!a.data || a.length < a.count * a.width) {
            return fail(std::string(a.what) + " array holds " + num(a.data ? a.length : 0) +
                        " values, " + num(a.count) + " elements need " + num(a.count * a.width));
        }
    }
    // Messages count triangles, corners and elements from 1, as the file does.
    bool everyCornerHasNormal = m_numNormals > 0;
    for (size_t t = 0; t < m_triInfos.size(); ++t) {
        const nvTriInfo& tri = m_triInfos[t];
        for (int j = 0; j < 3; ++j) {
            const char* what = nullptr;
            int64_t index = 0;
            uint32_t count = 0;
            const int32_t p = tri.positionIndices[j];
            const int32_t n = tri.normalIndices[j];
            const int32_t k = tri.texCoordIndices[j];
            everyCornerHasNormal &= n >= 0;
            if (p < 0 || static_cast<uint32_t>(p) >= m_numPositions) {
                what = "position";
                index = p;
                count = m_numPositions;
            } else if (n >= 0 && static_cast<uint32_t>(n) >= m_numNormals) {
                what = "normal";
                index = n;
                count = m_numNormals;
            } else if (k >= 0 && static_cast<uint32_t>(k) >= m_numTexCoords) {
                what = "texture coordinate";
                index = k;
                count = m_numTexCoords;
            }
            if (what) {
                return fail("triangle " + num(t + 1) + ", corner " + num(j + 1) + ": " + what +
                            " " + std::to_string(index + 1) + " does not exist (" + num(count) +
                            " in file)");
            }
        }
    }
    m_everyCornerHasNormal = everyCornerHasNormal;
    return true;
}

void nvMeshPreprocessor::splitByTexCoords() {
    // The first texture-coordinate index seen with a position is the only one it keeps;
    // every later corner with another index gets a vertex of its own, never shared.
    const uint32_t numPositions = m_numPositions;
    std::vector<int32_t> firstTexCoord(numPositions);
    std::vector<uint8_t> seen(numPositions, 0);
    uint32_t numVertices = numPositions;
    m_copySources.clear();
    for (nvTriInfo& tri : m_triInfos) {
        for (int j = 0; j < 3; ++j) {
            const int32_t p = tri.positionIndices[j];
            const int32_t k = tri.texCoordIndices[j];
            if (!seen[p]) {
                seen[p] = 1;
                firstTexCoord[p] = k;
            } else if (firstTexCoord[p] != k) {
                m_copySources.push_back(p);
                tri.positionIndices[j] = static_cast<int32_t>(numVertices++);
            }
        }
    }
    m_numTexCoordSplits = numVertices - numPositions;
    m_numVertices = numVertices;
}

void nvMeshPreprocessor::splitByGroups() {
    const uint32_t stage1Vertices = m_numVertices;
    {
        // order the triangles by group key
        const GroupOrder groups = orderTrianglesByGroup(m_triInfos);
        // claim each vertex for the first group that uses it; copies for the other groups
        claimVertices(groups);
    }
    // The records are done with: the streams are built from the vertices' own indices.
    std::vector<nvTriInfo>().swap(m_triInfos);
    m_numGroupSplits = m_numVertices - stage1Vertices;
    // build the streams from the corners that claimed or created each vertex
    buildPositions();
    if (m_numNormals > 0 && m_hasNormals) buildNormals();
    if (m_numTexCoords > 0 && m_hasTexCoords) buildTexCoords();
    std::vector<int32_t>().swap(m_vertexNormals);
    std::vector<int32_t>().swap(m_vertexTexCoords);
}

nvMeshPreprocessor::CopyKey nvMeshPreprocessor::copyKey(int32_t vertex, int32_t group,
                                                        int32_t normal) const {
    const float* n = m_normals + static_cast<size_t>(normal) * 3;
    return CopyKey{vertex, group, {normalBits(n[0]), normalBits(n[1]), normalBits(n[2])}};
}

// Whether two file normals hold the same value: -0 equals 0, and NaNs equal when their bits do.
bool nvMeshPreprocessor::sameNormal(int32_t a, int32_t b) const {
    if (a == b) return true;
    const float* x = m_normals + static_cast<size_t>(a) * 3;
    const float* y = m_normals + static_cast<size_t>(b) * 3;
    for (int c = 0; c < 3; ++c)
        if (!(x[c] == y[c]) && std::memcmp(x + c, y + c, sizeof(float)) != 0) return false;
    return true;
}

void nvMeshPreprocessor::claimVertices(const GroupOrder& groups) {
    const uint32_t stage1Vertices = m_numVertices;
    const uint32_t numTris = static_cast<uint32_t>(m_triInfos.size());
    // The file's normals are data: when every corner has one, a vertex serves only corners of
    // its group key with an equal normal value, so a flat-shaded mesh keeps one normal per face.
    const bool byNormal = m_everyCornerHasNormal;
    // Per vertex, side by side so a corner touches one place: the group rank that claimed it
    // (-1: none yet) and the normal index of the claiming corner; the first copy made for the
    // current group, valid only while copyGroup matches the group. Copies for further normal
    // values of a (vertex, group) are found by value in moreCopies.
    struct Claim {
        int32_t group = -1;
        int32_t normal = -1;
        int32_t copyGroup = -1;
        int32_t copy = 0;
    };
    std::vector<Claim> claims(stage1Vertices);
    std::unordered_map<CopyKey, int32_t, CopyKeyHash> moreCopies;
    m_vertexNormals.assign(stage1Vertices, -1);
    m_vertexTexCoords.assign(stage1Vertices, -1);
    m_outIndices.clear();
    m_outIndices.reserve(static_cast<size_t>(numTris) * 3);
    uint32_t numVertices = stage1Vertices;

    // A new vertex at p's position for a corner, which gives it its normal and texture
    // coordinate.
    auto makeCopy = [&](int32_t p, int32_t normal, int32_t texCoord) {
        // Stage-1 vertices have one corner and are always claimed by it, so p is an input
        // position; resolve anyway rather than trust that.
        m_copySources.push_back(static_cast<uint32_t>(p) < m_numPositions
                                    ? p
                                    : m_copySources[static_cast<uint32_t>(p) - m_numPositions]);
        m_vertexNormals.push_back(normal);
        m_vertexTexCoords.push_back(texCoord);
        return static_cast<int32_t>(numVertices++);
    };
    // The copy of p that the corner's group made for the corner's normal value, made on first
    // need.
    auto groupCopy = [&](Claim& claim, int32_t p, int32_t group, int32_t normal, int32_t texCoord) {
        if (claim.copyGroup != group) {
            claim.copyGroup = group;
            return claim.copy = makeCopy(p, normal, texCoord);
        }
        if (!byNormal || sameNormal(m_vertexNormals[claim.copy], normal)) return claim.copy;
        const auto found = moreCopies.emplace(copyKey(p, group, normal), 0);
        if (found.second) found.first->second = makeCopy(p, normal, texCoord);
        return found.first->second;
    };

    for (uint32_t g = 0; g < groups.count(); ++g) {
        const int32_t group = static_cast<int32_t>(g);
        for (uint32_t i = groups.start[g]; i < groups.start[g + 1]; ++i) {
            const uint32_t t = groups.triangle(i);
            nvTriInfo& tri = m_triInfos[t];
            for (int j = 0; j < 3; ++j) {
                const int32_t p = tri.positionIndices[j];
                const int32_t normal = tri.normalIndices[j];
                const int32_t texCoord = tri.texCoordIndices[j];
                const uint32_t before = numVertices;
                Claim& claim = claims[static_cast<uint32_t>(p)];
                if (claim.group < 0) {
                    claim.group = group;
                    claim.normal = normal;
                    m_vertexNormals[p] = normal;
                    m_vertexTexCoords[p] = texCoord;
                } else if (claim.group != group ||
                           (byNormal && !sameNormal(claim.normal, normal))) {
                    tri.positionIndices[j] = groupCopy(claim, p, group, normal, texCoord);
                    if (numVertices == before) continue;
                } else {
                    continue;
                }
                // The corner gives a vertex its values: it must carry them.
                if (m_numNormals == 0 || normal < 0) m_hasNormals = false;
                if (m_numTexCoords == 0 || texCoord < 0) m_hasTexCoords = false;
            }
            m_outIndices.insert(m_outIndices.end(), tri.positionIndices, tri.positionIndices + 3);
        }
    }
    m_numVertices = numVertices;
}

// Vertices: input positions, then stage-1 copies, then stage-2 copies.
void nvMeshPreprocessor::buildPositions() {
    const size_t inputFloats = static_cast<size_t>(m_numPositions) * 3;
    m_outPositions.resize(static_cast<size_t>(m_numVertices) * 3);
    if (inputFloats) std::memcpy(m_outPositions.data(), m_positions, inputFloats * sizeof(float));
    for (size_t c = 0; c < m_copySources.size(); ++c) {
        const float* src = m_positions + static_cast<size_t>(m_copySources[c]) * 3;
        float* dst = m_outPositions.data() + inputFloats + c * 3;
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
    std::vector<int32_t>().swap(m_copySources);
}

// Streams withheld from the caller are not built at all. Unused vertices get zeros.
void nvMeshPreprocessor::buildNormals() {
    m_outNormals.assign(static_cast<size_t>(m_numVertices) * 3, 0.0f);
    for (uint32_t v = 0; v < m_numVertices; ++v) {
        const int32_t n = m_vertexNormals[v];
        if (n < 0) continue;
        std::memcpy(&m_outNormals[static_cast<size_t>(v) * 3],
                    m_normals + static_cast<size_t>(n) * 3, 3 * sizeof(float));
    }
}

// Coordinates of fewer than three components get 0 for the rest.
void nvMeshPreprocessor::buildTexCoords() {
    const uint32_t comps = m_texCoordComponents;
    m_outTexCoords.assign(static_cast<size_t>(m_numVertices) * 3, 0.0f);
    for (uint32_t v = 0; v < m_numVertices; ++v) {
        const int32_t k = m_vertexTexCoords[v];
        if (k < 0) continue;
        std::memcpy(&m_outTexCoords[static_cast<size_t>(v) * 3],
                    m_texCoords + static_cast<size_t>(k) * comps, comps * sizeof(float));
    }
}
