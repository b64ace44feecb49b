// The stand-in host's dependency graph: attributes, dirty propagation, evaluation through
// connections and computes, and data stored on plugs.
#include "host_fixture.h"

#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MIntArray.h>
#include <maya/MStringArray.h>

#include <cstdlib>
#include <string>

using GraphTest = HostTest;

TEST_F(GraphTest, NewNodeHasAttributesInOrderWithDefaultsAndFlags) {
    // node() comes from the fixture and returns the node it creates; t is a testNode, as the type
    // checks show.
    MObject n = node("t");
    MFnDependencyNode fn(n);
    EXPECT_STREQ(fn.name().asChar(), "t");
    EXPECT_STREQ(fn.typeName().asChar(), "testNode");
    EXPECT_EQ(fn.typeId().id(), TestNode::id);
    EXPECT_NE(fn.userNode(), nullptr);
    // The user node behind the function set points back at the same MObject.
    EXPECT_EQ(fn.userNode()->thisMObject(), n);
    const char* names[] = {"inA",   "inB",    "label", "inTime", "sum",
                           "frame", "broken", "mesh",  "payload"};
    // The attributes are listed by index in this fixed order, and sum can also be found by its
    // short name osum.
    ASSERT_EQ(fn.attributeCount(), 9u);
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_STREQ(MFnAttribute(fn.attribute(i)).name().asChar(), names[i]);
    EXPECT_EQ(fn.attribute("osum"), TestNode::sum);
    MStatus s;
    // A missing attribute gives a null plug and kNotFound. A name with no attribute part also
    // gives a null plug, and neither lookup prints anything.
    EXPECT_TRUE(fhost::findPlug("t.nothing", &s).isNull());
    EXPECT_EQ(s, MStatus::kNotFound);
    EXPECT_TRUE(fhost::findPlug("t", &s).isNull());
    EXPECT_TRUE(lines.empty()) << "looking a plug up is silent";

    // sum is output-only and so not writable. payload cannot be connected, which
    // ConnectRefusesWhatCannotBeConnected also relies on.
    MFnAttribute inA(TestNode::inA), sum(TestNode::sum), payload(TestNode::payload);
    EXPECT_TRUE(inA.isKeyable());
    EXPECT_TRUE(inA.isReadable() && inA.isWritable() && inA.isConnectable() && inA.isStorable());
    EXPECT_FALSE(inA.isHidden());
    EXPECT_FALSE(sum.isWritable());
    EXPECT_FALSE(payload.isConnectable());
    EXPECT_STREQ(payload.shortName().asChar(), "opay");

    // The defaults are inA 1, inB 2 (read here by its short name ib), an empty label and inTime at
    // film frame 1.
    EXPECT_EQ(plug("t.inA").asInt(), 1);
    EXPECT_EQ(plug("t.ib").asInt(), 2);
    EXPECT_STREQ(plug("t.label").asString().asChar(), "");
    MTime time;
    ASSERT_TRUE(plug("t.inTime").getValue(time));
    EXPECT_DOUBLE_EQ(time.as(MTime::kFilm), 1.0);
    // The post-constructor stored a data object; the host owns it.
    EXPECT_EQ(fhost::liveDataObjects(), baselineData + 1);
}

TEST_F(GraphTest, SettingAnInputDirtiesExactlyTheOutputsItAffects) {
    node("t");
    // A new node's outputs have never been computed.
    EXPECT_TRUE(plug("t.sum").isDirty());
    // Reading sum computes 1 + 2 = 3 and cleans it. frame and mesh are read too, so that all three
    // start clean for the checks below.
    EXPECT_EQ(plug("t.sum").asInt(), 3);
    EXPECT_EQ(plug("t.frame").asInt(), 1);
    plug("t.mesh").asMObject();
    EXPECT_FALSE(plug("t.sum").isDirty());

    // label affects none of the outputs, so nothing turns dirty.
    ASSERT_TRUE(plug("t.label").setValue("x"));
    EXPECT_FALSE(plug("t.sum").isDirty());
    EXPECT_FALSE(plug("t.frame").isDirty());

    // inB affects sum only, not mesh or frame.
    ASSERT_TRUE(plug("t.inB").setValue(5));
    EXPECT_TRUE(plug("t.sum").isDirty());
    EXPECT_FALSE(plug("t.mesh").isDirty());
    EXPECT_FALSE(plug("t.frame").isDirty());

    // inA also affects mesh and broken.
    ASSERT_TRUE(plug("t.inA").setValue(4));
    EXPECT_TRUE(plug("t.mesh").isDirty());
    EXPECT_TRUE(plug("t.broken").isDirty());
    EXPECT_FALSE(plug("t.inA").isDirty()) << "the set plug itself is clean";
}

