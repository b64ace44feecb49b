#pragma once
// A small node type and data type registered from the tests as an in-process plug-in.
#include <maya/MDataBlock.h>
#include <maya/MPxData.h>
#include <maya/MPxNode.h>

// Attributes: "inA"/"ia" and "inB"/"ib" (int), "label"/"ilab" (string, affects nothing),
// "inTime"/"itim" (time), "sum"/"osum" = inA + inB, "frame"/"ofrm" = whole frames of inTime,
// "broken"/"obrk" (affected by inA; compute fails and leaves it dirty), "mesh"/"omsh" (a
// triangle mesh with inA as its x offset), "payload"/"opay" (test data, set in postConstructor).
class TestNode : public MPxNode {
public:
    static void* creator();
    static MStatus initialize();
    void postConstructor() override;
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    MDataBlock dataBlock() { return forceCache(); }

    static MObject inA, inB, label, inTime, sum, frame, broken, mesh, payload;
    static int computeCount;
    static const char* computeCommand; // run by compute of "frame" when set
    static constexpr unsigned id = 0x7F101;
};

class TestData : public MPxData {
public:
    TestData();
    ~TestData() override;
    static void* creator();
    void copy(const MPxData& source) override;
    MTypeId typeId() const override { return MTypeId(id); }
    MString name() const override { return "TestData"; }

    int value = 0;
    static int alive;
    static constexpr unsigned id = 0x7F102;
};

MStatus testPluginInitialize(MObject plugin);
MStatus testPluginUninitialize(MObject plugin);
