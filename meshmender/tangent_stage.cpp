// The tangent stage of Mend: per-triangle s and t directions, vertex splits along edges where
// neighbouring frames disagree by more than the crease angle, per-vertex sums, pooling of the
// sums of wrap copies, and normalisation.
#include "meshmender/mender_stages.h"

#include <algorithm>
#include <cmath>

namespace nvmender {

constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// Edge key: both indices pass through single precision, as the crease test has always keyed
// them (exact up to 2^24 vertices).
inline void edgeKey(int va, int vb, uint32_t& minIndex, uint32_t& maxIndex) {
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

// s and t directions of one triangle: how its position changes with each texture coordinate.
struct FaceFrame {
    vec3 s, t;
};

// Face frames: the plane through the corners' (component, s, t) points gives the rates of change
// of each position component along s and t.
FaceFrame computeFaceFrame(const float* positions, const float* texCoords, const int* corners) {
    const size_t i0 = 3 * static_cast<size_t>(corners[0]);
    const size_t i1 = 3 * static_cast<size_t>(corners[1]);
    const size_t i2 = 3 * static_cast<size_t>(corners[2]);
    const float ds1 = texCoords[i1] - texCoords[i0], dt1 = texCoords[i1 + 1] - texCoords[i0 + 1];
    const float ds2 = texCoords[i2] - texCoords[i0], dt2 = texCoords[i2 + 1] - texCoords[i0 + 1];
    const float determinant = ds1 * dt2 - dt1 * ds2;
    // The degeneracy bound scales with the triangle's texture extent below unit size: a fixed
    // bound would flatten every triangle of a dense mesh mapped into 0..1 to a zero frame.
    // Collinear or coincident coordinates still give a determinant ~ 0 relative to its terms.
    const float extent = std::max(std::fabs(ds1 * dt2), std::fabs(dt1 * ds2));
    FaceFrame frame;
    if (std::fabs(determinant) > nv_zero_length * std::min(1.0f, extent)) {
        for (int c = 0; c < 3; ++c) {
            const float dc1 = positions[i1 + c] - positions[i0 + c];
            const float dc2 = positions[i2 + c] - positions[i0 + c];
            const float sNumerator = dt1 * dc2 - dc1 * dt2;
            const float tNumerator = dc1 * ds2 - ds1 * dc2;
            frame.s[c] = -sNumerator / determinant;
            frame.t[c] = -tNumerator / determinant;
        }
    }
    normalizeDirection(frame.s);
    normalizeDirection(frame.t);
    return frame;
}

// The unit normal of a face frame's plane; the same operations give the same bits wherever it is
// computed.
vec3 frameNormal(const vec3& s, const vec3& t) {
    vec3 sxt = cross(s, t);
    normalize(sxt);
    return sxt;
}

// The crease test's memory: every edge met so far with the triangle that registered it, and the
// frames of the latest triangles in a ring. Neighbours of a mesh stored in any sensible order are
// near each other in it; the frame of an older triangle is computed again from its corners, which
// splits only ever point at copies of the same position and texture coordinate, so the same
// operations give the same bits. A list of every triangle's frame would cost 36 bytes a triangle.
struct CreaseTest {
    static constexpr size_t kRecentFrames = size_t(1) << 15;

    struct Remembered {
        FaceFrame frame;
        vec3 normal; // frameNormal of the frame
    };

    CreaseTest(bool enabled, size_t vertexCount, size_t triangleCount, float creaseAngle)
        : edges(enabled ? vertexCount : 0, enabled ? triangleCount : 0) {
        if (!enabled) return;
        size_t ring = 16;
        while (ring < triangleCount && ring < kRecentFrames)
            ring *= 2;
        recent.resize(ring);
        mask = static_cast<uint32_t>(ring - 1);
        limit = std::cos(creaseAngle);
    }
    void remember(uint32_t triangle, const FaceFrame& frame, const vec3& normal) {
        recent[triangle & mask] = Remembered{frame, normal};
    }
    // The frame of `other`, registered at or before `current`.
    Remembered frameOf(uint32_t other, uint32_t current, const float* positions,
                       const float* texCoords, const int* indices) const {
        if (current - other <= mask) return recent[other & mask];
        Remembered r;
        r.frame = computeFaceFrame(positions, texCoords, indices + 3 * static_cast<size_t>(other));
        r.normal = frameNormal(r.frame.s, r.frame.t);
        return r;
    }
    // Whether the frames of the two triangles disagree by more than the crease angle.
    bool isCrease(const FaceFrame& frame, const vec3& ownNormal, const Remembered& other) const {
        const float sAgreement = dot(frame.s, other.frame.s);
        const float tAgreement = dot(frame.t, other.frame.t);
        const float normalAgreement = dot(ownNormal, other.normal);
        return std::fabs(sAgreement) < limit || std::fabs(tAgreement) < limit ||
               std::fabs(normalAgreement) < limit;
    }

    EdgeSet edges;
    std::vector<Remembered> recent;
    uint32_t mask = 0;
    float limit = 0.0f;
};

// Corner sums: a triangle's corners are final once its own edges are done.
void addCornerSums(std::vector<float>& sSums, std::vector<float>& tSums, const int* corners,
                   const FaceFrame& frame) {
    for (int c = 0; c < 3; ++c) {
        const size_t vertex = 3 * static_cast<size_t>(corners[c]);
        float* sum = sSums.data() + vertex;
        sum[0] += frame.s.x;
        sum[1] += frame.s.y;
        sum[2] += frame.s.z;
        sum = tSums.data() + vertex;
        sum[0] += frame.t.x;
        sum[1] += frame.t.y;
        sum[2] += frame.t.z;
    }
}

// Pooling: each vertex adds the current sums of its set in ascending order, vertices in
// ascending order; a wrap copy's set is its source, a source's set its copies.
void poolWrapCopies(std::vector<float>& sSums, std::vector<float>& tSums,
                    const std::vector<std::pair<uint32_t, uint32_t>>& wrapLinks) {
    std::vector<std::pair<uint32_t, uint32_t>> additions;
    additions.reserve(2 * wrapLinks.size());
    for (const auto& link : wrapLinks) {
        additions.emplace_back(link.first, link.second);
        additions.emplace_back(link.second, link.first);
    }
    std::sort(additions.begin(), additions.end());
    float* s = sSums.data();
    float* t = tSums.data();
    for (const auto& add : additions) {
        store3(s, add.first, load3(s, add.first) + load3(s, add.second));
        store3(t, add.first, load3(t, add.first) + load3(t, add.second));
    }
}

void Mender::tangentStage(float creaseAngle, bool frameSplits, bool poolWrapSums) {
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

    // The tangent and binormal streams accumulate the per-vertex s and t sums directly.
    std::vector<float>& pos = positions();
    std::vector<float>& sSums = out_[outTan_].floatVector;
    std::vector<float>& tSums = out_[outBin_].floatVector;
    sSums.reserve(pos.size() + headroom_);
    tSums.reserve(pos.size() + headroom_);
    sSums.assign(pos.size(), 0.0f);
    tSums.assign(pos.size(), 0.0f);

    std::vector<int>& idx = indices();
    CreaseTest creases(frameSplits, pos.size() / 3, idx.size() / 3, creaseAngle);
    for (size_t i = 0; i < idx.size(); i += 3) {
        // face frame
        const FaceFrame frame = computeFaceFrame(pos.data(), texCoords().data(), idx.data() + i);
        // crease splits against the neighbours met before
        if (frameSplits) splitCreaseEdges(i, frame, creases);
        // corner sums
        addCornerSums(sSums, tSums, idx.data() + i, frame);
    }
    // pooling of the sums of wrap copies
    if (poolWrapSums && !wrapLinks_.empty()) poolWrapCopies(sSums, tSums, wrapLinks_);
    // normalisation
    normaliseEach(sSums, &tSums);
}

// Tests the edges of the triangle whose corners start at `first`, e = 0, 1, 2 in order; an edge
// shared with an earlier triangle whose frame disagrees gets two new vertices.
void Mender::splitCreaseEdges(size_t first, const FaceFrame& frame, CreaseTest& creases) {
    std::vector<int>& idx = indices();
    std::vector<float>& sSums = out_[outTan_].floatVector;
    std::vector<float>& tSums = out_[outBin_].floatVector;
    const uint32_t triangle = static_cast<uint32_t>(first / 3);
    const vec3 normal = frameNormal(frame.s, frame.t);
    creases.remember(triangle, frame, normal);
    for (size_t e = 0; e < 3; ++e) {
        const size_t a = first + e;
        const size_t b = e == 2 ? first : a + 1;
        uint32_t minIndex, maxIndex;
        edgeKey(idx[a], idx[b], minIndex, maxIndex);
        const uint32_t other = creases.edges.findOrInsert(minIndex, maxIndex, triangle);
        if (other == kNoNode) continue;
        const CreaseTest::Remembered neighbour =
            creases.frameOf(other, triangle, positions().data(), texCoords().data(), idx.data());
        if (!creases.isCrease(frame, normal, neighbour)) continue;

        const uint32_t newVertex = static_cast<uint32_t>(positions().size() / 3);
        const uint32_t va = static_cast<uint32_t>(idx[a]);
        const uint32_t vb = static_cast<uint32_t>(idx[b]);
        for (std::vector<float>* stream : splitStreams_) {
            makeRoom(*stream, 6);
            appendCopy(*stream, va);
            appendCopy(*stream, vb);
        }
        makeRoom(sSums, 6);
        makeRoom(tSums, 6);
        sSums.insert(sSums.end(), 6, 0.0f);
        tSums.insert(tSums.end(), 6, 0.0f);
        idx[a] = static_cast<int>(newVertex);
        idx[b] = static_cast<int>(newVertex + 1);
    }
}

} // namespace nvmender