TEST_F(GraphTest, ReadingADirtyOutputComputesOnce) {
    node("t");
    // With inA 10 and inB 2, sum is 12. computeCount counts TestNode computes and is reset here so
    // the count is exact.
    plug("t.inA").setValue(10);
    TestNode::computeCount = 0;
    EXPECT_EQ(plug("t.sum").asInt(), 12);
    EXPECT_EQ(TestNode::computeCount, 1);
    EXPECT_EQ(plug("t.sum").asInt(), 12);
    EXPECT_EQ(TestNode::computeCount, 1) << "a clean plug is not computed again";
    EXPECT_FALSE(plug("t.sum").setValue(1)) << "sum is not writable";
}

TEST_F(GraphTest, ConnectionsCarryValuesAndDirtinessDownstream) {
    node("a");
    node("b");
    node("c");
    // The chain runs a.sum into b.inA and b.sum into c.inB. With the defaults, a.sum is 3, b.sum
    // is 3 + 2 = 5 and c.sum is 1 + 5 = 6.
    ASSERT_TRUE(fhost::connect(plug("a.sum"), plug("b.inA")));
    ASSERT_TRUE(fhost::connect(plug("b.sum"), plug("c.inB")));
    EXPECT_EQ(plug("c.sum").asInt(), 1 + (3 + 2)); // c.inA 1 + (b.inA = a.sum 3, b.inB 2)
    EXPECT_FALSE(plug("c.sum").isDirty());

    plug("a.inB").setValue(10); // a.sum 11, b.sum 13, c.sum 14
    // Setting a source dirties the connected destination and everything downstream that depends on
    // it.
    EXPECT_TRUE(plug("b.inA").isDirty());
    EXPECT_TRUE(plug("c.sum").isDirty());
    TestNode::computeCount = 0;
    // Reading c.sum computes each of a, b and c once, which makes 3 computes.
    EXPECT_EQ(plug("c.sum").asInt(), 14);
    EXPECT_EQ(TestNode::computeCount, 3);
    // b.inA has a source, so it cannot be set.
    EXPECT_FALSE(plug("b.inA").setValue(0)) << "a connected destination cannot be set";

    // A destination keeps its last value when disconnected.
    ASSERT_TRUE(fhost::disconnect(plug("a.sum"), plug("b.inA")));
    // b.inA keeps a.sum's last value, 11, and becomes settable. Disconnecting again finds no
    // connection and returns kNotFound.
    EXPECT_EQ(plug("b.inA").asInt(), 11);
    EXPECT_TRUE(plug("b.inA").setValue(0));
    EXPECT_EQ(fhost::disconnect(plug("a.sum"), plug("b.inA")), MStatus::kNotFound);
}

