#pragma once
// The stand-in host's inner objects. Everything here stays inside OpenMaya (hidden visibility).
#include <fraskelhost/Host.h>
#include <maya/MFn.h>
#include <maya/MFnData.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MFloatPoint.h>
#include <maya/MObject.h>
#include <maya/MPxData.h>
#include <maya/MPxNode.h>
#include <maya/MString.h>
#include <maya/MTime.h>
#include <maya/MTypeId.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class MPxNode;

namespace fhost {

struct NodeType;
struct Plugin;

// Reference-counted base of everything an MObject can point at.
class Object {
public:
    explicit Object(MFn::Type kind) : kind_(kind) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    MFn::Type kind() const { return kind_; }
    void retain() { ++refs_; }
    void release() {
        if (--refs_ == 0) delete this;
    }

private:
    MFn::Type kind_;
    unsigned refs_ = 0;
};

// How an attribute's value is held in a data block.
enum class ValueKind { Numeric, Time, String, Data };

class Attribute : public Object {
public:
    explicit Attribute(MFn::Type kind) : Object(kind) {}
    MString name, shortName;
    ValueKind value = ValueKind::Numeric;
    MFnNumericData::Type numericType = MFnNumericData::kDouble;
    MFnData::Type dataType = MFnData::kInvalid;
    unsigned pluginTypeId = 0;
    MFnUnitAttribute::Type unitType = MFnUnitAttribute::kInvalid;
    bool readable = true, writable = true, connectable = true, storable = true;
    bool keyable = false, hidden = false;
    double defaultNumber = 0.0;
    MTime defaultTime;
    MObject defaultData;
    NodeType* owner = nullptr; // set once added to a node type
    int index = -1;
};

class Node;

struct Connection {
    Node* source;
    int sourceAttr;
    Node* destination;
    int destinationAttr;
};

struct Slot {
    double number = 0.0;
    MTime time;
    MString text;
    MObject data;
    bool dirty = false;
    unsigned visit = 0; // propagation pass that last reached this slot
    bool evaluating = false;
    unsigned pulled = 0; // the chain pull that last evaluated this slot
    // Connections: the one this plug takes its value from (source null when none) and those
    // that take their value from it.
    Connection in{nullptr, -1, nullptr, -1};
    std::vector<std::pair<Node*, int>> out;
};

class DataBlock {
public:
    class Node* node = nullptr;
    std::vector<Slot> slots;
};

enum class Builtin { None, Time, Mesh };

struct NodeType {
    MString name;
    MTypeId id;
    MCreatorFunction creator = nullptr;
    Builtin builtin = Builtin::None;
    Plugin* plugin = nullptr;
    std::vector<MObject> attributes;
    std::vector<std::vector<int>> affects;    // per attribute: the attributes it affects
    std::vector<char> affected;               // per attribute: whether anything affects it
    std::vector<std::vector<int>> affectedBy; // per attribute: the attributes that affect it

