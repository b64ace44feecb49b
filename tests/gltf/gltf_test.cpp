// `fraskel convert` and the glTF writer, checked by outside tools: every file it writes passes the
// Khronos glTF-Validator (run with node) with no error and no warning, and an independent reader
// (tinygltf) gets back, for every frame, what the converter gives for that frame.

#include "convert_frames.h"
#include "fraskel_tool.h"
#include "glb_writer.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using fraskel_test::fraskel;
using fraskel_test::TempDirBase;
using fraskel_test::ToolRun;

namespace {

// Every path and argument that reaches popen goes through this, so a path with spaces stays one
// shell word.
std::string q(const std::string& s) {
    return fraskel_test::quoted(s);
}

// Holds the example walk_####.obj sequence; it is both the input and the folder that each frame's
// source name is resolved against when read back.
const std::string kExamples = FRASKEL_EXAMPLES_DIR;
// The trailing slash lets the Convert fixture join fixture names straight onto it.
const std::string kReaderData = std::string(FRASKEL_TEST_DATA) + "/nvio_reader/";

// The validator's verdict: exit status 0 only for no errors and no warnings.
ToolRun validate(const std::string& file) {
    // 2>&1 merges the validator's report into out, so a failing expectation prints the whole
    // report. The environment variable tells the script where its node modules are.
    const std::string command = "FRASKEL_NODE_MODULES=" + q(FRASKEL_NODE_MODULES) + " node " +
                                q(FRASKEL_VALIDATE_SCRIPT) + " " + q(file) + " 2>&1";
    ToolRun r;
    std::FILE* p = popen(command.c_str(), "r");
    // Without a pipe the status stays -1, and any EXPECT_EQ against 0 then fails.
    if (!p) return r;
    r.out = fraskel_test::readWhole(p);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// Failures are recorded with EXPECT, not ASSERT, so the caller still gets whatever model was
// filled in and goes on checking. Warnings are collected but not checked.
tinygltf::Model load(const std::string& file) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    EXPECT_TRUE(loader.LoadBinaryFromFile(&model, &err, &warn, file)) << err;
    EXPECT_EQ(err, "");
    return model;
}

// An accessor's elements as floats (or indices widened to 32 bits), read through its view.
template <class T> std::vector<T> read(const tinygltf::Model& m, int index) {
    // Each lookup uses .at, so a bad accessor, view or buffer index throws and fails the test
    // instead of reading out of bounds.
    const tinygltf::Accessor& a = m.accessors.at(index);
    const tinygltf::BufferView& v = m.bufferViews.at(a.bufferView);
    const std::vector<unsigned char>& data = m.buffers.at(v.buffer).data;
    const size_t width = tinygltf::GetNumComponentsInType(a.type);
    const size_t size = tinygltf::GetComponentSizeInBytes(a.componentType);
    // A stride of 0 means tightly packed, which the arithmetic below relies on: component i of the
    // flattened array sits at at + i * size.
    EXPECT_EQ(v.byteStride, 0u);
    const size_t at = v.byteOffset + a.byteOffset;
    // For example, 4 VEC3 floats need 4 * 3 * 4 = 48 bytes from `at`, and all of them must lie
    // inside the view.
    EXPECT_LE(at + a.count * width * size, v.byteOffset + v.byteLength);
    EXPECT_EQ(at % size, 0u) << "misaligned accessor";
    // The result is flattened, so 10 VEC4 tangents give 40 values.
    std::vector<T> out(a.count * width);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char* p = data.data() + at + i * size;
        // Only these two index types get special handling; every other component type is read as a
        // 4-byte float. memcpy avoids depending on the buffer's alignment.
        if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
            uint16_t x;
            std::memcpy(&x, p, 2);
            out[i] = static_cast<T>(x);
        } else if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
            uint32_t x;
            std::memcpy(&x, p, 4);
            out[i] = static_cast<T>(x);
        } else {
            float x;
            std::memcpy(&x, p, 4);
            out[i] = static_cast<T>(x);
        }
    }
    return out;
}

// The reference for a frame is the in-process converter run on the same source file. A conversion
// failure is recorded with its error, and the partly filled geometry is returned.
kvt_frameGeometry converted(const std::string& path) {
    ConvertedFrame frame;
    EXPECT_TRUE(convertFile(path, frame)) << frame.error;
    return frame.geometry;
}

