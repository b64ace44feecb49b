// NVMeshMender::Mend and its stages before the tangent stage: stream set-up and validation,
// computed normals, projected texture coordinates, wrap-seam repair, texture matrix.
#include "meshmender/NVMeshMender.h"

#include "meshmender/mender_stages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace nvmender {
namespace {

// Face normals: the cross product of the unit edges from the first corner, unit length itself
// when every face weighs the same.
vec3 computeFaceNormal(const float* positions, uint32_t i0, uint32_t i1, uint32_t i2,
                       bool unitFaces) {
    const vec3 p0 = load3(positions, i0);
    vec3 edge0 = load3(positions, i1) - p0;
    vec3 edge1 = load3(positions, i2) - p0;
    normalizeDirection(edge0);
    normalizeDirection(edge1);
    vec3 faceNormal = cross(edge0, edge1);
    if (unitFaces) normalize(faceNormal);
    return faceNormal;
}

// Axes (0 = X, 1 = Y, 2 = Z) of the cylindrical projection: the major axis is the longest
// extent, ties going to X, then Z, then Y. An extent that is not a number satisfies no rule;
// X is taken then.
void projectionAxes(const vec3& extent, int& major, int& minor) {
    if (extent.x >= extent.y && extent.x >= extent.z) {
        major = 0;
        minor = extent.z < extent.y ? 2 : 1;
    } else if (extent.z >= extent.y && extent.z >= extent.x) {
        major = 2;
        minor = extent.x < extent.y ? 0 : 1;
    } else if (extent.y >= extent.z && extent.y >= extent.x) {
        major = 1;
        minor = extent.z < extent.x ? 2 : 0;
    } else {
        major = 0;
        minor = extent.z < extent.y ? 2 : 1;
    }
}

// One projected texture coordinate of a point relative to the box centre.
void cylindricalCoord(const vec3& fromCentre, int major, int minor, float majorExtent,
                      float* texCoord) {
    const float alongMajor = fromCentre[major];
    const float alongMinor = fromCentre[minor];
    float alongMiddle = fromCentre[3 - major - minor];
    if (std::fabs(alongMiddle) < 0.0001f) alongMiddle = alongMiddle < 0.0f ? -0.0001f : 0.0001f;

    float u = static_cast<float>(
        std::atan2(static_cast<double>(alongMinor), static_cast<double>(alongMiddle)) /
            3.141592654 * 0.5 +
        0.5);
    float w = alongMajor / majorExtent + 0.5f;
    // Written so that not-a-number becomes 0.
    u = 0.0f < u ? u : 0.0f;
    u = u < 1.0f ? u : 1.0f;
    w = 0.0f < w ? w : 0.0f;
    w = w < 1.0f ? w : 1.0f;

    float s = u - 0.25f;
    if (s < 0.0f) s = s + 1.0f;
    texCoord[0] = s;
    texCoord[1] = 1.0f - w;
    texCoord[2] = 1.0f;
}

// Counts the wrap splits of one triangle without making them: a triangle's repair sees only its
// own corners and their copies, and a split in pass k changes only component k of a corner.
size_t countWrapSplits(const float* texCoords, const int* corners) {
    size_t splits = 0;
    for (int k = 0; k < 2; ++k) {
        float value[3];
        for (int c = 0; c < 3; ++c)
            value[c] = texCoords[3 * static_cast<size_t>(corners[c]) + k];
        for (int e = 0; e < 3; ++e) {
            const int a = e, b = e == 2 ? 0 : e + 1;
            if (!(std::fabs(value[b] - value[a]) >= 0.5f)) continue;
            ++splits;
            if (value[b] > value[a])
                value[a] += 1.0f;
            else
                value[b] += 1.0f;
        }
    }
    return splits;
}

} // namespace

