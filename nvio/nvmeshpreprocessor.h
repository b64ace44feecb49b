#pragma once

#include "nvio/nvobjio.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A triangle's group key (groupId, smoothingGroupId, texCoordGroupId).
struct TriInt {
    int32_t v[3];
};

// Lexicographic order of signed elements; strict, so equal keys are never less.
struct TriIntCompare {
    bool operator()(const TriInt& a, const TriInt& b) const {
        if (a.v[0] != b.v[0]) return a.v[0] < b.v[0];
        if (a.v[1] != b.v[1]) return a.v[1] < b.v[1];
        return a.v[2] < b.v[2];
    }
};

inline bool operator==(const TriInt& a, const TriInt& b) {
    return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2];
}
inline bool operator!=(const TriInt& a, const TriInt& b) {
    return !(a == b);
}

// Turns the per-attribute corner indices of a parsed OBJ file into one index per vertex.
// Vertices are split where one position is used with different texture-coordinate indices
// (stage 1) and where it is used by triangles of different group keys or, when every corner has
// a normal index, with different normal values (stage 2).
//
// Input arrays are borrowed: they must stay alive and unchanged until processing has run,
// which happens on the first getNumTriangles or getAttribute call. Input that breaks the
// invariants (indices out of range, arrays shorter than their counts, 0 or more than 3
// texture-coordinate components) is refused: failed() turns true, getLastError() says why,
// and every output stays empty.
class nvMeshPreprocessor {
public:
    // Normal or texture coordinate of one output vertex.
    struct TriFloat {
        float v[3];
    };

    nvMeshPreprocessor();
    ~nvMeshPreprocessor();
    nvMeshPreprocessor(const nvMeshPreprocessor&) = delete;
    nvMeshPreprocessor& operator=(const nvMeshPreprocessor&) = delete;

    // Registers an input array under VERTEX_POSITION, VERTEX_NORMAL, TEX_COORD0 or
    // TRIANGLE_INDICES (compared by characters); any other key is refused with false.
    // `data` points at the first element; `components` matters for TEX_COORD0 only. This
    // form trusts the array to hold `count` elements.
    bool setAttribute(const char* key, const void* data, uint32_t components, uint32_t count);
    // As above; `dataLength` is the number of 32-bit values the array really holds, so
    // processing can refuse an array shorter than its count.
    bool setAttribute(const char* key, const void* data, uint32_t components, uint32_t count,
                      size_t dataLength);

    void setTriInfos(const std::vector<nvTriInfo>& triInfos);
    // Takes the records over without a copy; `triInfos` is left empty.
    void setTriInfos(std::vector<nvTriInfo>&& triInfos);

    // Runs processing once; the number of output triangles (= input records, 0 if refused).
    uint32_t getNumTriangles();
    // Replaces `out` with the output triangles; does not start processing.
    void getIndices(std::vector<int32_t>& out) const;
    // Runs processing once, then replaces `out` with the output stream of `key`.
    // VERTEX_NORMAL / TEX_COORD0 leave `out` as it was when some claiming corner lacks
    // that attribute, and still return true. False for an unknown key or refused input.
    bool getAttribute(const char* key, std::vector<float>& out);

    // Like getIndices / getAttribute, but hand the list over instead of copying it; the
    // preprocessor's own list is empty afterwards.
    void releaseIndices(std::vector<int32_t>& out);
    bool releaseAttribute(const char* key, std::vector<float>& out);

    bool failed() const { return m_failed; }
    const std::string& getLastError() const { return m_lastError; }

    // Output vertex count and how many vertices each stage added (valid after processing).
    uint32_t getNumVertices() const { return m_numVertices; }
    uint32_t getNumTexCoordSplits() const { return m_numTexCoordSplits; }
    uint32_t getNumGroupSplits() const { return m_numGroupSplits; }
    bool hasNormals() const { return m_hasNormals; }
    bool hasTexCoords() const { return m_hasTexCoords; }

private:
    void process();
    bool validate();
    void splitByTexCoords();
    void splitByGroups();
    // Triangles in group-key order, input order within a group.
    struct GroupOrder {
        std::vector<uint32_t> start;     // first place of each group in the order, then the end
        std::vector<uint32_t> triangles; // empty for fewer than two groups: input order
        uint32_t count() const { return static_cast<uint32_t>(start.size() - 1); }
        uint32_t triangle(uint32_t i) const { return triangles.empty() ? i : triangles[i]; }
    };
    static GroupOrder orderTrianglesByGroup(const std::vector<nvTriInfo>& tris);
    void claimVertices(const GroupOrder& groups);
    bool sameNormal(int32_t a, int32_t b) const;
    // A copy of a stage-1 vertex made by a group for one normal value (bits, -0 as 0).
    struct CopyKey {
        int32_t vertex, group;
        uint32_t normal[3];
        bool operator==(const CopyKey& o) const {
            return vertex == o.vertex && group == o.group && normal[0] == o.normal[0] &&
                   normal[1] == o.normal[1] && normal[2] == o.normal[2];
        }
    };
    struct CopyKeyHash {
        size_t operator()(const CopyKey& k) const {
            uint64_t h = static_cast<uint32_t>(k.vertex) * 0x9E3779B97F4A7C15ull;
            for (uint32_t v :
                 {static_cast<uint32_t>(k.group), k.normal[0], k.normal[1], k.normal[2]})
                h = (h ^ v) * 0x100000001B3ull;
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    CopyKey copyKey(int32_t vertex, int32_t group, int32_t normal) const;
    void buildPositions();
    void buildNormals();
    void buildTexCoords();
    // Records the reason and marks the run failed; returns false.
    bool fail(std::string reason);
    enum class Stream { none, positions, normals, texCoords };
    Stream streamOf(const char* key) const;

    bool m_processed = false;
    bool m_failed = false;
    std::string m_lastError;

    uint32_t m_numPositions = 0;
    const float* m_positions = nullptr;
    size_t m_positionsLength = 0;
    uint32_t m_numNormals = 0;
    const float* m_normals = nullptr;
    size_t m_normalsLength = 0;
    uint32_t m_numTexCoords = 0;
    const float* m_texCoords = nullptr;
    size_t m_texCoordsLength = 0;
    uint32_t m_texCoordComponents = 2;
    uint32_t m_numTriangleIndices = 0;
    const int32_t* m_triangleIndices = nullptr;

    std::vector<nvTriInfo> m_triInfos;

    uint32_t m_numVertices = 0;
    uint32_t m_numTexCoordSplits = 0;
    uint32_t m_numGroupSplits = 0;
    // Input position of every vertex past the input positions, in creation order.
    std::vector<int32_t> m_copySources;
    // Normal and texture-coordinate index of the corner that claimed or created each vertex,
    // which become the vertex's own values; -1 where no corner claimed it or the corner has none.
    // Taken from the corners as they claim, so the records can go before the streams are built.
    std::vector<int32_t> m_vertexNormals;
    std::vector<int32_t> m_vertexTexCoords;

    std::vector<float> m_outPositions;
    std::vector<float> m_outNormals;
    std::vector<int32_t> m_outIndices;
    std::vector<float> m_outTexCoords;
    bool m_hasNormals = true;
    // Every corner has a normal index (noted by validate, which looks at each corner anyway).
    bool m_everyCornerHasNormal = false;
    bool m_hasTexCoords = true;
};