// +1 or -1 from the binormal against cross(normal, tangent), worked out here independently.
float expectedW(const kvt_frameGeometry& g, size_t v) {
    // Worked in double as the sign of dot(cross(n, t), b); a dot of exactly zero counts as +1. For
    // example, n = (0,0,1) and t = (1,0,0) give c = (0,1,0), so b = (0,1,0) yields +1 and b =
    // (0,-1,0) yields -1.
    const double n[3] = {g.normals[3 * v], g.normals[3 * v + 1], g.normals[3 * v + 2]};
    const double t[3] = {g.tangents[3 * v], g.tangents[3 * v + 1], g.tangents[3 * v + 2]};
    const double c[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2],
                         n[0] * t[1] - n[1] * t[0]};
    const double d =
        c[0] * g.binormals[3 * v] + c[1] * g.binormals[3 * v + 1] + c[2] * g.binormals[3 * v + 2];
    return d < 0 ? -1.0f : 1.0f;
}

// What one frame of the file holds, attribute by attribute.
struct ReadFrame {
    // Indices are widened to 32 bits whatever type the file stores, so they compare directly with
    // the converter's.
    std::vector<uint32_t> indices;
    std::vector<float> positions, normals, tangents, texCoords;
    // Set for frames rebuilt from base plus delta, which are then compared within rounding instead
    // of exactly.
    bool fromMorph = false;
};

// Every frame of the file, with the frame number and source each one's extras give.
struct ReadBack {
    // These run in parallel by position: frames[i] has frame number numbers[i] and source
    // sources[i].
    std::vector<ReadFrame> frames;
    std::vector<int> numbers;
    std::vector<std::string> sources;
    // True when the file was written as one mesh with morph targets; otherwise each frame is its
    // own child node.
    bool morph = false;
};

// at() throws if an attribute is absent, so all four attributes are required on every primitive
// read.
void readPrimitive(const tinygltf::Model& m, const tinygltf::Primitive& p, ReadFrame& f) {
    f.indices = read<uint32_t>(m, p.indices);
    f.positions = read<float>(m, p.attributes.at("POSITION"));
    f.normals = read<float>(m, p.attributes.at("NORMAL"));
    f.tangents = read<float>(m, p.attributes.at("TANGENT"));
    f.texCoords = read<float>(m, p.attributes.at("TEXCOORD_0"));
}

ReadBack readBack(const tinygltf::Model& m, const std::string& sequenceName) {
    ReadBack r;
    // The writer's layout: one scene whose only root is node 0, named after the sequence. Its
    // extras list every frame written.
    EXPECT_EQ(m.scenes.size(), 1u);
    EXPECT_EQ(m.scenes.at(0).nodes, std::vector<int>{0});
    const tinygltf::Node& root = m.nodes.at(0);
    EXPECT_EQ(root.name, sequenceName);
    const tinygltf::Value& list = root.extras.Get("frames");
    for (size_t i = 0; i < list.ArrayLen(); ++i) {
        r.numbers.push_back(list.Get(int(i)).Get("frame").GetNumberAsInt());
        r.sources.push_back(list.Get(int(i)).Get("source").Get<std::string>());
    }
    // The layout is told apart by structure alone: exactly one mesh whose first primitive has
    // targets means morph.
    r.morph = m.meshes.size() == 1 && !m.meshes[0].primitives.at(0).targets.empty();
    if (r.morph) {
        const tinygltf::Primitive& p = m.meshes[0].primitives.at(0);
        ReadFrame base;
        // In morph mode the primitive's own attributes are the first frame.
        readPrimitive(m, p, base);
        r.frames.push_back(base);
        // Each later frame is a copy of the base with its target's deltas added.
        for (const auto& target : p.targets) {
            ReadFrame f = base;
            f.fromMorph = true;
            const char* names[] = {"POSITION", "NORMAL", "TANGENT"};
            for (const char* name : names) {
                const std::vector<float> d = read<float>(m, target.at(name));
                // Chosen by the first letter of the attribute name: P, N or T.
                std::vector<float>& out = name[0] == 'P'   ? f.positions
                                          : name[0] == 'N' ? f.normals
                                                           : f.tangents;
                // Tangents are 4 wide in the base but their deltas carry 3 components, so w stays
                // as the base's.
                const size_t width = name[0] == 'T' ? 4 : 3;
                // For 10 vertices the tangents hold 40 floats, so the delta must hold 3 * 40 / 4 =
                // 30.
                EXPECT_EQ(d.size(), 3 * out.size() / width);
                // Delta i belongs to vertex i / 3, component i % 3. With width 4, delta 5 lands at
                // 1 * 4 + 2 = 6.
                for (size_t i = 0; i < d.size(); ++i)
                    out[i / 3 * width + i % 3] += d[i];
            }
            r.frames.push_back(f);
        }
    } else {
        // In frames mode, child order is frame order, and each child's own frame number must match
        // the root list at the same position.
        for (int child : root.children) {
            const tinygltf::Node& node = m.nodes.at(child);
            ReadFrame f;
            readPrimitive(m, m.meshes.at(node.mesh).primitives.at(0), f);
            r.frames.push_back(f);
            EXPECT_EQ(node.extras.Get("frame").GetNumberAsInt(), r.numbers.at(r.frames.size() - 1));
        }
    }
    // There must be exactly one geometry for each entry in the root's frame list.
    EXPECT_EQ(r.frames.size(), r.numbers.size());
    return r;
}

