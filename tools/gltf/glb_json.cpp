// The JSON chunk of a .glb: nodes, meshes (morph targets or one mesh per frame), accessors and
// buffer views over the binary chunk, the STEP animation and the frames' `extras`. The animation's
// keys are generated here too, since their layout and their accessors are decided together.
#include "glb_json.h"

#include <initializer_list>
#include <utility>

namespace glb_detail {
namespace {

Json vec3(const float* v) {
    return Json::array({double(v[0]), double(v[1]), double(v[2])});
}

Json frameExtras(const FrameEntry& f) {
    return Json{{"frame", f.number}, {"source", f.source}};
}

// The document's lists as they grow, and the animation's key bytes.
struct JsonParts {
    const GlbOptions& options;
    const std::vector<FrameEntry>& frames;
    std::vector<unsigned char>& animation;
    Json accessors = Json::array(), views = Json::array(), meshes = Json::array();
    Json nodes = Json::array(), animations = Json::array();

    size_t view(uint64_t offset, uint64_t length, int target) {
        Json v = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
        if (target) v["target"] = target;
        views.push_back(std::move(v));
        return views.size() - 1;
    }

    size_t accessor(size_t viewIndex, uint64_t offset, int component, uint64_t count,
                    const char* type) {
        Json a = {{"bufferView", viewIndex},
                  {"componentType", component},
                  {"count", count},
                  {"type", type}};
        if (offset) a["byteOffset"] = offset;
        accessors.push_back(std::move(a));
        return accessors.size() - 1;
    }

    // Times: frame j from (slot_j - slot_0) / fps to the next frame's time, the last one for one
    // frame's time.
    float timeOf(size_t j) const {
        return j < frames.size()
                   ? float(double(frames[j].slot - frames.front().slot) / options.fps)
                   : float(double(frames.back().slot - frames.front().slot + 1) / options.fps);
    }

    void putFloats(std::initializer_list<float> values) {
        for (float v : values) {
            const size_t at = animation.size();
            animation.resize(at + 4);
            putF32(animation.data() + at, v);
        }
    }

