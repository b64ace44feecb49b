#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Prepares an indexed triangle mesh for tangent-space shading: smoothed normals, texture
// coordinates (given or cylindrically projected), wrap-seam repair and per-vertex tangent
// frames, splitting vertices where one value cannot serve every triangle that uses them.
class NVMeshMender {
public:
    // One named stream. "indices" uses intVector (three vertex indices per triangle); every
    // other stream uses floatVector with three floats per vertex.
    struct VertexAttribute {
        std::string name;
        std::vector<int> intVector;
        std::vector<float> floatVector;
    };

    // A triangle edge as seen by the crease test; the vertex pair alone is the key.
    struct Edge {
        uint32_t minIndex = 0;
        uint32_t maxIndex = 0;
        uint32_t triangle = 0;

        bool operator<(const Edge& rhs) const {
            return minIndex != rhs.minIndex ? minIndex < rhs.minIndex : maxIndex < rhs.maxIndex;
        }
        bool operator==(const Edge& rhs) const {
            return minIndex == rhs.minIndex && maxIndex == rhs.maxIndex;
        }
    };

    // Mend's mode values. skipFrameSplits: kSplitFrames splits vertices along tangent-frame
    // creases, any other value never does. textureWrapMode: kRepairWraps repairs wrap seams and
    // pools the tangent sums of their copies, any other value does neither.
    // faceNormalWeighting: kUnitFaceNormals weights every face equally, any other value (the
    // reader's kCornerSineFaceNormals) by the sine of its angle at the first corner.
    static constexpr int kSplitFrames = 0;
    static constexpr int kRepairWraps = 2;
    static constexpr int kCornerSineFaceNormals = 4;
    static constexpr int kUnitFaceNormals = 5;

    // One message per failed Mend call; never cleared by Mend.
    std::vector<std::string> errors;

    NVMeshMender() = default;
    NVMeshMender(const NVMeshMender&) = delete;
    NVMeshMender& operator=(const NVMeshMender&) = delete;

    // inputAtts must hold "position" and "indices" and may hold "normal" and "tex0".
    // outputAtts names the wanted streams; it is resized to inputAtts.size() + 4 and its
    // streams are replaced. textureMatrix is null or 16 floats in column order.
    // The three modes take the values above.
    // Returns false, with one message appended to errors, on invalid input or lack of memory.
    bool Mend(const std::vector<VertexAttribute>& inputAtts,
              std::vector<VertexAttribute>& outputAtts, float creaseAngle,
              const float* textureMatrix, int skipFrameSplits, int textureWrapMode,
              int faceNormalWeighting);
    // As above, but takes the input streams over instead of copying them, for a caller that is
    // done with them: each moves into the last output entry that names it (earlier ones get
    // copies), and inputAtts is left empty, so no stream is held twice.
    bool Mend(std::vector<VertexAttribute>&& inputAtts, std::vector<VertexAttribute>& outputAtts,
              float creaseAngle, const float* textureMatrix, int skipFrameSplits,
              int textureWrapMode, int faceNormalWeighting);
};