// Morph targets are base + delta in single precision: within rounding of the largest value.
void expectNear(const std::vector<float>& got, const std::vector<float>& want, size_t width,
                size_t take, bool exact, const char* what) {
    // got holds `width` values per vertex and want holds `take`, so the vertex counts are
    // compared. Tangents are 4 in the file and 3 from the converter.
    ASSERT_EQ(got.size() / width, want.size() / take) << what;
    // The scale is at least 1, so the tolerance does not shrink to nothing near zero. A largest
    // value of 50 allows an error of 2e-5.
    float scale = 1;
    for (float x : want)
        scale = std::max(scale, std::fabs(x));
    for (size_t v = 0; v < want.size() / take; ++v)
        for (size_t c = 0; c < take; ++c) {
            const float g = got[v * width + c], w = want[v * take + c];
            if (exact)
                ASSERT_EQ(g, w) << what << " vertex " << v << " component " << c;
            else
                ASSERT_NEAR(g, w, 4e-7f * scale) << what << " vertex " << v << " component " << c;
        }
}

// The frame as the converter gives it, against what the file holds for it.
void expectFrame(const ReadFrame& f, const kvt_frameGeometry& g) {
    // Indices must match exactly and in order, including their winding.
    ASSERT_EQ(f.indices.size(), g.indices.size());
    for (size_t i = 0; i < g.indices.size(); ++i)
        ASSERT_EQ(f.indices[i], static_cast<uint32_t>(g.indices[i])) << "index " << i;
    // Directly stored frames must be bit-exact; only values rebuilt from morph deltas may differ
    // by rounding.
    const bool exact = !f.fromMorph;
    expectNear(f.positions, g.positions, 3, 3, exact, "position");
    expectNear(f.normals, g.normals, 3, 3, exact, "normal");
    expectNear(f.tangents, g.tangents, 4, 3, exact, "tangent");
    for (size_t v = 0; v < g.vertexCount; ++v) {
        // The written w must equal the handedness worked out independently from the binormal.
        ASSERT_EQ(f.tangents[4 * v + 3], expectedW(g, v)) << "tangent w, vertex " << v;
        ASSERT_EQ(f.texCoords[2 * v], g.texCoords[2 * v]) << "u, vertex " << v;
        // The file stores 1 - v, as glTF's texture coordinates run downward: a converter v of 0.25
        // is read back as 0.75.
        ASSERT_EQ(f.texCoords[2 * v + 1], 1.0f - g.texCoords[2 * v + 1]) << "v, vertex " << v;
    }
}

// Converts with `args`, then: exit 0, validator clean, and every frame read back as converted.
// Returns the model for further checks.
tinygltf::Model convertAndCheck(const std::string& args, const std::string& out,
                                const std::string& folder, const std::string& name) {
    // The stages use EXPECT, so a nonzero exit or a validator complaint is reported and the
    // read-back checks still run.
    const ToolRun r = fraskel("convert " + args + " -o " + q(out));
    EXPECT_EQ(r.status, 0) << r.err;
    const ToolRun v = validate(out);
    EXPECT_EQ(v.status, 0) << v.out;
    const tinygltf::Model m = load(out);
    const ReadBack back = readBack(m, name);
    for (size_t i = 0; i < back.frames.size(); ++i) {
        // Failures inside carry the frame number and its source file.
        SCOPED_TRACE("frame " + std::to_string(back.numbers[i]) + " " + back.sources[i]);
        // Sources are names relative to the input folder; each is converted afresh and compared
        // with what the file holds for it.
        expectFrame(back.frames[i], converted(folder + "/" + back.sources[i]));
    }
    return m;
}