TEST_F(GraphTest, ConnectRefusesWhatCannotBeConnected) {
    node("a");
    node("b");
    // a.sum already drives b.inA before the cases run, so the case from a.inB to b.inA hits that
    // existing source.
    ASSERT_TRUE(fhost::connect(plug("a.sum"), plug("b.inA")));
    struct Case {
        const char *from, *to, *problem;
    };
    // Each refusal prints one connectAttr error line that contains the problem text. label and inB
    // differ in type, payload is not connectable, sum cannot be a destination, b.inA already has a
    // source, a plug cannot feed itself, and mesh data does not fit a string.
    const Case cases[] = {
        {"a.label", "b.inB", "do not match"},
        {"a.payload", "b.payload", "cannot be connected"},
        {"a.inA", "b.sum", "cannot be connected"},
        {"a.inB", "b.inA", "already connected"},
        {"a.inA", "a.inA", "itself"},
        {"a.mesh", "b.label", "do not match"},
    };
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_FALSE(fhost::connect(plug(c.from), plug(c.to))) << c.from << " -> " << c.to;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("// Error: connectAttr: "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.problem), std::string::npos) << lines[0];
    }
    EXPECT_TRUE(fhost::connect(plug("a.sum"), plug("b.inA")))
        << "the same connection again is fine";
    // Numbers and times connect to each other.
    EXPECT_TRUE(fhost::connect(plug("a.sum"), plug("b.inTime")));
    // a.sum is 1 + 2 = 3, which b.inTime reads as frame 3.
    EXPECT_EQ(plug("b.frame").asInt(), 3);
}

TEST_F(GraphTest, FailingComputeAndCyclesDoNotLoop) {
    node("a");
    node("b");
    TestNode::computeCount = 0;
    int value = -1;
    // broken's compute fails: getValue returns failure but still writes the stored 0, and the plug
    // stays dirty.
    EXPECT_FALSE(plug("a.broken").getValue(value));
    EXPECT_EQ(value, 0) << "the stored value is still read";
    EXPECT_TRUE(plug("a.broken").isDirty());
    EXPECT_EQ(TestNode::computeCount, 1);
    plug("a.broken").getValue(value);
    EXPECT_EQ(TestNode::computeCount, 2) << "tried again at the next read, once";

    // a and b feed each other's inA and so form a cycle. Reading b.sum must still end, and it
    // leaves the plug clean.
    ASSERT_TRUE(fhost::connect(plug("a.sum"), plug("b.inA")));
    ASSERT_TRUE(fhost::connect(plug("b.sum"), plug("a.inA")));
    plug("a.inB").setValue(1);
    plug("b.sum").asInt(); // terminates; the value inside a cycle is whatever stood there
    EXPECT_FALSE(plug("b.sum").isDirty());
}

// Long chains evaluate without growing the native stack per node: tens of thousands of nodes
// once overflowed it. Each case builds its chain with connect(from node i-1, to node i).
TEST_F(GraphTest, LongChainsEvaluate) {
    const int n = 30000;
    // Makes n nodes, c0 to c(n-1), of one type and connects each node's from attribute to the next
    // node's to attribute, then returns the last node's name.
    auto chain = [&](const char* type, const char* from, const char* to) {
        std::vector<MObject> nodes;
        for (int i = 0; i < n; ++i) {
            MStatus s;
            nodes.push_back(fhost::createNode(type, ("c" + std::to_string(i)).c_str(), &s));
            EXPECT_TRUE(s);
        }
        for (int i = 1; i < n; ++i) {
            const std::string a = "c" + std::to_string(i - 1) + "." + from;
            const std::string b = "c" + std::to_string(i) + "." + to;
            EXPECT_TRUE(fhost::connect(plug(a.c_str()), plug(b.c_str())));
        }
        return "c" + std::to_string(n - 1);
    };

    // Computes all the way: sum = inA + inB, each sum feeding the next inA.
    const std::string last = chain("testNode", "sum", "inA") + ".sum";
    TestNode::computeCount = 0;
    // c0.sum is 1 + 2 = 3 and each later sum adds inB's 2, so the last one is 1 + 2n = 60001, with
    // one compute per node.
    EXPECT_EQ(plug(last.c_str()).asInt(), 1 + 2 * n);
    EXPECT_EQ(TestNode::computeCount, n);
    // Setting c0.inB to 3 raises every sum by 1, to 60002. All n nodes compute again, which makes
    // 2n computes in total.
    EXPECT_TRUE(plug("c0.inB").setValue(3));
    EXPECT_EQ(plug(last.c_str()).asInt(), 1 + 2 * n + 1);
    EXPECT_EQ(TestNode::computeCount, 2 * n);
    // newScene removes the chain, so the next chain can reuse the names c0 to c(n-1).
    fhost::newScene();

    // Computes that fail and leave their plugs dirty: each runs once per read, and the read
    // fails.
    const std::string broken = chain("testNode", "broken", "inA") + ".broken";
    TestNode::computeCount = 0;
    lines.clear();
    int value = -1;
    // The failing computes print nothing; only the read's status reports the failure.
    EXPECT_FALSE(plug(broken.c_str()).getValue(value));
    EXPECT_EQ(TestNode::computeCount, n);
    EXPECT_TRUE(lines.empty()) << lines.front();
    fhost::newScene();

    // Mesh shapes pass one data object down the whole chain.
    node("t");
    const std::string shapes = chain("mesh", "outMesh", "inMesh") + ".outMesh";
    // t.mesh feeds the first shape. Every shape's outMesh is then the same data object as c0's,
    // with 3 vertices.
    ASSERT_TRUE(fhost::connect(plug("t.mesh"), plug("c0.inMesh")));
    MStatus s;
    MObject data = plug(shapes.c_str()).asMObject(&s);
    ASSERT_TRUE(s);
    EXPECT_EQ(MFnMesh(data).numVertices(), 3);
    EXPECT_EQ(plug("c0.outMesh").asMObject(), data);
}

