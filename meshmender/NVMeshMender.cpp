#include "meshmender/NVMeshMender.h"

#include "meshmender/nv_algebra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

using VertexAttribute = NVMeshMender::VertexAttribute;
using AttList = std::vector<VertexAttribute>;

constexpr int kNone = -1;
constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// Last occurrence wins, as when the list is entered into a name map in order.
int findLast(const AttList& list, const char* name) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].name == name) return static_cast<int>(i);
    return kNone;
}

int findLast(const AttList& list, const std::string& name) {
    return findLast(list, name.c_str());
}

// Streams that some stage reads or rewrites by name.
bool isStageStream(const std::string& name) {
    return name == "position" || name == "indices" || name == "normal" || name == "tex0" ||
           name == "tangent" || name == "binormal";
}

VertexAttribute namedAttribute(const char* name) {
    VertexAttribute att;
    att.name = name;
    return att;
}

vec3 load3(const float* p, uint32_t vertex) {
    const float* q = p + 3 * static_cast<size_t>(vertex);
    return vec3(q[0], q[1], q[2]);
}

void store3(float* p, uint32_t vertex, const vec3& v) {
    float* q = p + 3 * static_cast<size_t>(vertex);
    q[0] = v.x;
    q[1] = v.y;
    q[2] = v.z;
}

// Grows by a quarter instead of doubling: streams of big meshes gain few split vertices, and
// the host process is 32-bit.
void makeRoom(std::vector<float>& v, size_t extra) {
    if (v.size() + extra > v.capacity()) v.reserve(v.size() + v.size() / 4 + extra);
}

// Appends a copy of vertex src (three floats) to the stream.
void appendCopy(std::vector<float>& v, uint32_t src) {
    const size_t o = 3 * static_cast<size_t>(src);
    const float a = v[o], b = v[o + 1], c = v[o + 2];
    v.push_back(a);
    v.push_back(b);
    v.push_back(c);
}

// Edge key: both indices pass through single precision, as the crease test has always keyed
// them (exact up to 2^24 vertices).
void edgeKey(int va, int vb, uint32_t& minIndex, uint32_t& maxIndex) {
    const float fa = static_cast<float>(va);
    const float fb = static_cast<float>(vb);
    minIndex = static_cast<uint32_t>(fa < fb ? fa : fb);
    maxIndex = static_cast<uint32_t>(fa < fb ? fb : fa);
}

// The crease test's edge set: a hash map keyed by (minIndex, maxIndex), chained through a flat
// node pool. Hashing both indices keeps chains short around a vertex shared by many triangles
// (a fan or a pole), where buckets by one index would make the test quadratic. Only looked up
// and inserted, never iterated.
class EdgeSet {
public:
    EdgeSet(size_t vertexCount, size_t triangleCount) {
        // As many buckets as vertices, rounded up to a power of two: about three edges each.
        size_t buckets = 16;
        while (buckets < vertexCount && buckets < (size_t(1) << 30))
            buckets *= 2;
        head_.assign(buckets, kNoNode);
        mask_ = static_cast<uint32_t>(buckets - 1);
        // A closed mesh has 3/2 edges per triangle; borders and split vertices add a few.
        nodes_.reserve(triangleCount + triangleCount / 2 + triangleCount / 16 + 16);
    }

    // Returns the registering triangle of the edge, or registers it under triangle and
    // returns kNoNode.
    uint32_t findOrInsert(uint32_t minIndex, uint32_t maxIndex, uint32_t triangle) {
        uint32_t* head = &head_[bucket(minIndex, maxIndex)];
        for (uint32_t n = *head; n != kNoNode; n = nodes_[n].next) {
            const Node& node = nodes_[n];
            if (node.minIndex == minIndex && node.maxIndex == maxIndex) return node.triangle;
        }
        // Splits add vertices and edges as the test goes: keep about four edges per bucket.
        if (nodes_.size() >= 4 * head_.size() && head_.size() < (size_t(1) << 30)) {
            rehash(2 * head_.size());
            head = &head_[bucket(minIndex, maxIndex)];
        }
        // Beyond the estimate, grow by a quarter: doubling would hold three times the pool at once.
        if (nodes_.size() == nodes_.capacity())
            nodes_.reserve(nodes_.size() + nodes_.size() / 4 + 16);
        nodes_.push_back(Node{minIndex, maxIndex, triangle, *head});
        *head = static_cast<uint32_t>(nodes_.size() - 1);
        return kNoNode;
    }

private:
    struct Node {
        uint32_t minIndex;
        uint32_t maxIndex;
        uint32_t triangle;
        uint32_t next;
    };
    uint32_t bucket(uint32_t minIndex, uint32_t maxIndex) const {
        // Scatter by the edge's span, not by minIndex: the edges of one span class stay in
        // minIndex order, so a mesh walked in order touches the buckets nearly in sequence.
        uint32_t h = (maxIndex - minIndex) * 0x9E3779B1u;
        h ^= h >> 16;
        return (minIndex + h) & mask_;
    }
    void rehash(size_t buckets) {
        head_.assign(buckets, kNoNode);
        mask_ = static_cast<uint32_t>(buckets - 1);
        for (uint32_t n = 0; n < nodes_.size(); ++n) {
            uint32_t& head = head_[bucket(nodes_[n].minIndex, nodes_[n].maxIndex)];
            nodes_[n].next = head;
            head = n;
        }
    }
    std::vector<uint32_t> head_;
    std::vector<Node> nodes_;
    uint32_t mask_ = 0;
};