    Attribute* attribute(int index) const {
        return static_cast<Attribute*>(attributes[static_cast<size_t>(index)].hostObject());
    }
    int find(const MString& name) const;
};

class Node : public Object {
public:
    Node() : Object(MFn::kDependencyNode) { block.node = this; }
    ~Node() override;
    NodeType* type = nullptr; // null once deleted from the scene
    MString name;
    MPxNode* user = nullptr;
    DataBlock block;
    bool alive() const { return type != nullptr; }
    MObject handle() { return MObject(this); }
    MFn::Type apiKind() const;
    // Binds the plug-in object created by the type's creator to this node.
    void attach(MPxNode* node);
    // The plug-in object is the node type's; it is destroyed with the node.
    void destroyUser();
};

class PluginDataObject : public Object {
public:
    PluginDataObject(MPxData* data, unsigned typeId);
    ~PluginDataObject() override;
    MPxData* data;
    unsigned typeId;
};

struct UVSet {
    MString name;
    std::vector<float> u, v;
    std::vector<int> counts, ids; // per-face UV counts and the UV index of each face corner
};

class MeshDataObject : public Object {
public:
    MeshDataObject();
    std::vector<MFloatPoint> points;
    std::vector<int> counts, connects;
    std::vector<UVSet> uvSets;
    UVSet* uvSet(const MString* name);
};

class PluginObject : public Object {
public:
    PluginObject() : Object(MFn::kPlugin) {}
    Plugin* plugin = nullptr; // null once unloaded
};

typedef MStatus (*EntryPoint)(MObject);

struct Plugin {
    MString name, path, vendor, version;
    void* handle = nullptr; // null for plug-ins linked into the process
    EntryPoint initialize = nullptr, uninitialize = nullptr;
    MObject object; // the PluginObject handed to the entry points
};

struct DataType {
    MString name;
    MTypeId id;
    MCreatorFunction creator = nullptr;
    Plugin* plugin = nullptr;
};

// Application state. Allocated once and never freed: plug-in modules may still release objects
// while the process exits, after ordinary statics are gone.
struct App {
    App();
    std::vector<std::unique_ptr<NodeType>> nodeTypes;
    std::vector<DataType> dataTypes;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::vector<MObject> nodes; // scene nodes in creation order; nodes[0] is time1
    std::unordered_map<std::string, Node*> nodesByName;
    // Per base name of unnamed nodes: no free number below this one.
    std::unordered_map<std::string, int> nextNameNumber;
    NodeType* initializing = nullptr; // node type whose initialize function is running
    Plugin* loading = nullptr;        // plug-in whose initializePlugin is running
    unsigned visitPass = 0;
    int computing = 0;       // plug-in computes on the stack; nodes must not be deleted under them
    int evaluating = 0;      // nested plug evaluations on the stack
    unsigned chainPull = 0;  // the chain pull running, if any
    unsigned chainPulls = 0; // chain pulls so far
    int apiVersion = 850;
    MStringArray scriptPath;
    MStringArray pluginPath;
    StatementHook statementHook = nullptr;
    void* statementHookUser = nullptr;
    MessageSink sink = nullptr;
    void* sinkUser = nullptr;
    unsigned liveData = 0;
    std::unordered_map<MPxData*, PluginDataObject*> dataIndex; // each live data object's wrapper
};
App& app();

// Messages.
void message(MessageKind kind, const std::string& text);
void error(const char* who, const std::string& text);
void warning(const char* who, const std::string& text);
std::string str(const MString& s);
// Empty for a regular file or a name that does not exist (opening it then fails and says why);
// otherwise what it is instead ("a folder", "a FIFO", "a device", ...).
std::string notRegularFile(const std::string& path);
// Whether anything exists under the name, found without opening it (a FIFO would block).
bool pathExists(const std::string& path);

// Registry.
// Calls a plug-in's creator; one that throws made nothing.
inline void* callCreator(MCreatorFunction creator) {
    try {
        return creator();
    } catch (...) {
        return nullptr;
    }
}
NodeType* findNodeType(const MString& name);
NodeType* findNodeType(MTypeId id);
DataType* findDataType(MTypeId id);
MStatus registerNodeType(const char* who, const MString& name, MTypeId id, MCreatorFunction creator,
                         MInitializeFunction init, Builtin builtin, Plugin* plugin);
MStatus removeNodeType(NodeType* type);
void registerBuiltins();

// Dependency graph.
Node* nodeOf(const MObject& object);
Attribute* attributeOf(const MObject& object);
// The index of the attribute in the node's type, or -1.
int slotOf(const Node* node, const MObject& attribute);
MStatus evaluate(Node* node, int attr);
void dirtyFrom(Node* node, int attr, bool includeSelf);
const Connection* incoming(const Node* node, int attr);
void deleteNodeNow(Node* node);
void initBlock(Node* node);
MObject createNodeImpl(const char* who, const MString& typeName, const MString& name,
                       MStatus* status);
MStatus connectImpl(const char* who, const MPlug& source, const MPlug& destination);
MPlug findPlugImpl(const char* who, const MString& nodeDotAttribute, MStatus* status);
void setTime(const MTime& time);
std::string plugName(const Node* node, int attr);

// Values.
double normalise(MFnNumericData::Type type, double value);
MStatus storeData(Slot& slot, const Attribute& attr, const MObject& data);
MObject wrapPluginData(MPxData* data);
std::string describeValue(const Node* node, int attr);

// Plug-ins.
MStatus loadPluginImpl(const char* who, const MString& path, MString* name);
MStatus unloadPluginImpl(const char* who, const MString& nameOrPath);

// Commands.
MStatus runCommand(const MString& text, std::string& result);

} // namespace fhost