namespace {
// Node rK's output is r(K-1)'s output plus one, read by name: an input it never declared, so the
// graph cannot walk the chain ahead and every read nests one level deeper.
class ChainReader : public MPxNode {
public:
    static MObject input, output;
    static void* creator() { return new ChainReader; }
    // input is declared to affect output, but compute never reads it; output is made read-only.
    static MStatus initialize() {
        MFnNumericAttribute num;
        input = num.create("input", "in", MFnNumericData::kInt, 0.0);
        output = num.create("output", "out", MFnNumericData::kInt, 0.0);
        num.setWritable(false);
        addAttribute(input);
        addAttribute(output);
        return attributeAffects(input, output);
    }
    // Reads the node's number k from its name after the first letter, so "r12" gives 12. r0
    // outputs 1, and each rK reads r(K-1).output by name and adds 1, so rK outputs K + 1. A failed
    // nested read is passed back before setClean, so the plug stays dirty.
    MStatus compute(const MPlug& plug, MDataBlock& block) override {
        const int k = std::atoi(MFnDependencyNode(thisMObject()).name().asChar() + 1);
        int value = 1;
        if (k > 0) {
            MStatus s =
                fhost::findPlug(("r" + std::to_string(k - 1) + ".output").c_str()).getValue(value);
            if (!s) return s;
            ++value;
        }
        block.outputValue(output).set(value);
        block.setClean(plug);
        return MS::kSuccess;
    }
};
MObject ChainReader::input, ChainReader::output;

// Registers chainReader under a fixed type id; the uninitialize function below removes it by the
// same id.
MStatus initChainReader(MObject plugin) {
    return MFnPlugin(plugin).registerNode("chainReader", MTypeId(0x7F1A0), ChainReader::creator,
                                          ChainReader::initialize);
}
MStatus uninitChainReader(MObject plugin) {
    return MFnPlugin(plugin).deregisterNode(MTypeId(0x7F1A0));
}
} // namespace