class Mender {
public:
    Mender(const AttList& in, AttList& out, std::vector<std::string>& errors)
        : in_(in), out_(out), errors_(errors) {}

    bool run(float creaseAngle, const float* textureMatrix, int skipFrameSplits,
             int textureWrapMode, int faceNormalWeighting);

private:
    bool fail(std::string message) {
        errors_.push_back(std::move(message));
        return false;
    }
    bool validateStreams();
    void computeNormals(int faceNormalWeighting);
    void generateTexCoords();
    void collectSplitStreams();
    void repairWraps();
    void applyTextureMatrix(const float* textureMatrix);
    void tangentStage(float creaseAngle, bool frameSplits, bool poolWrapCopies);

    std::vector<float>& positions() { return out_[outPos_].floatVector; }
    std::vector<int>& indices() { return out_[outIdx_].intVector; }
    std::vector<float>& texCoords() { return out_[outTex_].floatVector; }

    const AttList& in_;
    AttList& out_;
    std::vector<std::string>& errors_;

    int outPos_ = kNone, outIdx_ = kNone, outTex_ = kNone, outTan_ = kNone, outBin_ = kNone;
    size_t headroom_ = 0; // spare floats reserved in each stream for split vertices

    // Streams that every vertex split extends, with whether each is a "tex0" stream.
    std::vector<std::vector<float>*> splitStreams_;
    std::vector<char> splitIsTex_;
    // Output entries whose placeholder is only filled at the end (see run).
    std::vector<char> deferredFill_;

    // Wrap-split links (source, copy) in creation order: the only non-empty sets of the
    // per-vertex identical-vertex sets, whose sums the tangent stage pools.
    std::vector<std::pair<uint32_t, uint32_t>> wrapLinks_;
};