// A flat grid of n x n vertices, each with its own texture coordinate; `lift` raises its middle.
std::string gridObj(int n, float lift) {
    // Vertex (i, j) sits at x = i, y = j, and its texture coordinate is i / (n - 1), j / (n - 1),
    // so the corners span 0 to 1.
    std::string text;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Only the centre vertex, at i = j = n / 2, gets the lift.
            const float z = (i == n / 2 && j == n / 2) ? lift : 0.0f;
            text += "v " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(z) +
                    "\nvt " + std::to_string(i / float(n - 1)) + " " +
                    std::to_string(j / float(n - 1)) + "\n";
        }
    // This gives (n - 1)^2 quads, one per grid cell.
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            // OBJ indices start at 1: a is the cell's corner, b the next along the row, c above b
            // and d above a. For n = 3 and the first cell, that is 1, 2, 5, 4.
            const int a = j * n + i + 1, b = a + 1, c = a + n + 1, d = a + n;
            text += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) +
                    "/" + std::to_string(b) + " " + std::to_string(c) + "/" + std::to_string(c) +
                    " " + std::to_string(d) + "/" + std::to_string(d) + "\n";
        }
    return text;
}

// The component type of the index accessor of the mesh's first primitive.
int indexType(const tinygltf::Model& m, size_t mesh) {
    return m.accessors.at(m.meshes.at(mesh).primitives.at(0).indices).componentType;
}

// The times and values of the animation sampler that drives node `node`.
std::pair<std::vector<float>, std::vector<float>> channelOf(const tinygltf::Model& m, int node) {
    // Takes the first channel aimed at the node, in any animation, and returns its sampler's input
    // times and output values.
    for (const auto& a : m.animations)
        for (const auto& c : a.channels)
            if (c.target_node == node) {
                const auto& s = a.samplers.at(c.sampler);
                // Frames must switch instantly, not blend between keys.
                EXPECT_EQ(s.interpolation, "STEP");
                return {read<float>(m, s.input), read<float>(m, s.output)};
            }
    // Without a channel the pair is empty, so size checks on it fail too.
    ADD_FAILURE() << "no channel for node " << node;
    return {};
}

class Convert : public ::testing::Test {
protected:
    // dir is declared before out because out's initializer calls dir.file, and members are built
    // in declaration order.
    TempDirBase dir{kReaderData, "fraskel_gltf_"};
    std::string out = dir.file("out.glb");

    // Files left in the folder besides the inputs: a failed run leaves none.
    std::vector<std::string> leftovers(const std::string& besides = "seq_") const {
        // rfind(prefix, 0) == 0 tests for a prefix, so everything not named like an input is
        // listed.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(besides, 0) != 0)
                names.push_back(e.path().filename().string());
        return names;
    }

    // seq_0001.obj ... from the given fixtures (empty: the frame is missing).
    void sequence(const std::vector<std::string>& fixtures) {
        // Fixture index 0 becomes seq_0001.obj; an empty entry leaves a gap in the numbering.
        for (size_t i = 0; i < fixtures.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "seq_%04zu.obj", i + 1);
            if (!fixtures[i].empty()) dir.put(fixtures[i].c_str(), name);
        }
    }
};

TEST_F(Convert, OneFrameValidatesAndReadsBackExactly) {
    const tinygltf::Model m =
        convertAndCheck(q(kExamples + "/walk_0003.obj"), out, kExamples, "walk");
    // A single frame needs no animation, and a small mesh gets 16-bit indices.
    EXPECT_EQ(m.meshes.size(), 1u);
    EXPECT_TRUE(m.animations.empty());
    EXPECT_EQ(indexType(m, 0), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    // The frame number comes from the input's name, walk_0003.
    EXPECT_EQ(m.nodes.at(0).extras.Get("frames").Get(0).Get("frame").GetNumberAsInt(), 3);
}

TEST_F(Convert, SameTopologyBecomesMorphTargetsShownOneFrameEachByStepKeys) {
    const tinygltf::Model m =
        convertAndCheck(q(kExamples + "/walk_####.obj") + " --frames 2-7 --fps 12 --jobs 2", out,
                        kExamples, "walk");
    ASSERT_EQ(m.meshes.size(), 1u);
    // Frames 2 to 7 are six frames: the base plus five targets.
    ASSERT_EQ(m.meshes[0].primitives.at(0).targets.size(), 5u);
    // Node 1 is the mesh node under the root; the animation drives its weights.
    const auto [times, weights] = channelOf(m, 1);
    ASSERT_EQ(times.size(), 7u); // one key per frame and the end of the last
    for (size_t k = 0; k < times.size(); ++k)
        EXPECT_EQ(times[k], float(k / 12.0)) << k;
    ASSERT_EQ(weights.size(), 7u * 5u);
    // Key 0 shows the base, frame 2, with every weight zero. Key k from 1 to 5 turns on only
    // target k - 1. The end key 6 keeps target min(6, 5) - 1 = 4 on.
    for (size_t k = 0; k < 7; ++k)
        for (size_t t = 0; t < 5; ++t)
            EXPECT_EQ(weights[k * 5 + t], (k >= 1 && t == std::min<size_t>(k, 5) - 1) ? 1.f : 0.f)
                << "key " << k << " target " << t;
}

TEST_F(Convert, FramesModeGivesEachFrameItsOwnNodeShownDuringItsFrameOnly) {
    const tinygltf::Model m = convertAndCheck(
        q(kExamples + "/walk_####.obj") + " --frames 1-4 --mode frames", out, kExamples, "walk");
    // Frames 1 to 4 give four meshes, on nodes 1 to 4.
    ASSERT_EQ(m.meshes.size(), 4u);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const auto [times, scales] = channelOf(m, j + 1);
        // Without --fps these times assume 24 per second. Frame j's node is hidden at 0, shown at
        // j / 24 and hidden at (j + 1) / 24; frame 0 needs no leading key.
        const std::vector<float> want = j == 0 ? std::vector<float>{0, 1 / 24.f}
                                               : std::vector<float>{0, j / 24.f, (j + 1) / 24.f};
        EXPECT_EQ(times, want);
        // Scales are VEC3, so there are three values per key.
        ASSERT_EQ(scales.size(), 3 * times.size());
        // The node's scale is 1 only at the second-to-last key. For j = 2 the keys are 0, 2/24 and
        // 3/24, so only k = 1 shows.
        for (size_t k = 0; k < times.size(); ++k)
            EXPECT_EQ(scales[3 * k], (k == times.size() - 2) ? 1.f : 0.f) << k;
    }
}