    // A frame block's accessors, at `offset` in the binary chunk.
    Json primitive(const FrameEntry& f, uint64_t offset) {
        const BlockLayout l(f.vertices, f.indexCount, f.shortIndices);
        const size_t idx = accessor(view(offset, l.indexBytes, kElementArrayBuffer), 0,
                                    f.shortIndices ? kUShort : kUInt, f.indexCount, "SCALAR");
        const size_t pos = accessor(view(offset + l.positions, 12ull * f.vertices, kArrayBuffer), 0,
                                    kFloat, f.vertices, "VEC3");
        accessors[pos]["min"] = vec3(f.posMin);
        accessors[pos]["max"] = vec3(f.posMax);
        const size_t nrm = accessor(view(offset + l.normals, 12ull * f.vertices, kArrayBuffer), 0,
                                    kFloat, f.vertices, "VEC3");
        const size_t tan = accessor(view(offset + l.tangents, 16ull * f.vertices, kArrayBuffer), 0,
                                    kFloat, f.vertices, "VEC4");
        const size_t uv = accessor(view(offset + l.texCoords, 8ull * f.vertices, kArrayBuffer), 0,
                                   kFloat, f.vertices, "VEC2");
        return Json{{"attributes",
                     {{"POSITION", pos}, {"NORMAL", nrm}, {"TANGENT", tan}, {"TEXCOORD_0", uv}}},
                    {"indices", idx}};
    }
};

// The root node, named after the sequence, listing every frame in its `extras`.
static void addRootNode(JsonParts& p) {
    Json root = {{"name", p.options.name}};
    Json list = Json::array();
    for (const FrameEntry& f : p.frames)
        list.push_back(frameExtras(f));
    root["extras"] = {{"fps", p.options.fps}, {"frames", std::move(list)}};
    p.nodes.push_back(root);
}

// The first frame as the base mesh with one morph target per later frame, and its node; returns
// where the binary chunk's data after the targets starts.
static uint64_t addMorphMesh(JsonParts& p) {
    const FrameEntry& first = p.frames.front();
    Json prim = p.primitive(first, 0);
    const BlockLayout l(first.vertices, first.indexCount, first.shortIndices);
    uint64_t offset = l.size;
    Json targets = Json::array(), names = Json::array();
    for (size_t j = 1; j < p.frames.size(); ++j) {
        const uint64_t n = first.vertices;
        const size_t dp = p.accessor(p.view(offset, 12 * n, kArrayBuffer), 0, kFloat, n, "VEC3");
        p.accessors[dp]["min"] = vec3(p.frames[j].deltaMin);
        p.accessors[dp]["max"] = vec3(p.frames[j].deltaMax);
        const size_t dn =
            p.accessor(p.view(offset + 12 * n, 12 * n, kArrayBuffer), 0, kFloat, n, "VEC3");
        const size_t dt =
            p.accessor(p.view(offset + 24 * n, 12 * n, kArrayBuffer), 0, kFloat, n, "VEC3");
        targets.push_back({{"POSITION", dp}, {"NORMAL", dn}, {"TANGENT", dt}});
        names.push_back("frame " + std::to_string(p.frames[j].number));
        offset += morphTargetBytes(first.vertices);
    }
    prim["targets"] = std::move(targets);
    p.meshes.push_back({{"name", p.options.name},
                        {"primitives", Json::array({std::move(prim)})},
                        {"extras", {{"targetNames", std::move(names)}}}});
    p.nodes.push_back({{"name", p.options.name + " mesh"}, {"mesh", 0}});
    p.nodes[0]["children"] = Json::array({1});
    return offset;
}

// One key per frame plus the end, each showing only its own target (the base: none). The
// weights themselves are written from `weightsAt` on; returns the end of the binary data.
static uint64_t addMorphAnimation(JsonParts& p, uint64_t offset, uint64_t& weightsAt) {
    const size_t keys = p.frames.size() + 1, targetCount = p.frames.size() - 1;
    for (size_t k = 0; k < keys; ++k)
        p.putFloats({p.timeOf(k)});
    const size_t timesView = p.view(offset, p.animation.size(), 0);
    const size_t input = p.accessor(timesView, 0, kFloat, keys, "SCALAR");
    p.accessors[input]["min"] = Json::array({double(p.timeOf(0))});
    p.accessors[input]["max"] = Json::array({double(p.timeOf(p.frames.size()))});
    weightsAt = p.animation.size();
    const uint64_t weightBytes = 4ull * keys * targetCount;
    const size_t output = p.accessor(p.view(offset + weightsAt, weightBytes, 0), 0, kFloat,
                                     keys * targetCount, "SCALAR");
    p.animations.push_back(
        {{"name", p.options.name},
         {"channels",
          Json::array({{{"sampler", 0}, {"target", {{"node", 1}, {"path", "weights"}}}}})},
         {"samplers",
          Json::array({{{"input", input}, {"output", output}, {"interpolation", "STEP"}}})}});
    return offset + weightsAt + weightBytes;
}

// One mesh and one node per frame, each node carrying its frame's `extras`; all but the first
// start hidden.
static void addFrameMeshes(JsonParts& p) {
    Json children = Json::array();
    for (size_t j = 0; j < p.frames.size(); ++j) {
        const FrameEntry& f = p.frames[j];
        Json mesh = {{"name", p.options.name + " frame " + std::to_string(f.number)},
                     {"primitives", Json::array({p.primitive(f, f.offset)})}};
        p.meshes.push_back(std::move(mesh));
        Json node = {{"name", p.options.name + " frame " + std::to_string(f.number)},
                     {"mesh", j},
                     {"extras", frameExtras(f)}};
        if (j > 0) node["scale"] = Json::array({0.0, 0.0, 0.0});
        children.push_back(p.nodes.size());
        p.nodes.push_back(std::move(node));
    }
    p.nodes[0]["children"] = std::move(children);
}

// Per frame node: hidden until its time (unless it starts at 0), shown, hidden at the next
// frame's time. Keys first, then the scales, in two views; returns the end of the binary data.
static uint64_t addFrameAnimation(JsonParts& p, uint64_t offset) {
    const std::vector<FrameEntry>& frames = p.frames;
    std::vector<std::pair<size_t, size_t>> at; // (first key, count) per frame
    for (size_t j = 0; j < frames.size(); ++j) {
        const size_t start = p.animation.size() / 4;
        if (j > 0) p.putFloats({0.0f});
        p.putFloats({p.timeOf(j), p.timeOf(j + 1)});
        at.emplace_back(start, p.animation.size() / 4 - start);
    }
    const uint64_t timeBytes = p.animation.size();
    for (size_t j = 0; j < frames.size(); ++j) {
        if (j > 0) p.putFloats({0, 0, 0});
        p.putFloats({1, 1, 1, 0, 0, 0});
    }
    const size_t timesView = p.view(offset, timeBytes, 0);
    const size_t scalesView = p.view(offset + timeBytes, p.animation.size() - timeBytes, 0);
    Json channels = Json::array(), samplers = Json::array();
    for (size_t j = 0; j < frames.size(); ++j) {
        const size_t input = p.accessor(timesView, 4 * at[j].first, kFloat, at[j].second, "SCALAR");
        p.accessors[input]["min"] = Json::array({j > 0 ? 0.0 : double(p.timeOf(0))});
        p.accessors[input]["max"] = Json::array({double(p.timeOf(j + 1))});
        const size_t output =
            p.accessor(scalesView, 12 * at[j].first, kFloat, at[j].second, "VEC3");
        samplers.push_back({{"input", input}, {"output", output}, {"interpolation", "STEP"}});
        channels.push_back({{"sampler", j}, {"target", {{"node", j + 1}, {"path", "scale"}}}});
    }
    p.animations.push_back({{"name", p.options.name},
                            {"channels", std::move(channels)},
                            {"samplers", std::move(samplers)}});
    return offset + p.animation.size();
}

// The lists in the document's order, over one buffer of `binBytes`.
static Json assembleDocument(JsonParts& p, uint64_t binBytes) {
    Json doc = {{"asset", {{"version", "2.0"}, {"generator", p.options.generator}}},
                {"scene", 0},
                {"scenes", Json::array({{{"name", p.options.name}, {"nodes", Json::array({0})}}})},
                {"nodes", std::move(p.nodes)},
                {"meshes", std::move(p.meshes)}};
    if (!p.animations.empty()) doc["animations"] = std::move(p.animations);
    doc["accessors"] = std::move(p.accessors);
    doc["bufferViews"] = std::move(p.views);
    doc["buffers"] = Json::array({{{"byteLength", binBytes}}});
    return doc;
}

} // namespace

Json buildGlbJson(const GlbOptions& options, const std::vector<FrameEntry>& frames,
                  uint64_t framesBytes, bool morph, uint64_t& binBytes,
                  std::vector<unsigned char>& animation, uint64_t& weightsAt) {
    JsonParts p{options, frames, animation};
    // the root node and the frame list
    addRootNode(p);
    if (morph) {
        // one mesh with a target per later frame, then the weights' keys
        const uint64_t offset = addMorphMesh(p);
        binBytes = addMorphAnimation(p, offset, weightsAt);
    } else {
        // one mesh and node per frame, then the scales' keys when there is more than one
        addFrameMeshes(p);
        binBytes = frames.size() > 1 ? addFrameAnimation(p, framesBytes) : framesBytes;
        weightsAt = animation.size();
    }
    // the document around the lists
    return assembleDocument(p, binBytes);
}

std::string dumpGlbJson(const Json& doc) {
    return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace glb_detail