bool Mender::run(float creaseAngle, const float* textureMatrix, int skipFrameSplits,
                 int textureWrapMode, int faceNormalWeighting) {
    out_.resize(in_.size() + 4);

    const int inIdx = findLast(in_, "indices");
    outIdx_ = findLast(out_, "indices");
    const int inPos = findLast(in_, "position");
    outPos_ = findLast(out_, "position");
    const char* missing = inIdx == kNone     ? "Missing indices from input"
                          : outIdx_ == kNone ? "Missing indices from output"
                          : inPos == kNone   ? "Missing position from input"
                          : outPos_ == kNone ? "Missing position from output"
                                             : nullptr;

    const bool wantTex0 = findLast(out_, "tex0") != kNone;
    const bool wantTangents =
        findLast(out_, "binormal") != kNone || findLast(out_, "tangent") != kNone;
    const bool wantNormals = findLast(out_, "normal") != kNone;

    // Vertex splits extend every stream: leave room for a few so that big streams are not
    // reallocated for a seam or two.
    const size_t vertexGuess = missing ? 0 : in_[inPos].floatVector.size() / 3;
    headroom_ = (wantTex0 || wantTangents) ? 3 * (vertexGuess / 32 + 16) : 0;

    for (VertexAttribute& att : out_) {
        att.intVector.clear();
        att.floatVector.clear();
        const int src = findLast(in_, att.name);
        if (src == kNone) continue;
        if (!in_[src].floatVector.empty())
            att.floatVector.reserve(in_[src].floatVector.size() + headroom_);
        att = in_[src];
    }

    if (missing) return fail(missing);
    if (!validateStreams()) return false;

    // Empty "normal" or "tex0" inputs carry nothing: treat them as absent.
    const int inNor = findLast(in_, "normal");
    const int inTex = findLast(in_, "tex0");
    const bool haveNormals = inNor != kNone && !in_[inNor].floatVector.empty();
    const bool haveTex = inTex != kNone && !in_[inTex].floatVector.empty();
    const bool computeNor = (wantNormals || wantTangents) && !haveNormals;

    // Placeholder fill: one value per vertex for every stream no later stage replaces whole.
    // (Computed normals, texture coordinates and the tangent frame are rewritten below.)
    const int skip[4] = {computeNor ? findLast(out_, "normal") : kNone,
                         wantTex0 || wantTangents ? findLast(out_, "tex0") : kNone,
                         wantTangents ? findLast(out_, "tangent") : kNone,
                         wantTangents ? findLast(out_, "binormal") : kNone};
    // A placeholder that no stage reads or rewrites only ever gains copies of its own vertices,
    // so it ends up equal to the final positions: it is filled at the end instead, which keeps
    // it out of the peak of the tangent stage.
    const std::vector<float>& pos = positions();
    deferredFill_.assign(out_.size(), 0);
    for (size_t e = 0; e < out_.size(); ++e) {
        VertexAttribute& att = out_[e];
        if (!att.floatVector.empty() || att.name == "indices") continue;
        if (std::find(skip, skip + 4, static_cast<int>(e)) != skip + 4) continue;
        if (!isStageStream(att.name)) {
            deferredFill_[e] = 1;
            continue;
        }
        att.floatVector.reserve(pos.size() + headroom_);
        att.floatVector = pos;
    }

    if (computeNor) {
        if (!wantNormals) out_.push_back(namedAttribute("normal"));
        computeNormals(faceNormalWeighting);
    }

    if (wantTex0 || wantTangents) {
        outTex_ = findLast(out_, "tex0");
        if (outTex_ == kNone) {
            out_.push_back(namedAttribute("tex0"));
            outTex_ = static_cast<int>(out_.size() - 1);
        }
        if (!haveTex) {
            generateTexCoords();
        } else if (!wantTex0) {
            // An output "tex0" entry already holds the input copy; an appended one does not.
            texCoords().reserve(positions().size() + headroom_);
            texCoords() = in_[inTex].floatVector;
        }
        if (textureWrapMode == 2) repairWraps();
        if (textureMatrix != nullptr) applyTextureMatrix(textureMatrix);
    }

    if (wantTangents) tangentStage(creaseAngle, skipFrameSplits == 0, textureWrapMode == 2);
    for (size_t e = 0; e < deferredFill_.size(); ++e)
        if (deferredFill_[e]) out_[e].floatVector = positions();
    return true;
}

bool Mender::validateStreams() {
    const std::vector<float>& pos = positions();
    const std::vector<int>& idx = indices();
    if (pos.empty()) return fail("Empty position in input");
    if (pos.size() % 3 != 0)
        return fail("Position count " + std::to_string(pos.size()) + " is not a multiple of 3");
    if (idx.empty()) return fail("Empty indices in input");
    if (idx.size() % 3 != 0)
        return fail("Indices count " + std::to_string(idx.size()) + " is not a multiple of 3");

    const size_t vertexCount = pos.size() / 3;
    // Every split adds at most two vertices per index in each of the wrap and crease passes.
    const uint64_t worstCase =
        static_cast<uint64_t>(vertexCount) + 4 * static_cast<uint64_t>(idx.size());
    if (worstCase > static_cast<uint64_t>(std::numeric_limits<int>::max()))
        return fail("Mesh too large: " + std::to_string(vertexCount) + " vertices, " +
                    std::to_string(idx.size()) + " indices");

    for (size_t c = 0; c < idx.size(); ++c)
        if (idx[c] < 0 || static_cast<size_t>(idx[c]) >= vertexCount)
            return fail("Index " + std::to_string(idx[c]) + " at corner " + std::to_string(c) +
                        " outside the " + std::to_string(vertexCount) + " vertices");

    auto checkLength = [&](const VertexAttribute& att) {
        if (att.floatVector.empty() || att.floatVector.size() == pos.size()) return true;
        return fail("Stream \"" + att.name + "\" has " + std::to_string(att.floatVector.size()) +
                    " floats, expected " + std::to_string(pos.size()) + " (3 per vertex)");
    };
    for (const VertexAttribute& att : out_)
        if (att.name != "indices" && !checkLength(att)) return false;
    const int inTex = findLast(in_, "tex0");
    if (inTex != kNone && !checkLength(in_[inTex])) return false;
    return true;
}

