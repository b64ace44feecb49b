// A plug-in module for the loader tests: one node type and one data type, like a real plug-in.
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MPxData.h>
#include <maya/MPxNode.h>

// Declared first so that the definition has external C linkage without an initialised extern.
#ifdef TEST_API_VERSION_AS_POINTER
PLUGIN_EXPORT const char* MApiVersion;
// Under TEST_API_VERSION_AS_POINTER the version is exported as a pointer variable holding the
// string's address, not as the characters themselves.
const char* MApiVersion = TEST_API_VERSION;
#else
PLUGIN_EXPORT const char MApiVersion[];
const char MApiVersion[] = TEST_API_VERSION;
#endif

namespace {

// Plug-in data with no state, so copy has nothing to carry. Its id 0x7F202 must match the id
// passed to registerData, the cache attribute and postConstructor.
class ModuleData : public MPxData {
public:
    static void* creator() { return new ModuleData; }
    void copy(const MPxData&) override {}
    MTypeId typeId() const override { return MTypeId(0x7F202); }
    MString name() const override { return "ModuleData"; }
};

class ModuleNode : public MPxNode {
public:
    static MObject input, output, cache;
    static void* creator() { return new ModuleNode; }
    // Only input dirties output. Nothing affects cache, which is filled once in postConstructor.
    static MStatus initialize() {
        MFnNumericAttribute num;
        MFnTypedAttribute typed;
        input = num.create("input", "iin", MFnNumericData::kDouble, 0.5);
        output = num.create("output", "oout", MFnNumericData::kDouble, 0.0);
        cache = typed.create("cache", "ocac", MTypeId(0x7F202));
        addAttribute(input);
        addAttribute(output);
        addAttribute(cache);
        return attributeAffects(input, output);
    }
    // Each new node gets its own ModuleData in cache, so every node holds an instance of this
    // module's data type.
    void postConstructor() override {
        MDataBlock block = forceCache();
        MFnPluginData fn;
        block.outputValue(cache).set(fn.create(MTypeId(0x7F202)));
    }
    // Doubles input into output, so the default 0.5 gives 1.0. Any other plug returns
    // kUnknownParameter.
    MStatus compute(const MPlug& plug, MDataBlock& block) override {
        if (plug != output) return MS::kUnknownParameter;
        block.outputValue(output).set(block.inputValue(input).asDouble() * 2.0);
        block.setClean(plug);
        return MS::kSuccess;
    }
};
MObject ModuleNode::input, ModuleNode::output, ModuleNode::cache;

} // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Tests", "2.0", "Any");
    // The data type is registered before the node, whose cache attribute names the data's id. Both
    // return statuses are ignored, so initializePlugin reports success regardless.
    plugin.registerData("ModuleData", MTypeId(0x7F202), ModuleData::creator);
    plugin.registerNode("moduleNode", MTypeId(0x7F201), ModuleNode::creator,
                        ModuleNode::initialize);
    // Sources a MEL script named after the module while it loads. The command's result does not
    // change the returned status.
    MGlobal::executeCommand("source \"host_test_module.mel\"");
    return MS::kSuccess;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    // Deregistration runs in the reverse order of registration. The info message afterwards gives
    // tests a visible sign that uninitializePlugin ran.
    plugin.deregisterData(MTypeId(0x7F202));
    plugin.deregisterNode(MTypeId(0x7F201));
    MGlobal::displayInfo("module unloaded");
    return MS::kSuccess;
}