bool Mender::run(float creaseAngle, const float* textureMatrix, int skipFrameSplits,
                 int textureWrapMode, int faceNormalWeighting) {
    // copy the named inputs to the outputs; a missing stream fails only after the copy
    out_.resize(in_.size() + 4);
    const char* missing = locateRequiredStreams();
    // empty "normal" or "tex0" inputs count as absent (noted before the inputs may move)
    const int inNor = findLast(in_, "normal");
    const int inTex = findLast(in_, "tex0");
    const bool haveNormals = inNor != kNone && !in_[inNor].floatVector.empty();
    const bool haveTex = inTex != kNone && !in_[inTex].floatVector.empty();
    copyInputsToOutputs();
    if (missing) return fail(missing);
    if (!validateStreams()) return false;

    // fill the streams that no stage computes
    const bool computeNor = (wantNormals_ || wantTangents_) && !haveNormals;
    fillPlaceholders(computeNor);

    // normals from the faces
    if (computeNor) {
        if (!wantNormals_) out_.push_back(namedAttribute("normal"));
        computeNormals(faceNormalWeighting);
    }
    // texture coordinates: given or projected, wrap seams repaired, matrix applied
    const bool repairWrapSeams = textureWrapMode == NVMeshMender::kRepairWraps;
    if (wantTex0_ || wantTangents_)
        prepareTexCoords(haveTex ? inTex : kNone, textureMatrix, repairWrapSeams);
    // tangent frames
    if (wantTangents_)
        tangentStage(creaseAngle, skipFrameSplits == NVMeshMender::kSplitFrames, repairWrapSeams);
    // the deferred placeholders take the final positions
    fillDeferred();
    return true;
}

// Finds the streams every run needs and notes what the output list wants; returns the message
// for a missing one.
const char* Mender::locateRequiredStreams() {
    const int inIdx = findLast(in_, "indices");
    outIdx_ = findLast(out_, "indices");
    inPos_ = findLast(in_, "position");
    outPos_ = findLast(out_, "position");
    const char* missing = inIdx == kNone     ? "Missing indices from input"
                          : outIdx_ == kNone ? "Missing indices from output"
                          : inPos_ == kNone  ? "Missing position from input"
                          : outPos_ == kNone ? "Missing position from output"
                                             : nullptr;
    wantTex0_ = findLast(out_, "tex0") != kNone;
    wantTangents_ = findLast(out_, "binormal") != kNone || findLast(out_, "tangent") != kNone;
    wantNormals_ = findLast(out_, "normal") != kNone;

    // Vertex splits extend every stream: leave room for a few so that big streams are not
    // reallocated for a seam or two.
    const size_t vertexGuess = missing ? 0 : in_[inPos_].floatVector.size() / 3;
    headroom_ = (wantTex0_ || wantTangents_) ? 3 * (vertexGuess / 32 + 16) : 0;
    return missing;
}

void Mender::copyInputsToOutputs() {
    for (size_t e = 0; e < out_.size(); ++e) {
        VertexAttribute& att = out_[e];
        att.intVector.clear();
        att.floatVector.clear();
        const int src = findLast(in_, att.name);
        if (src == kNone) continue;
        if (takeFrom_ && findLast(out_, att.name) == static_cast<int>(e)) {
            // The last entry of the name takes the stream itself; the room for split vertices
            // is made now, before the stages hold anything else.
            VertexAttribute& input = (*takeFrom_)[static_cast<size_t>(src)];
            att.intVector.swap(input.intVector);
            att.floatVector.swap(input.floatVector);
            if (!att.floatVector.empty())
                att.floatVector.reserve(att.floatVector.size() + headroom_);
            continue;
        }
        if (!in_[src].floatVector.empty())
            att.floatVector.reserve(in_[src].floatVector.size() + headroom_);
        att = in_[src];
    }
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

// One value per vertex for every empty stream that no later stage replaces whole (computed
// normals, texture coordinates and the tangent frame are rewritten by their stages).
void Mender::fillPlaceholders(bool normalsComputed) {
    const int rewritten[4] = {normalsComputed ? findLast(out_, "normal") : kNone,
                              wantTex0_ || wantTangents_ ? findLast(out_, "tex0") : kNone,
                              wantTangents_ ? findLast(out_, "tangent") : kNone,
                              wantTangents_ ? findLast(out_, "binormal") : kNone};
    // A placeholder that no stage reads or rewrites only ever gains copies of its own vertices,
    // so it ends up equal to the final positions: it is filled at the end instead, which keeps
    // it out of the peak of the tangent stage.
    const std::vector<float>& pos = positions();
    deferredFill_.assign(out_.size(), 0);
    for (size_t e = 0; e < out_.size(); ++e) {
        VertexAttribute& att = out_[e];
        if (!att.floatVector.empty() || att.name == "indices") continue;
        if (std::find(rewritten, rewritten + 4, static_cast<int>(e)) != rewritten + 4) continue;
        if (!isStageStream(att.name)) {
            deferredFill_[e] = 1;
            continue;
        }
        att.floatVector.reserve(pos.size() + headroom_);
        att.floatVector = pos;
    }
}

void Mender::fillDeferred() {
    for (size_t e = 0; e < deferredFill_.size(); ++e)
        if (deferredFill_[e]) out_[e].floatVector = positions();
}

void Mender::computeNormals(int faceNormalWeighting) {
    std::vector<float>& nor = out_[findLast(out_, "normal")].floatVector;
    const std::vector<float>& pos = positions();
    const std::vector<int>& idx = indices();
    nor.reserve(pos.size() + headroom_);
    nor.assign(pos.size(), 0.0f);

    const bool unitFaces = faceNormalWeighting == NVMeshMender::kUnitFaceNormals;
    float* normalSums = nor.data();
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const uint32_t i0 = static_cast<uint32_t>(idx[i]);
        const uint32_t i1 = static_cast<uint32_t>(idx[i + 1]);
        const uint32_t i2 = static_cast<uint32_t>(idx[i + 2]);
        const vec3 faceNormal = computeFaceNormal(pos.data(), i0, i1, i2, unitFaces);
        for (uint32_t v : {i0, i1, i2}) {
            float* sum = normalSums + 3 * static_cast<size_t>(v);
            sum[0] += faceNormal.x;
            sum[1] += faceNormal.y;
            sum[2] += faceNormal.z;
        }
    }
    normaliseEach(nor);
}