TEST_F(Convert, AutoWritesFramesWhenTopologyChanges) {
    // Three fixtures of differing topology, so auto cannot morph and must write frames.
    sequence({"plain_cube.obj", "quad_full.obj", "two_groups.obj"});
    const tinygltf::Model m =
        convertAndCheck(q(dir.file("seq_####.obj")), out, dir.path().string(), "seq");
    EXPECT_EQ(m.meshes.size(), 3u);
    // Node 1 carries the first frame, named by its file alone.
    EXPECT_EQ(m.nodes.at(1).extras.Get("source").Get<std::string>(), "seq_0001.obj");
}

// Same vertex count and indices, but texture coordinates that move: a morph target cannot carry
// them, so auto writes frames and morph refuses rather than lose them.
TEST_F(Convert, TextureCoordinatesThatChangeRuleOutMorphTargets) {
    // S stands for the texture scale; both files share positions and faces and differ only in
    // their UVs.
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt S 0\nvt S S\n"
                             "vt 0 S\nf 1/1 2/2 3/3 4/4\n";
    for (const char* scale : {"0.4", "0.5"}) {
        std::string text = quad;
        // Every S is replaced, not just the first.
        for (size_t at; (at = text.find('S')) != std::string::npos;)
            text.replace(at, 1, scale);
        // The third character picks the number: "0.4" becomes seq_0001 and "0.5" becomes seq_0002.
        dir.write(std::string("seq_000") + (scale[2] == '4' ? "1" : "2") + ".obj", text);
    }
    const tinygltf::Model m =
        convertAndCheck(q(dir.file("seq_####.obj")), out, dir.path().string(), "seq");
    // Two meshes means auto fell back to frames.
    EXPECT_EQ(m.meshes.size(), 2u);
    const ToolRun r =
        fraskel("convert " + q(dir.file("seq_####.obj")) + " --mode morph -o " + q(out));
    // Exit 1 marks a conversion failure, as distinct from the usage errors that exit 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("texture coordinates"), std::string::npos) << r.err;
}