void Mender::computeNormals(int faceNormalWeighting) {
    const int outNor = findLast(out_, "normal");
    std::vector<float>& nor = out_[outNor].floatVector;
    const std::vector<float>& pos = positions();
    const std::vector<int>& idx = indices();
    nor.reserve(pos.size() + headroom_);
    nor.assign(pos.size(), 0.0f);

    const float* P = pos.data();
    float* N = nor.data();
    const bool unitFaces = faceNormalWeighting == 5;
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const uint32_t i0 = static_cast<uint32_t>(idx[i]);
        const uint32_t i1 = static_cast<uint32_t>(idx[i + 1]);
        const uint32_t i2 = static_cast<uint32_t>(idx[i + 2]);
        const vec3 p0 = load3(P, i0);
        vec3 edge0 = load3(P, i1) - p0;
        vec3 edge1 = load3(P, i2) - p0;
        normalize(edge0);
        normalize(edge1);
        vec3 faceNormal = cross(edge0, edge1);
        if (unitFaces) normalize(faceNormal);
        for (uint32_t v : {i0, i1, i2}) {
            float* n = N + 3 * static_cast<size_t>(v);
            n[0] += faceNormal.x;
            n[1] += faceNormal.y;
            n[2] += faceNormal.z;
        }
    }
    const size_t vertexCount = nor.size() / 3;
    for (size_t v = 0; v < vertexCount; ++v) {
        vec3 n = load3(N, static_cast<uint32_t>(v));
        normalize(n);
        store3(N, static_cast<uint32_t>(v), n);
    }
}

// Cylindrical projection around the longest extent of the bounding box.
void Mender::generateTexCoords() {
    const std::vector<float>& pos = positions();
    std::vector<float>& tex = texCoords();
    tex.reserve(pos.size() + headroom_);
    tex.resize(pos.size());

    const float big = std::numeric_limits<float>::max();
    vec3 maxPosition(-big, -big, -big);
    vec3 minPosition(big, big, big);
    const size_t n = pos.size() / 3;
    const float* P = pos.data();
    for (size_t v = 0; v < n; ++v) {
        const vec3 p = load3(P, static_cast<uint32_t>(v));
        for (int c = 0; c < 3; ++c) {
            if (p[c] > maxPosition[c]) maxPosition[c] = p[c];
            if (p[c] < minPosition[c]) minPosition[c] = p[c];
        }
    }
    vec3 delta = maxPosition - minPosition;
    delta = vec3(std::fabs(delta.x), std::fabs(delta.y), std::fabs(delta.z));

    // Axes 0 = X, 1 = Y, 2 = Z. Ties go to X, then Z, then Y for the major axis. An extent
    // that is not a number satisfies no rule; X is taken then.
    int major = 0, minor = 1;
    if (delta.x >= delta.y && delta.x >= delta.z) {
        major = 0;
        minor = delta.z < delta.y ? 2 : 1;
    } else if (delta.z >= delta.y && delta.z >= delta.x) {
        major = 2;
        minor = delta.x < delta.y ? 0 : 1;
    } else if (delta.y >= delta.z && delta.y >= delta.x) {
        major = 1;
        minor = delta.z < delta.x ? 2 : 0;
    } else {
        major = 0;
        minor = delta.z < delta.y ? 2 : 1;
    }
    const int middle = 3 - major - minor;
    const float deltaMajor = delta[major];
    const vec3 centre = (maxPosition + minPosition) / 2.0f;

    float* T = tex.data();
    for (size_t v = 0; v < n; ++v) {
        const vec3 texCoords = centre - load3(P, static_cast<uint32_t>(v));
        const float Major = texCoords[major];
        const float Minor = texCoords[minor];
        float mid = texCoords[middle];
        if (std::fabs(mid) < 0.0001f) mid = mid < 0.0f ? -0.0001f : 0.0001f;

        float u = static_cast<float>(
            std::atan2(static_cast<double>(Minor), static_cast<double>(mid)) / 3.141592654 * 0.5 +
            0.5);
        float w = Major / deltaMajor + 0.5f;
        // Written so that not-a-number becomes 0.
        u = 0.0f < u ? u : 0.0f;
        u = u < 1.0f ? u : 1.0f;
        w = 0.0f < w ? w : 0.0f;
        w = w < 1.0f ? w : 1.0f;

        float s = u - 0.25f;
        if (s < 0.0f) s = s + 1.0f;
        float* t = T + 3 * v;
        t[0] = s;
        t[1] = 1.0f - w;
        t[2] = 1.0f;
    }
}