void Mender::prepareTexCoords(int inTex, const float* textureMatrix, bool repairWrapSeams) {
    outTex_ = findLast(out_, "tex0");
    if (outTex_ == kNone) {
        out_.push_back(namedAttribute("tex0"));
        outTex_ = static_cast<int>(out_.size() - 1);
    }
    if (inTex == kNone) {
        generateTexCoords();
    } else if (!wantTex0_) {
        // An output "tex0" entry already holds the input copy; an appended one does not.
        texCoords().reserve(positions().size() + headroom_);
        texCoords() = in_[inTex].floatVector;
    }
    if (repairWrapSeams) repairWraps();
    if (textureMatrix != nullptr) applyTextureMatrix(textureMatrix);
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
    const size_t vertexCount = pos.size() / 3;
    for (size_t v = 0; v < vertexCount; ++v) {
        const vec3 p = load3(pos.data(), static_cast<uint32_t>(v));
        for (int c = 0; c < 3; ++c) {
            if (p[c] > maxPosition[c]) maxPosition[c] = p[c];
            if (p[c] < minPosition[c]) minPosition[c] = p[c];
        }
    }
    vec3 extent = maxPosition - minPosition;
    extent = vec3(std::fabs(extent.x), std::fabs(extent.y), std::fabs(extent.z));
    int major = 0, minor = 1;
    projectionAxes(extent, major, minor);
    const vec3 centre = (maxPosition + minPosition) / 2.0f;
    for (size_t v = 0; v < vertexCount; ++v)
        cylindricalCoord(centre - load3(pos.data(), static_cast<uint32_t>(v)), major, minor,
                         extent[major], tex.data() + 3 * v);
}