// Evaluation the graph cannot see ahead of nests on the stack: up to its documented limit it
// works, past it the read fails with a message instead of overflowing the stack.
TEST_F(GraphTest, EvaluationNestedTooDeeplyIsRefused) {
    // Registered here as a static plug-in and unloaded at the end, so the type exists only during
    // this test.
    ASSERT_TRUE(fhost::loadStaticPlugin("chainReaders", initChainReader, uninitChainReader));
    // Makes nodes r0 to r299. Reading r299 needs 300 nested reads, which is more than the limit of
    // 256.
    for (int i = 0; i < 300; ++i)
        ASSERT_FALSE(fhost::createNode("chainReader", ("r" + std::to_string(i)).c_str()).isNull());
    MStatus s;
    plug("r299.output").asInt(&s);
    EXPECT_FALSE(s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nested too deeply (more than 256 plugs)"), std::string::npos)
        << lines[0];
    // Within the limit the same chain evaluates, and once its lower part is clean, all of it.
    lines.clear();
    // r200 needs 201 nested reads, which is within the limit, and gives 201. After that r0 to r200
    // are clean, so r299 only nests down to r200 and gives 300.
    EXPECT_EQ(plug("r200.output").asInt(), 201);
    EXPECT_EQ(plug("r299.output").asInt(), 300);
    EXPECT_TRUE(lines.empty());
    // newScene removes the 300 chainReader nodes before their type is unregistered.
    fhost::newScene();
    EXPECT_TRUE(fhost::unloadPlugin("chainReaders"));
}

TEST_F(GraphTest, TimeNodeDrivesConnectedInputs) {
    MObject time1 = fhost::findNode("time1");
    ASSERT_FALSE(time1.isNull());
    EXPECT_EQ(time1.apiType(), MFn::kTime);
    // time1 starts at film frame 1, and deleting it is refused.
    EXPECT_DOUBLE_EQ(fhost::currentTime().as(MTime::kFilm), 1.0);
    EXPECT_FALSE(fhost::deleteNode(time1));
    node("t");
    ASSERT_TRUE(fhost::connect(plug("time1.outTime"), plug("t.inTime")));
    // 12.7 film frames truncate to frame 12. One second is 24 film frames, so frame then becomes
    // 24.
    fhost::setCurrentTime(MTime(12.7, MTime::kFilm));
    EXPECT_TRUE(plug("t.frame").isDirty());
    EXPECT_EQ(plug("t.frame").asInt(), 12);
    fhost::setCurrentTime(MTime(1.0, MTime::kSeconds));
    EXPECT_EQ(plug("t.frame").asInt(), 24);
}

TEST_F(GraphTest, PluginDataIsOwnedSharedAndFreed) {
    MObject n = node("t");
    MFnDependencyNode fn(n);
    TestNode* user = static_cast<TestNode*>(fn.userNode());
    ASSERT_NE(user, nullptr);
    // Taken after t exists, so base includes the data object that t's payload already holds.
    const unsigned base = fhost::liveDataObjects();
    MStatus s;
    // An id that no data type is registered under gives kNotFound.
    MFnPluginData().create(MTypeId(0x123), &s);
    EXPECT_EQ(s, MStatus::kNotFound);
    {
        MFnPluginData dataFn; // a function set holds its object too
        // Creating the object through the function set adds one more live object, making base + 1.
        MObject shared = dataFn.create(MTypeId(TestData::id), &s);
        ASSERT_TRUE(s);
        static_cast<TestData*>(dataFn.data())->value = 7;
        EXPECT_EQ(fhost::liveDataObjects(), base + 1);
        // Storing an MObject shares it; the old value of the slot is released.
        MObject other;
        // Storing shared into payload releases t's earlier data object, so the count returns to
        // base.
        ASSERT_TRUE(plug("t.payload").setValue(shared));
        EXPECT_EQ(fhost::liveDataObjects(), base);
        ASSERT_TRUE(plug("t.payload").getValue(other));
        EXPECT_EQ(other, shared);
    }
    EXPECT_EQ(fhost::liveDataObjects(), base) << "the block still holds it";
    EXPECT_EQ(static_cast<TestData*>(MFnPluginData(plug("t.payload").asMObject()).data())->value,
              7);
    EXPECT_TRUE(MDataBlock(nullptr).outputValue(TestNode::payload).isNull())
        << "a block bound to no node gives no handles";
    // Handing over a raw pointer gives it to the host; handing the same pointer again shares it.
    TestData* raw = new TestData;
    // Inside the node, through its own block.
    MDataBlock block = user->dataBlock();
    // raw is given to payload through t's own block. Storing it releases shared, and storing the
    // same pointer again keeps a single ownership, so the count stays at base.
    MDataHandle h = block.outputValue(TestNode::payload, &s);
    ASSERT_TRUE(s);
    ASSERT_TRUE(h.set(raw));
    EXPECT_EQ(h.asPluginData(), raw);
    EXPECT_EQ(h.typeId().id(), TestData::id);
    ASSERT_TRUE(h.set(raw)) << "the same object again is shared, not owned twice";
    EXPECT_EQ(fhost::liveDataObjects(), base);
    // A data object of the wrong kind is refused.
    MFnMeshData meshData;
    // Mesh data does not fit payload's type, so the set gives kInvalidParameter. The handle still
    // holds raw, and so does the input side of the block.
    EXPECT_EQ(h.set(meshData.create()), MStatus::kInvalidParameter);
    EXPECT_EQ(h.asPluginData(), raw);
    EXPECT_EQ(block.inputValue(TestNode::payload).asPluginData(), raw);
    EXPECT_TRUE(block.setClean(TestNode::payload));
    EXPECT_TRUE(block.isClean(TestNode::payload));
    // Deleting the node releases the data it held.
    ASSERT_TRUE(fhost::deleteNode(n));
    // base counted t's payload, so deleting t frees it and leaves base - 1.
    EXPECT_EQ(fhost::liveDataObjects(), base - 1);
    EXPECT_TRUE(fn.name().length() == 0) << "a deleted node is gone for its function set";
}

TEST_F(GraphTest, MeshShapePullsTheUpstreamMesh) {
    node("t");
    MStatus s;
    fhost::createNode("mesh", "shape", &s);
    ASSERT_TRUE(s);
    // t.mesh drives shape.inMesh. shape.outMesh then holds that same mesh data object, with 3
    // vertices and 1 polygon.
    ASSERT_TRUE(fhost::connect(plug("t.mesh"), plug("shape.inMesh")));
    MObject data = plug("shape.outMesh").asMObject(&s);
    ASSERT_TRUE(s);
    ASSERT_EQ(data.apiType(), MFn::kMeshData);
    MFnMesh mesh(data);
    EXPECT_EQ(mesh.numVertices(), 3);
    EXPECT_EQ(mesh.numPolygons(), 1);
    EXPECT_EQ(plug("shape.inMesh").asMObject(), data) << "the data object is shared, not copied";

    // Setting t.inA dirties the shape's outMesh through the connection. After it recomputes, the
    // first point's x is 5, which is the value of inA.
    plug("t.inA").setValue(5);
    EXPECT_TRUE(plug("shape.outMesh").isDirty());
    MFloatPointArray points;
    MFnMesh(plug("shape.outMesh").asMObject()).getPoints(points);
    ASSERT_EQ(points.length(), 3u);
    EXPECT_EQ(points[0].x, 5.0f);
    // An int plug cannot feed a mesh input.
    EXPECT_FALSE(fhost::connect(plug("t.inA"), plug("shape.inMesh")));
}

TEST_F(GraphTest, MeshHasOneUvSetAndValidatesEverything) {
    MFnMeshData dataFn;
    MObject data = dataFn.create();
    MFloatPointArray points;
    for (int i = 0; i < 4; ++i)
        points.append(MFloatPoint(float(i), 0, 0));
    // Four points on the x axis make two triangles that share the edge from vertex 0 to vertex 2.
    const int counts[] = {3, 3}, connects[] = {0, 1, 2, 0, 2, 3};
    MStatus s;
    MFnMesh mesh;
    mesh.create(4, 2, points, MIntArray(counts, 2), MIntArray(connects, 6), data, &s);
    ASSERT_TRUE(s);
    // The mesh starts with one UV set, map1, which the calls below use.
    EXPECT_EQ(mesh.numUVSets(), 1);
    MStringArray names;
    ASSERT_TRUE(mesh.getUVSetNames(names));
    ASSERT_EQ(names.length(), 1u);
    EXPECT_STREQ(names[0].asChar(), "map1");

    // Four UVs, assigned per corner in the same layout as the vertices.
    const float u[] = {0, 1, 1, 0}, v[] = {0, 0, 1, 1};
    const int uvCounts[] = {3, 3}, uvIds[] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh.setUVs(MFloatArray(u, 4), MFloatArray(v, 4), &names[0]));
    EXPECT_TRUE(mesh.assignUVs(MIntArray(uvCounts, 2), MIntArray(uvIds, 6), &names[0]));
    EXPECT_EQ(mesh.numUVs(), 4);
    MIntArray gotCounts, gotIds;
    ASSERT_TRUE(mesh.getAssignedUVs(gotCounts, gotIds));
    EXPECT_EQ(gotIds.length(), 6u);
    EXPECT_EQ(gotIds[5], 3);

    // Bad UV input is refused and changes nothing.
    MString missing("map2");
    // These inputs are refused in order: u and v of different lengths, an unknown set map2, one
    // count for a mesh of two polygons, counts summing to 7 against 6 ids, 5 ids against 6
    // corners, an id of 4 with only 4 UVs, and a negative id. Afterwards the last id is still 3.
    const int badCount[] = {3, 4}, outOfRange[] = {0, 1, 2, 0, 2, 4},
              negative[] = {0, 1, 2, 0, 2, -1};
    EXPECT_FALSE(mesh.setUVs(MFloatArray(u, 4), MFloatArray(v, 3)));
    EXPECT_FALSE(mesh.setUVs(MFloatArray(u, 4), MFloatArray(v, 4), &missing));
    EXPECT_FALSE(mesh.assignUVs(MIntArray(uvCounts, 1), MIntArray(uvIds, 3)));
    EXPECT_FALSE(mesh.assignUVs(MIntArray(badCount, 2), MIntArray(uvIds, 6)));
    EXPECT_FALSE(mesh.assignUVs(MIntArray(uvCounts, 2), MIntArray(uvIds, 5)));
    EXPECT_FALSE(mesh.assignUVs(MIntArray(uvCounts, 2), MIntArray(outOfRange, 6)));
    EXPECT_FALSE(mesh.assignUVs(MIntArray(uvCounts, 2), MIntArray(negative, 6)));
    ASSERT_TRUE(mesh.getAssignedUVs(gotCounts, gotIds));
    EXPECT_EQ(gotIds[5], 3);

    // Bad geometry is refused before anything is stored.
    struct Case {
        int numVertices, numPolygons;
        std::vector<int> counts, connects;
    };
    // The last case has a negative vertex count.
    const Case bad[] = {
        {5, 2, {3, 3}, {0, 1, 2, 0, 2, 3}}, // more vertices than points
        {4, 3, {3, 3}, {0, 1, 2, 0, 2, 3}}, // polygon count mismatch
        {4, 2, {3, 3}, {0, 1, 2, 0, 2}},    // too few corners
        {4, 2, {3, 2}, {0, 1, 2, 0, 2}},    // a polygon of two corners
        {4, 2, {3, 3}, {0, 1, 2, 0, 2, 4}}, // vertex index out of range
        {-1, 0, {}, {}},
    };
    // Each bad create writes into the same data object as mesh. mesh still reports 4 vertices
    // afterwards, which shows that nothing was stored.
    for (const Case& c : bad) {
        MFnMesh other;
        other.create(c.numVertices, c.numPolygons, points,
                     MIntArray(c.counts.data(), unsigned(c.counts.size())),
                     MIntArray(c.connects.data(), unsigned(c.connects.size())), data, &s);
        EXPECT_EQ(s, MStatus::kInvalidParameter);
    }
    EXPECT_EQ(mesh.numVertices(), 4);
    // An empty mesh is fine.
    MFnMesh empty;
    // With kNullObj as the parent, create makes its own mesh data object. An empty mesh still has
    // its one UV set and accepts empty UV arrays.
    MObject emptyData =
        empty.create(0, 0, MFloatPointArray(), MIntArray(), MIntArray(), MObject::kNullObj, &s);
    ASSERT_TRUE(s);
    EXPECT_EQ(emptyData.apiType(), MFn::kMeshData);
    EXPECT_EQ(empty.numVertices(), 0);
    EXPECT_EQ(empty.numUVSets(), 1);
    EXPECT_TRUE(empty.setUVs(MFloatArray(), MFloatArray()));
    EXPECT_TRUE(empty.assignUVs(MIntArray(), MIntArray()));
}