void Mender::collectSplitStreams() {
    splitStreams_.clear();
    splitIsTex_.clear();
    for (size_t e = 0; e < out_.size(); ++e) {
        const VertexAttribute& att = out_[e];
        if (att.name == "indices") continue;
        if (e < deferredFill_.size() && deferredFill_[e]) continue;
        // The tangent stage rewrites these whole, so extending them is wasted work.
        // (They exist only when the tangent stage runs.)
        if (static_cast<int>(e) == outTan_ || static_cast<int>(e) == outBin_) continue;
        splitStreams_.push_back(&out_[e].floatVector);
        splitIsTex_.push_back(att.name == "tex0" ? 1 : 0);
    }
}

// Splits vertices whose texture coordinates jump by half or more along a triangle edge, so
// that a triangle crossing the seam continues above 1 instead of wrapping back to 0.
void Mender::repairWraps() {
    outTan_ = findLast(out_, "tangent");
    outBin_ = findLast(out_, "binormal");
    collectSplitStreams();

    std::vector<int>& idx = indices();
    const size_t n = idx.size();

    // Find the triangles that split and count their splits first (a triangle's repair sees only
    // its own corners and their copies), so every stream grows at most once and the splitting
    // pass visits only those triangles.
    std::vector<uint32_t> seamTriangles;
    size_t splits = 0;
    {
        const float* T = texCoords().data();
        for (size_t i = 0; i < n; i += 3) {
            float val[2][3];
            for (int k = 0; k < 2; ++k)
                for (int c = 0; c < 3; ++c)
                    val[k][c] = T[3 * static_cast<size_t>(idx[i + c]) + k];
            const size_t before = splits;
            // A split in pass k changes only component k of the corner's value.
            for (int k = 0; k < 2; ++k)
                for (int e = 0; e < 3; ++e) {
                    const int a = e, b = e == 2 ? 0 : e + 1;
                    const float va = val[k][a], vb = val[k][b];
                    if (std::fabs(vb - va) >= 0.5f) {
                        ++splits;
                        if (vb > va)
                            val[k][a] = va + 1.0f;
                        else
                            val[k][b] = vb + 1.0f;
                    }
                }
            if (splits != before) seamTriangles.push_back(static_cast<uint32_t>(i / 3));
        }
    }
    if (splits == 0) return;
    for (std::vector<float>* s : splitStreams_)
        if (s->size() + 3 * splits > s->capacity()) s->reserve(s->size() + 3 * splits + headroom_);
    wrapLinks_.reserve(splits);

    std::vector<float>& tex = texCoords();
    for (uint32_t triangle : seamTriangles) {
        const size_t i = 3 * static_cast<size_t>(triangle);
        for (int k = 0; k < 2; ++k) {
            for (int e = 0; e < 3; ++e) {
                const size_t a = i + e;
                const size_t b = e == 2 ? i : a + 1;
                const float va = tex[3 * static_cast<size_t>(idx[a]) + k];
                const float vb = tex[3 * static_cast<size_t>(idx[b]) + k];
                if (!(std::fabs(vb - va) >= 0.5f)) continue;
                size_t corner;
                float newValue;
                if (vb > va) {
                    corner = a;
                    newValue = va + 1.0f;
                } else {
                    corner = b;
                    newValue = vb + 1.0f;
                }
                const uint32_t src = static_cast<uint32_t>(idx[corner]);
                const uint32_t theNewIndex = static_cast<uint32_t>(tex.size() / 3);
                // Every "tex0" entry receives the repaired texture coordinate.
                float copy[3] = {tex[3 * static_cast<size_t>(src)],
                                 tex[3 * static_cast<size_t>(src) + 1],
                                 tex[3 * static_cast<size_t>(src) + 2]};
                copy[k] = newValue;
                for (size_t s = 0; s < splitStreams_.size(); ++s) {
                    std::vector<float>& stream = *splitStreams_[s];
                    if (splitIsTex_[s])
                        stream.insert(stream.end(), copy, copy + 3);
                    else
                        appendCopy(stream, src);
                }
                wrapLinks_.emplace_back(src, theNewIndex);
                idx[corner] = static_cast<int>(theNewIndex);
            }
        }
    }
}

