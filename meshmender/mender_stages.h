#pragma once
// The stages of NVMeshMender::Mend, internal to the mender: the Mender runs them in order over
// the output list; the tangent stage lives in tangent_stage.cpp.

#include "meshmender/NVMeshMender.h"
#include "meshmender/nv_algebra.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nvmender {

using VertexAttribute = NVMeshMender::VertexAttribute;
using AttList = std::vector<VertexAttribute>;

constexpr int kNone = -1;

// Last occurrence wins, as when the list is entered into a name map in order.
inline int findLast(const AttList& list, const char* name) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].name == name) return static_cast<int>(i);
    return kNone;
}

inline int findLast(const AttList& list, const std::string& name) {
    return findLast(list, name.c_str());
}

// Streams that some stage reads or rewrites by name.
inline bool isStageStream(const std::string& name) {
    return name == "position" || name == "indices" || name == "normal" || name == "tex0" ||
           name == "tangent" || name == "binormal";
}

inline VertexAttribute namedAttribute(const char* name) {
    VertexAttribute att;
    att.name = name;
    return att;
}

inline vec3 load3(const float* p, uint32_t vertex) {
    const float* q = p + 3 * static_cast<size_t>(vertex);
    return vec3(q[0], q[1], q[2]);
}

inline void store3(float* p, uint32_t vertex, const vec3& v) {
    float* q = p + 3 * static_cast<size_t>(vertex);
    q[0] = v.x;
    q[1] = v.y;
    q[2] = v.z;
}

// Grows by a quarter instead of doubling: streams of big meshes gain few split vertices, and
// the host process is 32-bit.
inline void makeRoom(std::vector<float>& v, size_t extra) {
    if (v.size() + extra > v.capacity()) v.reserve(v.size() + v.size() / 4 + extra);
}

inline void appendCopy(std::vector<float>& v, uint32_t src) {
    const size_t o = 3 * static_cast<size_t>(src);
    const float a = v[o], b = v[o + 1], c = v[o + 2];
    v.push_back(a);
    v.push_back(b);
    v.push_back(c);
}

// Normalisation of every three-float vector of the streams, in place.
inline void normaliseEach(std::vector<float>& first, std::vector<float>* second = nullptr) {
    const size_t vertexCount = first.size() / 3;
    float* a = first.data();
    float* b = second ? second->data() : nullptr;
    for (size_t v = 0; v < vertexCount; ++v) {
        vec3 va = load3(a, static_cast<uint32_t>(v));
        normalize(va);
        store3(a, static_cast<uint32_t>(v), va);
        if (!b) continue;
        vec3 vb = load3(b, static_cast<uint32_t>(v));
        normalize(vb);
        store3(b, static_cast<uint32_t>(v), vb);
    }
}

struct FaceFrame;
struct CreaseTest;

class Mender {
public:
    Mender(const AttList& in, AttList& out, std::vector<std::string>& errors)
        : in_(in), out_(out), errors_(errors) {}
    // A Mender that moves the input streams into the outputs instead of copying them.
    Mender(AttList& in, AttList& out, std::vector<std::string>& errors, bool takeInputs)
        : in_(in), out_(out), errors_(errors), takeFrom_(takeInputs ? &in : nullptr) {}

    bool run(float creaseAngle, const float* textureMatrix, int skipFrameSplits,
             int textureWrapMode, int faceNormalWeighting);

private:
    bool fail(std::string message) {
        errors_.push_back(std::move(message));
        return false;
    }
    const char* locateRequiredStreams();
    void copyInputsToOutputs();
    bool validateStreams();
    void fillPlaceholders(bool normalsComputed);
    void computeNormals(int faceNormalWeighting);
    void prepareTexCoords(int inTex, const float* textureMatrix, bool repairWrapSeams);
    void generateTexCoords();
    void collectSplitStreams();
    void repairWraps();
    void splitWrapCorner(size_t corner, int component, float newValue);
    void applyTextureMatrix(const float* textureMatrix);
    void tangentStage(float creaseAngle, bool frameSplits, bool poolWrapSums);
    void splitCreaseEdges(size_t first, const FaceFrame& frame, CreaseTest& creases);
    void fillDeferred();

    std::vector<float>& positions() { return out_[outPos_].floatVector; }
    std::vector<int>& indices() { return out_[outIdx_].intVector; }
    std::vector<float>& texCoords() { return out_[outTex_].floatVector; }

    const AttList& in_;
    AttList& out_;
    std::vector<std::string>& errors_;
    AttList* takeFrom_ = nullptr; // in_, when its streams may be moved

    int inPos_ = kNone;
    int outPos_ = kNone, outIdx_ = kNone, outTex_ = kNone, outTan_ = kNone, outBin_ = kNone;
    bool wantNormals_ = false, wantTex0_ = false, wantTangents_ = false;
    size_t headroom_ = 0; // spare floats reserved in each stream for split vertices

    // Streams that every vertex split extends, with whether each is a "tex0" stream.
    std::vector<std::vector<float>*> splitStreams_;
    std::vector<char> splitIsTex_;
    // Output entries whose placeholder is only filled at the end (see fillPlaceholders).
    std::vector<char> deferredFill_;

    // Wrap-split links (source, copy) in creation order: the only non-empty sets of the
    // per-vertex identical-vertex sets, whose sums the tangent stage pools.
    std::vector<std::pair<uint32_t, uint32_t>> wrapLinks_;
};

} // namespace nvmender