TEST_F(GraphTest, UnloadingDeletesTheNodesOfItsTypes) {
    node("a");
    fhost::createNode("mesh", "shape");
    ASSERT_TRUE(fhost::connect(plug("a.mesh"), plug("shape.inMesh")));
    // Reading outMesh pulls the mesh from a before the plug-in is unloaded.
    plug("shape.outMesh").asMObject();
    // Unloading hostTests deletes a, whose type is testNode, but not shape, which is a mesh. The
    // plug-in's node and data types are removed, and no TestData object remains alive.
    ASSERT_TRUE(fhost::unloadPlugin("hostTests"));
    EXPECT_TRUE(fhost::findNode("a").isNull());
    EXPECT_FALSE(fhost::findNode("shape").isNull());
    EXPECT_FALSE(fhost::isNodeTypeRegistered("testNode"));
    EXPECT_FALSE(fhost::isDataTypeRegistered(TestData::id));
    EXPECT_EQ(TestData::alive, 0);
    MStatus s;
    fhost::createNode("testNode", "b", &s);
    EXPECT_EQ(s, MStatus::kNotFound);
    // Registering again works with the same ids.
    ASSERT_TRUE(fhost::loadStaticPlugin("hostTests", testPluginInitialize, testPluginUninitialize));
    EXPECT_TRUE(fhost::isNodeTypeRegistered("testNode"));
}