void Mender::applyTextureMatrix(const float* textureMatrix) {
    const mat4 M(textureMatrix);
    std::vector<float>& tex = texCoords();
    float* T = tex.data();
    const size_t n = tex.size() / 3;
    for (size_t v = 0; v < n; ++v) {
        const vec4 r = M * vec4(load3(T, static_cast<uint32_t>(v)));
        store3(T, static_cast<uint32_t>(v), vec3(r.x, r.y, r.z));
    }
}

void Mender::tangentStage(float creaseAngle, bool frameSplits, bool poolWrapCopies) {
    // Entries are appended before any stream pointer is taken, so pointers stay valid below.
    outTan_ = findLast(out_, "tangent");
    if (outTan_ == kNone) {
        out_.push_back(namedAttribute("tangent"));
        outTan_ = static_cast<int>(out_.size() - 1);
    }
    outBin_ = findLast(out_, "binormal");
    if (outBin_ == kNone) {
        out_.push_back(namedAttribute("binormal"));
        outBin_ = static_cast<int>(out_.size() - 1);
    }
    collectSplitStreams();

    std::vector<float>& pos = positions();
    std::vector<float>& tex = texCoords();
    std::vector<int>& idx = indices();
    // The tangent and binormal streams accumulate the per-vertex s and t sums directly.
    std::vector<float>& avgS = out_[outTan_].floatVector;
    std::vector<float>& avgT = out_[outBin_].floatVector;
    avgS.reserve(pos.size() + headroom_);
    avgT.reserve(pos.size() + headroom_);
    avgS.assign(pos.size(), 0.0f);
    avgT.assign(pos.size(), 0.0f);

    const size_t n = idx.size();
    const size_t triangleCount = n / 3;
    // Per triangle s and t; their normalised cross product is recomputed where compared (the
    // same operations give the same bits), which saves a third list of triangle size.
    std::vector<vec3> sVector, tVector;
    float limit = 0.0f;
    EdgeSet edges(frameSplits ? pos.size() / 3 : 0, frameSplits ? triangleCount : 0);
    if (frameSplits) {
        sVector.reserve(triangleCount);
        tVector.reserve(triangleCount);
        limit = std::cos(creaseAngle);
    }

    for (size_t i = 0; i < n; i += 3) {
        const uint32_t f = static_cast<uint32_t>(i / 3);
        const float* P = pos.data();
        const float* T = tex.data();
        const size_t i0 = 3 * static_cast<size_t>(idx[i]);
        const size_t i1 = 3 * static_cast<size_t>(idx[i + 1]);
        const size_t i2 = 3 * static_cast<size_t>(idx[i + 2]);

        // Rates of change of each position component along s and t, from the plane through
        // the corners' (component, s, t) points; A depends on the texture coordinates only.
        const float ds1 = T[i1] - T[i0], dt1 = T[i1 + 1] - T[i0 + 1];
        const float ds2 = T[i2] - T[i0], dt2 = T[i2 + 1] - T[i0 + 1];
        const float A = ds1 * dt2 - dt1 * ds2;
        // The degeneracy bound scales with the triangle's texture extent below unit size: a
        // fixed bound would flatten every triangle of a dense mesh mapped into 0..1 to a zero
        // frame. Collinear or coincident coordinates still give A ~ 0 relative to its terms.
        const float extent = std::max(std::fabs(ds1 * dt2), std::fabs(dt1 * ds2));
        vec3 s, t;
        if (std::fabs(A) > nv_zero_length * std::min(1.0f, extent)) {
            for (int c = 0; c < 3; ++c) {
                const float dc1 = P[i1 + c] - P[i0 + c];
                const float dc2 = P[i2 + c] - P[i0 + c];
                const float B = dt1 * dc2 - dc1 * dt2;
                const float C = dc1 * ds2 - ds1 * dc2;
                s[c] = -B / A;
                t[c] = -C / A;
            }
        }
        normalize(s);
        normalize(t);

        if (frameSplits) {
            vec3 sxt = cross(s, t);
            normalize(sxt);
            sVector.push_back(s);
            tVector.push_back(t);

            for (size_t e = 0; e < 3; ++e) {
                const size_t a = i + e;
                const size_t b = e == 2 ? i : a + 1;
                uint32_t minIndex, maxIndex;
                edgeKey(idx[a], idx[b], minIndex, maxIndex);
                const uint32_t g = edges.findOrInsert(minIndex, maxIndex, f);
                if (g == kNoNode) continue;
                const float ds = dot(s, sVector[g]);
                const float dt = dot(t, tVector[g]);
                vec3 sxtG = cross(sVector[g], tVector[g]);
                normalize(sxtG);
                const float dn = dot(sxt, sxtG);
                if (!(std::fabs(ds) < limit || std::fabs(dt) < limit || std::fabs(dn) < limit))
                    continue;

                const uint32_t nv = static_cast<uint32_t>(pos.size() / 3);
                const uint32_t va = static_cast<uint32_t>(idx[a]);
                const uint32_t vb = static_cast<uint32_t>(idx[b]);
                for (std::vector<float>* stream : splitStreams_) {
                    makeRoom(*stream, 6);
                    appendCopy(*stream, va);
                    appendCopy(*stream, vb);
                }
                makeRoom(avgS, 6);
                makeRoom(avgT, 6);
                avgS.insert(avgS.end(), 6, 0.0f);
                avgT.insert(avgT.end(), 6, 0.0f);
                idx[a] = static_cast<int>(nv);
                idx[b] = static_cast<int>(nv + 1);
            }
        }

        // A triangle's corners are final once its own edges are done.
        for (size_t c = i; c < i + 3; ++c) {
            float* sum = avgS.data() + 3 * static_cast<size_t>(idx[c]);
            sum[0] += s.x;
            sum[1] += s.y;
            sum[2] += s.z;
            sum = avgT.data() + 3 * static_cast<size_t>(idx[c]);
            sum[0] += t.x;
            sum[1] += t.y;
            sum[2] += t.z;
        }
    }

    if (poolWrapCopies && !wrapLinks_.empty()) {
        // Each vertex adds the current sums of its set in ascending order, vertices in
        // ascending order: a copy's set is its source, a source's set its copies.
        std::vector<std::pair<uint32_t, uint32_t>> additions;
        additions.reserve(2 * wrapLinks_.size());
        for (const auto& link : wrapLinks_) {
            additions.emplace_back(link.first, link.second);
            additions.emplace_back(link.second, link.first);
        }
        std::sort(additions.begin(), additions.end());
        float* S = avgS.data();
        float* Tt = avgT.data();
        for (const auto& add : additions) {
            store3(S, add.first, load3(S, add.first) + load3(S, add.second));
            store3(Tt, add.first, load3(Tt, add.first) + load3(Tt, add.second));
        }
    }

    const size_t vertexCount = avgS.size() / 3;
    float* S = avgS.data();
    float* Tt = avgT.data();
    for (size_t v = 0; v < vertexCount; ++v) {
        vec3 a = load3(S, static_cast<uint32_t>(v));
        normalize(a);
        store3(S, static_cast<uint32_t>(v), a);
        vec3 b = load3(Tt, static_cast<uint32_t>(v));
        normalize(b);
        store3(Tt, static_cast<uint32_t>(v), b);
    }
}

} // namespace

bool NVMeshMender::Mend(const std::vector<VertexAttribute>& inputAtts,
                        std::vector<VertexAttribute>& outputAtts, float creaseAngle,
                        const float* textureMatrix, int skipFrameSplits, int textureWrapMode,
                        int faceNormalWeighting) {
    const char* failure = nullptr;
    try {
        if (&inputAtts == &outputAtts) {
            // One list for both: resizing and clearing the output must not eat the input.
            const std::vector<VertexAttribute> input = inputAtts;
            Mender mender(input, outputAtts, errors);
            return mender.run(creaseAngle, textureMatrix, skipFrameSplits, textureWrapMode,
                              faceNormalWeighting);
        }
        Mender mender(inputAtts, outputAtts, errors);
        return mender.run(creaseAngle, textureMatrix, skipFrameSplits, textureWrapMode,
                          faceNormalWeighting);
    } catch (const std::bad_alloc&) {
        failure = "Out of memory while mending the mesh";
    } catch (const std::length_error&) {
        failure = "Mesh too large to mend";
    }
    try {
        errors.emplace_back(failure);
    } catch (const std::exception&) {
        // No memory left even for the message; the result still reports the failure.
    }
    return false;
}