void Mender::collectSplitStreams() {
    splitStreams_.clear();
    splitIsTex_.clear();
    for (size_t e = 0; e < out_.size(); ++e) {
        const VertexAttribute& att = out_[e];
        if (att.name == "indices") continue;
        if (e < deferredFill_.size() && deferredFill_[e]) continue;
        // The tangent stage rewrites these whole (they exist only when it runs).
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

    // Find the splitting triangles and count their splits first, so every stream grows at most
    // once and the splitting pass visits only those triangles.
    std::vector<int>& idx = indices();
    std::vector<uint32_t> seamTriangles;
    size_t splits = 0;
    const float* tex0 = texCoords().data(); // the counting pass adds nothing
    for (size_t i = 0; i < idx.size(); i += 3) {
        const size_t triangleSplits = countWrapSplits(tex0, idx.data() + i);
        if (triangleSplits == 0) continue;
        splits += triangleSplits;
        seamTriangles.push_back(static_cast<uint32_t>(i / 3));
    }
    if (splits == 0) return;
    for (std::vector<float>* s : splitStreams_)
        if (s->size() + 3 * splits > s->capacity()) s->reserve(s->size() + 3 * splits + headroom_);
    wrapLinks_.reserve(splits);

    const std::vector<float>& tex = texCoords();
    for (uint32_t triangle : seamTriangles) {
        const size_t i = 3 * static_cast<size_t>(triangle);
        for (int k = 0; k < 2; ++k) {
            for (int e = 0; e < 3; ++e) {
                const size_t a = i + e;
                const size_t b = e == 2 ? i : a + 1;
                const float va = tex[3 * static_cast<size_t>(idx[a]) + k];
                const float vb = tex[3 * static_cast<size_t>(idx[b]) + k];
                if (!(std::fabs(vb - va) >= 0.5f)) continue;
                if (vb > va)
                    splitWrapCorner(a, k, va + 1.0f);
                else
                    splitWrapCorner(b, k, vb + 1.0f);
            }
        }
    }
}

// Gives the corner a copy of its vertex whose texture coordinate has newValue in component k;
// every "tex0" entry receives the repaired coordinate.
void Mender::splitWrapCorner(size_t corner, int component, float newValue) {
    std::vector<int>& idx = indices();
    std::vector<float>& tex = texCoords();
    const uint32_t source = static_cast<uint32_t>(idx[corner]);
    const uint32_t copy = static_cast<uint32_t>(tex.size() / 3);
    float repaired[3] = {tex[3 * static_cast<size_t>(source)],
                         tex[3 * static_cast<size_t>(source) + 1],
                         tex[3 * static_cast<size_t>(source) + 2]};
    repaired[component] = newValue;
    for (size_t s = 0; s < splitStreams_.size(); ++s) {
        std::vector<float>& stream = *splitStreams_[s];
        if (splitIsTex_[s])
            stream.insert(stream.end(), repaired, repaired + 3);
        else
            appendCopy(stream, source);
    }
    wrapLinks_.emplace_back(source, copy);
    idx[corner] = static_cast<int>(copy);
}

void Mender::applyTextureMatrix(const float* textureMatrix) {
    const mat4 matrix(textureMatrix);
    std::vector<float>& tex = texCoords();
    const size_t vertexCount = tex.size() / 3;
    for (size_t v = 0; v < vertexCount; ++v) {
        const vec4 r = matrix * vec4(load3(tex.data(), static_cast<uint32_t>(v)));
        store3(tex.data(), static_cast<uint32_t>(v), vec3(r.x, r.y, r.z));
    }
}

// The mender's boundary for what the standard library throws: the failure becomes a message.
template <class Run> bool runGuarded(std::vector<std::string>& errors, Run run) {
    const char* failure = nullptr;
    try {
        return run();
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

} // namespace nvmender

bool NVMeshMender::Mend(const std::vector<VertexAttribute>& inputAtts,
                        std::vector<VertexAttribute>& outputAtts, float creaseAngle,
                        const float* textureMatrix, int skipFrameSplits, int textureWrapMode,
                        int faceNormalWeighting) {
    return nvmender::runGuarded(errors, [&] {
        if (&inputAtts == &outputAtts) {
            // One list for both: resizing and clearing the output must not eat the input.
            const std::vector<VertexAttribute> input = inputAtts;
            nvmender::Mender mender(input, outputAtts, errors);
            return mender.run(creaseAngle, textureMatrix, skipFrameSplits, textureWrapMode,
                              faceNormalWeighting);
        }
        nvmender::Mender mender(inputAtts, outputAtts, errors);
        return mender.run(creaseAngle, textureMatrix, skipFrameSplits, textureWrapMode,
                          faceNormalWeighting);
    });
}

bool NVMeshMender::Mend(std::vector<VertexAttribute>&& inputAtts,
                        std::vector<VertexAttribute>& outputAtts, float creaseAngle,
                        const float* textureMatrix, int skipFrameSplits, int textureWrapMode,
                        int faceNormalWeighting) {
    // Owned here, so one list for both in the call is no different from two.
    std::vector<VertexAttribute> input;
    input.swap(inputAtts);
    return nvmender::runGuarded(errors, [&] {
        nvmender::Mender mender(input, outputAtts, errors, true);
        return mender.run(creaseAngle, textureMatrix, skipFrameSplits, textureWrapMode,
                          faceNormalWeighting);
    });
}