TEST_F(GraphTest, RegistrationRefusesDuplicatesAndStrayCalls) {
    EXPECT_EQ(MPxNode::addAttribute(TestNode::inA), MStatus::kFailure)
        << "outside a node type's initialize";
    // The fixture has already loaded hostTests, so loading it again under the same name fails.
    EXPECT_FALSE(
        fhost::loadStaticPlugin("hostTests", testPluginInitialize, testPluginUninitialize));
    lines.clear();
    // Under a new name the same entry point tries to register types that are already taken.
    // Initialization fails with an "already registered" line, and the first plug-in keeps its
    // types.
    EXPECT_FALSE(fhost::loadStaticPlugin("second", testPluginInitialize, testPluginUninitialize));
    EXPECT_FALSE(fhost::isPluginLoaded("second"));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("already registered"), std::string::npos) << lines[0];
    EXPECT_TRUE(fhost::isNodeTypeRegistered("testNode")) << "the first plug-in keeps its types";

    // A plug-in that fails without taking back what it registered is named for it, and cleaned
    // up after.
    lines.clear();
    // Registers a data type and then reports failure without removing it. The host removes
    // SloppyData itself and warns, naming what was left registered.
    const fhost::PluginEntryPoint sloppy = [](MObject plugin) {
        MFnPlugin fn(plugin, "Tests", "1.0", "Any");
        fn.registerData("SloppyData", MTypeId(0x7F2F0), TestData::creator);
        return MStatus(MStatus::kFailure);
    };
    EXPECT_FALSE(fhost::loadStaticPlugin("sloppy", sloppy, testPluginUninitialize));
    EXPECT_FALSE(fhost::isPluginLoaded("sloppy"));
    EXPECT_FALSE(fhost::isDataTypeRegistered(0x7F2F0));
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "// Error: loadPlugin: initializePlugin of sloppy failed (kFailure): operation failed",
            "// Warning: loadPlugin: sloppy failed but left registered: data type "
            "SloppyData; removed"}));
}