TEST_F(Convert, MoreThan65535VerticesUseUnsignedIntIndices) {
    // 260 x 260 = 67600 vertices, more than any 16-bit index can address.
    dir.write("big.obj", gridObj(260, 0));
    const tinygltf::Model m =
        convertAndCheck(q(dir.file("big.obj")), out, dir.path().string(), "big");
    EXPECT_GT(m.accessors.at(m.meshes[0].primitives[0].attributes.at("POSITION")).count, 65535u);
    EXPECT_EQ(indexType(m, 0), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
}

TEST_F(Convert, ZeroLengthVectorsStayUnitAndValidate) {
    // A zero-area triangle beside a good one: its normal and tangents have no length.
    const std::string path =
        dir.write("flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 4\n");
    // This first confirms that the converter really produces zero-length vectors for this input,
    // so the writer's handling of them is what gets validated.
    ConvertedFrame frame;
    ASSERT_TRUE(convertFile(path, frame));
    ASSERT_GT(frame.stats.numZeroLengthVectors, 0u);
    convertAndCheck(q(path), out, dir.path().string(), "flat");
}

TEST_F(Convert, SkipBadLeavesFramesOutButKeepsTheirTime) {
    // Frame 2 fails to parse and frame 4 is absent, so two of four are skipped.
    sequence({"quad_full.obj", "bad_statement.obj", "quad_full.obj", ""});
    const ToolRun r = fraskel("convert " + q(dir.file("seq_####.obj")) +
                              " --frames 1-4 --skip-bad --mode frames -o " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("skipped frame 2: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("seq_0002.obj:4:"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("skipped 2 of 4 frames"), std::string::npos) << r.out;
    // gtest evaluates the streamed message only on failure, so the validator runs a second time
    // only to show its report.
    EXPECT_EQ(validate(out).status, 0) << validate(out).out;
    const tinygltf::Model m = load(out);
    const ReadBack back = readBack(m, "seq");
    EXPECT_EQ(back.numbers, (std::vector<int>{1, 3}));
    // Frame 1 stays on screen through frame 2's time; frame 3 shows at its own.
    EXPECT_EQ(channelOf(m, 1).first, (std::vector<float>{0, 2 / 24.f}));
    // Frame 3 is hidden at 0, shows at 2/24 and is hidden again at 3/24.
    EXPECT_EQ(channelOf(m, 2).first, (std::vector<float>{0, 2 / 24.f, 3 / 24.f}));
}

TEST_F(Convert, AFailedOrMissingFrameFailsTheRunAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::vector<std::string> frames;
        const char* args;
        std::vector<const char*> said;
    } cases[] = {
        {"bad frame",
         {"quad_full.obj", "bad_statement.obj", "quad_full.obj"},
         "",
         {"frame 2", "seq_0002.obj:4:"}},
        {"missing frame",
         {"quad_full.obj", "", "quad_full.obj"},
         "--frames 1-3",
         {"frame 2", "seq_0002.obj"}},
        {"every frame bad, skipped",
         {"bad_statement.obj", "no_faces.obj"},
         "--skip-bad",
         {"skipped frame 1", "skipped frame 2", "no frame could be converted"}},
        {"topology change in morph mode",
         {"quad_full.obj", "plain_cube.obj"},
         "--mode morph",
         {"frame 2", "--mode frames"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so one case's output cannot mask another's.
        TempDirBase folder(kReaderData, "fraskel_gltf_");
        for (size_t i = 0; i < c.frames.size(); ++i)
            if (!c.frames[i].empty())
                folder.put(c.frames[i].c_str(), "seq_000" + std::to_string(i + 1) + ".obj");
        const std::string target = folder.file("out.glb");
        const ToolRun r = fraskel("convert " + q(folder.file("seq_####.obj")) + " " + c.args +
                                  " --jobs 2 -o " + q(target));
        EXPECT_EQ(r.status, 1) << r.err;
        for (const char* text : c.said)
            EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
        // Only the inputs may remain: no out.glb and no temporary file.
        for (const auto& e : fs::directory_iterator(folder.path()))
            EXPECT_EQ(e.path().filename().string().rfind("seq_", 0), 0u)
                << "left behind: " << e.path();
    }
}

TEST_F(Convert, AFailedRunLeavesAnOlderOutputAsItWas) {
    sequence({"quad_full.obj", "bad_statement.obj"});
    // A placeholder output that the failed run must not touch.
    dir.write("out.glb", "older");
    const ToolRun r = fraskel("convert " + q(dir.file("seq_####.obj")) + " -o " + q(out));
    EXPECT_EQ(r.status, 1);
    std::FILE* f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fraskel_test::readWhole(f), "older");
    std::fclose(f);
    // The default prefix ignores the seq_ inputs, so only the untouched out.glb is left.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"out.glb"});
}

// File names are bytes, not always UTF-8; the JSON must stay valid UTF-8 all the same, so their
// invalid bytes become U+FFFD in `extras` rather than failing the run.
TEST_F(Convert, FileNamesThatAreNotUtf8GetReplacementCharactersInExtras) {
    // Both modes run in the same folder; the inputs and the output are simply overwritten on the
    // second pass.
    for (const char* mode : {"morph", "frames"}) {
        SCOPED_TRACE(mode);
        for (int i = 1; i <= 2; ++i)
            dir.put("quad_full.obj", "bad\xff_000" + std::to_string(i) + ".obj");
        const ToolRun r = fraskel("convert " + q(dir.file("bad\xff_####.obj")) + " --mode " + mode +
                                  " -o " + q(out));
        ASSERT_EQ(r.status, 0) << r.err;
        const ToolRun v = validate(out);
        EXPECT_EQ(v.status, 0) << v.out;
        const tinygltf::Model m = load(out);
        const auto& list = m.nodes.at(0).extras.Get("frames");
        ASSERT_EQ(list.ArrayLen(), 2u);
        // The one invalid byte becomes the three bytes of U+FFFD, and the rest of the name stays
        // as it was.
        EXPECT_EQ(list.Get(1).Get("source").Get<std::string>(), "bad\xef\xbf\xbd_0002.obj");
        // Only frames mode has per-frame nodes carrying their own source.
        if (std::string(mode) == "frames") {
            EXPECT_EQ(m.nodes.at(1).extras.Get("source").Get<std::string>(),
                      "bad\xef\xbf\xbd_0001.obj");
        }
    }
}

TEST(ConvertUsage, BadArgumentsExitWithStatus2) {
    const std::string file = q(kExamples + "/walk_0001.obj");
    // Each of these is a usage error: nothing at all, no -o, no input, an unknown mode, zero or
    // non-numeric fps, zero or missing jobs, an unknown option, two inputs and a reversed range.
    for (const std::string& args : std::vector<std::string>{
             "", file, "-o x.glb", file + " -o x.glb --mode all", file + " -o x.glb --fps 0",
             file + " -o x.glb --fps abc", file + " -o x.glb --jobs 0", file + " -o x.glb --jobs",
             file + " -o x.glb --shiny", file + " " + file + " -o x.glb",
             file + " -o x.glb --frames 9-1"}) {
        const ToolRun r = fraskel("convert " + args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
        // x.glb is relative to the test's working directory, where no usage error may write it.
        EXPECT_FALSE(fs::exists("x.glb")) << args;
    }
}

// The writer itself: the size limit and an abandoned run.
TEST(GlbWriter, RefusesOutputOverTheSizeLimitAndSuggestsFrameRanges) {
    // Here the writer is driven in process, without the tool.
    TempDirBase dir;
    const kvt_frameGeometry g = converted(kExamples + "/walk_0001.obj");
    GlbOptions options;
    options.mode = GlbMode::Frames;
    options.sizeLimit = 40000; // about two frames of the example
    GlbWriter writer(options);
    std::string error;
    ASSERT_TRUE(writer.open(dir.file("big.glb"), error)) << error;
    bool added = true;
    // The loop stops at the first refused frame.
    for (int i = 0; i < 4 && added; ++i)
        added = writer.addFrame(g, i + 1, "walk_0001.obj", i, error);
    EXPECT_FALSE(added);
    // The refusal must point the user toward splitting the run with --frames.
    EXPECT_NE(error.find("--frames"), std::string::npos) << error;
    GlbSummary summary;
    // Once a frame has been refused, finish fails too.
    EXPECT_FALSE(writer.finish(summary, error));
    // Neither big.glb nor any spool is left behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(GlbWriter, AWriterDroppedBeforeFinishLeavesNothing) {
    TempDirBase dir;
    const kvt_frameGeometry g = converted(kExamples + "/walk_0001.obj");
    {
        GlbWriter writer(GlbOptions{});
        std::string error;
        ASSERT_TRUE(writer.open(dir.file("a.glb"), error));
        ASSERT_TRUE(writer.addFrame(g, 1, "walk_0001.obj", 0, error));
        EXPECT_FALSE(fs::is_empty(dir.path())); // the spool
    }
    // Dropping the writer without finish removes the spool it had started.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(GlbWriter, RefusesFramesThatCannotBeValidGltf) {
    // Converted once; each case spoils its own copy.
    kvt_frameGeometry g = converted(kExamples + "/walk_0001.obj");
    struct Case {
        const char* name;
        void (*spoil)(kvt_frameGeometry&);
        const char* said;
    } cases[] = {
        {"infinite position", [](kvt_frameGeometry& f) { f.positions[7] = INFINITY; },
         "vertex 2: position is not a finite number"},
        {"NaN texture coordinate", [](kvt_frameGeometry& f) { f.texCoords[1] = NAN; },
         "texture coordinate is not a finite number"},
        {"index past the end", [](kvt_frameGeometry& f) { f.indices[4] = int32_t(f.vertexCount); },
         "index 4 out of range"},
        {"no triangles", [](kvt_frameGeometry& f) { f.indices.clear(); }, "no triangles"},
    };
    // positions[7] is vertex 7 / 3 = 2, component y. The index case sets index 4 to vertexCount,
    // one past the last valid vertex.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirBase dir;
        kvt_frameGeometry spoilt = g;
        c.spoil(spoilt);
        std::string error;
        // writeGlb writes one frame in a single call; its error must name the problem together
        // with frame 5 and its source.
        EXPECT_FALSE(writeGlb(dir.file("x.glb"), spoilt, 5, "walk_0005.obj", GlbOptions{}, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_NE(error.find("frame 5 (walk_0005.obj)"), std::string::npos) << error;
        // A refused frame leaves no file at all.
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

} // namespace

// Auto mode writes morph deltas as frames arrive; a frame that cannot be a target turns the ones
// before it back into whole frames, which must be exactly what frames mode writes (deltas alone
// would not give positions back exactly). With the JSON in the room set aside before the binary
// data or copied in front of it, the file is the same but for the JSON's padding.
TEST(GlbWriter, AutoThatStopsMorphingLateWritesWhatFramesModeWrites) {
    TempDirBase dir;
    const kvt_frameGeometry g = converted(kExamples + "/walk_0001.obj");
    // Four copies of one frame, so the topology is the same throughout.
    std::vector<kvt_frameGeometry> frames(4, g);
    for (size_t j = 1; j < frames.size(); ++j)
        for (float& p : frames[j].positions)
            p = p * (1.0f + 0.1f * j) - 0.3f; // deltas that do not add back exactly
    // Only the last frame's UVs differ, so auto morphs three frames and must switch on the fourth.
    frames.back().texCoords[0] += 0.25f;      // no longer a morph target
    auto write = [&](GlbMode mode, size_t expected, const std::string& name) {
        GlbOptions options;
        options.mode = mode;
        // A frame count of 0 gives the writer no count in advance; 4 gives the true count.
        options.expectedFrames = expected;
        GlbWriter writer(options);
        std::string error;
        EXPECT_TRUE(writer.open(dir.file(name), error)) << error;
        for (size_t j = 0; j < frames.size(); ++j)
            EXPECT_TRUE(
                writer.addFrame(frames[j], int32_t(j + 1), "walk_0001.obj", int64_t(j), error))
                << error;
        GlbSummary summary;
        EXPECT_TRUE(writer.finish(summary, error)) << error;
        // Auto must report frames mode in the end, like frames mode itself.
        EXPECT_EQ(summary.mode, GlbMode::Frames);
        std::FILE* f = std::fopen(dir.file(name).c_str(), "rb");
        const std::string bytes = f ? fraskel_test::readWhole(f) : "";
        if (f) std::fclose(f);
        // The summary's byte count must match the size on disk.
        EXPECT_EQ(bytes.size(), summary.bytes);
        return bytes;
    };
    // The JSON chunk's trailing spaces: more than its 4-byte alignment needs when it sat in its
    // room.
    auto padding = [](const std::string& glb) {
        // In a GLB the 12-byte header is followed by the JSON chunk's length at offset 12, its
        // type at 16 and its text from 20.
        uint32_t length = 0;
        std::memcpy(&length, glb.data() + 12, 4);
        const std::string json = glb.substr(20, length);
        // Counts the trailing spaces: for "}   " the last non-space is at 0, giving 4 - 1 - 0 = 3.
        return json.size() - 1 - json.find_last_not_of(' ');
    };
    for (size_t expected : {size_t(0), frames.size()}) {
        SCOPED_TRACE(expected);
        const std::string name = "auto" + std::to_string(expected) + ".glb";
        const std::string automatic = write(GlbMode::Auto, expected, name);
        // Both passes write frames.glb again, overwriting the previous one.
        const std::string framesMode = write(GlbMode::Frames, expected, "frames.glb");
        // Apart from padding, the late switch must leave no trace in the bytes.
        EXPECT_EQ(automatic, framesMode);
        // With the count given, the JSON was written into its room and keeps more padding than
        // alignment alone; without it, at most 3 spaces remain.
        EXPECT_EQ(padding(automatic) > 3, expected > 0);
        const ToolRun v = validate(dir.file(name));
        EXPECT_EQ(v.status, 0) << v.out;
        const tinygltf::Model m = load(dir.file(name));
        // With default options the writer names the root "sequence".
        const ReadBack r = readBack(m, "sequence");
        ASSERT_EQ(r.frames.size(), frames.size());
        for (size_t j = 0; j < frames.size(); ++j)
            expectFrame(r.frames[j], frames[j]);
    }
    // Only the three outputs may remain; no spool is left after finishing.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"auto0.glb", "auto4.glb", "frames.glb"}));
}
