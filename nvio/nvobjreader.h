#pragma once
// Converts one OBJ file into the final arrays of a frame: parse, preprocess, mend, finish.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What one load / read did: counts per stage and time per stage.
struct nvObjReaderStats {
    // From the parser.
    uint32_t numPositions = 0;
    uint32_t numNormals = 0;
    uint32_t numTexCoords = 0;
    uint32_t texCoordComponents = 0;
    uint32_t numTriangles = 0;
    uint32_t numTrianglesWithoutNormals = 0;   // a corner has no normal index
    uint32_t numTrianglesWithoutTexCoords = 0; // a corner has no texture-coordinate index
    // The face lists (position, texture-coordinate and normal index of every corner), hashed:
    // equal for two files whose faces are the same.
    uint64_t faceListHash = 0;
    // From the preprocessor.
    uint32_t numPreprocessedVertices = 0;
    uint32_t numTexCoordSplits = 0; // vertices added for differing texture-coordinate indices
    uint32_t numGroupSplits = 0;    // vertices added for differing smoothing / tex-coord groups
    bool normalsFromFile = false;   // false: the mender computed them
    bool texCoordsFromFile = false; // false: the mender projected them
    // From the mender and the finishing step (read only).
    uint32_t numOutputVertices = 0;
    uint32_t numMenderSplits = 0;      // vertices added at wrap seams and tangent creases
    uint32_t numZeroLengthVectors = 0; // the sum of the three below
    uint32_t numZeroLengthNormals = 0;
    uint32_t numZeroLengthTangents = 0;
    uint32_t numZeroLengthBinormals = 0;
    // Seconds per stage.
    double parseSeconds = 0;
    double preprocessSeconds = 0;
    double mendSeconds = 0;
    double finishSeconds = 0;
};

class nvObjReader {
public:
    nvObjReader();
    virtual ~nvObjReader();
    nvObjReader(const nvObjReader&) = delete;
    nvObjReader& operator=(const nvObjReader&) = delete;

    // Parses and preprocesses the file. False when it cannot be parsed, has no triangle or no
    // position, or breaks the preprocessor's invariants; getLastError() then says why.
    virtual bool load(const char* fileName);
    // Loads the file and mends it. Replaces numVertices, indices, positions, normals,
    // tangents and binormals; appends u and v of every vertex to texCoords. On failure
    // every output is left as it was.
    virtual bool read(const char* fileName, uint32_t& numVertices, std::vector<int32_t>& indices,
                      std::vector<float>& positions, std::vector<float>& normals,
                      std::vector<float>& tangents, std::vector<float>& binormals,
                      std::vector<float>& texCoords);
    // The preprocessed triangles / streams of the last successful load (3 floats per vertex).
    virtual bool getIndices(std::vector<int32_t>& out);
    virtual bool getAttribute(const char* key, std::vector<float>& out);

    // "FILE:LINE: reason" (or "FILE: reason") after a failed load or read; empty otherwise.
    const std::string& getLastError() const { return m_lastError; }
    const nvObjReaderStats& getStats() const { return m_stats; }
    // read() marks each zero-length vector with a "." on standard error. Tools that report the
    // count themselves, or convert on several threads at once, turn the marks off.
    void setZeroLengthMarks(bool on) { m_zeroLengthMarks = on; }

private:
    bool loadFile(const char* fileName);
    bool readFile(const char* fileName, uint32_t& numVertices, std::vector<int32_t>& indices,
                  std::vector<float>& positions, std::vector<float>& normals,
                  std::vector<float>& tangents, std::vector<float>& binormals,
                  std::vector<float>& texCoords);
    void reset();
    bool fail(const char* fileName, const std::string& reason);

    // Parser output, kept only until the preprocessor has run.
    std::vector<const char*> m_attrNames;
    std::vector<std::vector<float>> m_attrData;
    std::vector<uint32_t> m_attrStrides;
    std::vector<uint32_t> m_attrCounts;

    std::vector<int32_t> m_finalIndices;
    // Preprocessed streams by key: "VERTEX_POSITION", and "VERTEX_NORMAL" / "TEX_COORD0" when
    // the file had them (an empty list where the preprocessor withheld them).
    std::map<std::string, std::vector<float>> m_attributes;
    bool m_loaded = false;
    bool m_zeroLengthMarks = true;

    std::string m_lastError;
    nvObjReaderStats m_stats;
};
