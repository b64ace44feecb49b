#pragma once
// Converts one OBJ file into the final arrays of a frame in four stages: parse (nvObjIO),
// preprocess (nvMeshPreprocessor), mend (NVMeshMender), finish (here). Every stage validates its
// own input instead of trusting the stage before it: each one is fuzzed alone with arbitrary
// input, and has callers besides this reader. Each stage's private fail(reason) records the
// message and returns false.

#include <cstdint>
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

struct nvTriInfo;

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
    struct MendedStreams;

    bool loadFile();
    bool parse(std::vector<nvTriInfo>& triInfos, uint32_t& numTriangles);
    bool preprocess(std::vector<nvTriInfo>&& triInfos, uint32_t numTriangles);
    bool readFile(uint32_t& numVertices, std::vector<int32_t>& indices,
                  std::vector<float>& positions, std::vector<float>& normals,
                  std::vector<float>& tangents, std::vector<float>& binormals,
                  std::vector<float>& texCoords);
    bool mend(MendedStreams& mended);
    bool checkMended(const MendedStreams& mended);
    void finishFrame(MendedStreams& mended, uint32_t& numVertices, std::vector<int32_t>& indices,
                     std::vector<float>& positions, std::vector<float>& normals,
                     std::vector<float>& tangents, std::vector<float>& binormals,
                     std::vector<float>& texCoords);
    const std::vector<float>* streamOf(const char* key) const;
    void reset();
    // Records "FILE: reason" as the last error; returns false.
    bool fail(std::string reason);

    // The file of the load or read under way, for messages.
    const char* m_fileName = nullptr;

    // Parser output, kept only until the preprocessor has run.
    std::vector<const char*> m_attrNames;
    std::vector<std::vector<float>> m_attrData;
    std::vector<uint32_t> m_attrStrides;
    std::vector<uint32_t> m_attrCounts;

    // The preprocessed triangles and streams, 3 floats per vertex. m_normals / m_texCoords are
    // empty where the file had none or the preprocessor withheld them; only a file that had
    // them answers getAttribute for their key.
    std::vector<int32_t> m_finalIndices;
    std::vector<float> m_positions;
    std::vector<float> m_normals;
    std::vector<float> m_texCoords;
    bool m_fileHasNormals = false;
    bool m_fileHasTexCoords = false;
    bool m_loaded = false;
    bool m_zeroLengthMarks = true;

    std::string m_lastError;
    nvObjReaderStats m_stats;
};
