// The node and data types of node_fixture.h.
#include "node_fixture.h"

#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>

MObject TestNode::inA, TestNode::inB, TestNode::label, TestNode::inTime, TestNode::sum,
    TestNode::frame, TestNode::broken, TestNode::mesh, TestNode::payload;
int TestNode::computeCount = 0;
const char* TestNode::computeCommand = nullptr;
// The constructor and destructor keep this in step with the number of TestData objects in
// existence. HostTest::TearDown expects it to be back at 0.
int TestData::alive = 0;

TestData::TestData() {
    ++alive;
}
TestData::~TestData() {
    --alive;
}
void* TestData::creator() {
    return new TestData;
}
// The source is assumed to be a TestData, and only value is carried over.
void TestData::copy(const MPxData& source) {
    value = static_cast<const TestData&>(source).value;
}

void* TestNode::creator() {
    return new TestNode;
}

MStatus TestNode::initialize() {
    MFnNumericAttribute num;
    MFnTypedAttribute typed;
    MFnUnitAttribute unit;
    // Numeric defaults are passed as doubles: inA starts at 1 and inB at 2, so a fresh node's sum
    // computes to 3.
    inA = num.create("inA", "ia", MFnNumericData::kInt, 1.0);
    num.setKeyable(true);
    addAttribute(inA);
    inB = num.create("inB", "ib", MFnNumericData::kInt, 2.0);
    addAttribute(inB);
    label = typed.create("label", "ilab", MFnData::kString);
    addAttribute(label);
    inTime = unit.create("inTime", "itim", MFnUnitAttribute::kTime, 1.0);
    unit.setHidden(true);
    addAttribute(inTime);
    sum = num.create("sum", "osum", MFnNumericData::kInt, 0.0);
    // sum is a pure output, so it cannot be set directly.
    num.setWritable(false);
    addAttribute(sum);
    frame = num.create("frame", "ofrm", MFnNumericData::kInt, 0.0);
    addAttribute(frame);
    broken = num.create("broken", "obrk", MFnNumericData::kInt, 0.0);
    addAttribute(broken);
    mesh = typed.create("mesh", "omsh", MFnData::kMesh);
    // mesh is rebuilt from inA on demand, so it is not saved with the scene.
    typed.setStorable(false);
    addAttribute(mesh);
    payload = typed.create("payload", "opay", MTypeId(TestData::id));
    // payload can only be read or set directly, never connected.
    typed.setConnectable(false);
    addAttribute(payload);
    // label affects nothing. inA dirties sum, broken and mesh; inB only sum; inTime only frame.
    attributeAffects(inA, sum);
    attributeAffects(inB, sum);
    attributeAffects(inTime, frame);
    attributeAffects(inA, broken);
    attributeAffects(inA, mesh);
    return MS::kSuccess;
}

// Every node gets its own TestData in payload, so each live node adds one to TestData::alive.
void TestNode::postConstructor() {
    MDataBlock block = forceCache();
    MFnPluginData fn;
    MObject data = fn.create(MTypeId(TestData::id));
    block.outputValue(payload).set(data);
}

// computeCount rises on every call, including calls for broken or unknown plugs that return
// kFailure.
MStatus TestNode::compute(const MPlug& plug, MDataBlock& block) {
    ++computeCount;
    if (plug == sum) {
        int v = block.inputValue(inA).asInt() + block.inputValue(inB).asInt();
        block.outputValue(sum).set(v);
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == frame) {
        // The command runs before frame is written, letting a test issue host commands from inside
        // a compute.
        if (computeCommand) MGlobal::executeCommand(computeCommand);
        // The time is converted to the current UI unit and then truncated by the int cast, so 1.5
        // film frames give frame 1.
        block.outputValue(frame).set(
            static_cast<int>(block.inputValue(inTime).asTime().as(MTime::uiUnit())));
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == mesh) {
        // With inA = 1 the triangle's vertices are (1,0,0), (2,0,0) and (1,1,0).
        float x = static_cast<float>(block.inputValue(inA).asInt());
        MFloatPointArray points;
        points.append(MFloatPoint(x, 0, 0));
        points.append(MFloatPoint(x + 1, 0, 0));
        points.append(MFloatPoint(x, 1, 0));
        const int counts[] = {3}, connects[] = {0, 1, 2};
        MFnMeshData dataFn;
        MObject data = dataFn.create();
        MFnMesh meshFn;
        meshFn.create(3, 1, points, MIntArray(counts, 1), MIntArray(connects, 3), data);
        block.outputValue(mesh).set(data);
        block.setClean(plug);
        return MS::kSuccess;
    }
    return MS::kFailure; // "broken": fails and leaves the plug dirty
}

MStatus testPluginInitialize(MObject plugin) {
    MFnPlugin fn(plugin, "Tests", "1.0", "Any");
    MStatus s = fn.registerData("TestData", MTypeId(TestData::id), TestData::creator);
    // If the data type fails to register, the node is never registered, because its payload
    // attribute needs that type.
    if (!s) return s;
    return fn.registerNode("testNode", MTypeId(TestNode::id), TestNode::creator,
                           TestNode::initialize);
}

MStatus testPluginUninitialize(MObject plugin) {
    MFnPlugin fn(plugin);
    // The data deregistration's status is ignored; only the node's result is returned.
    fn.deregisterData(MTypeId(TestData::id));
    return fn.deregisterNode(MTypeId(TestNode::id));
}
