// The scene: node types, nodes and their names, connections, the time node, and the scene
// functions of the host application.
#include "Internal.h"

#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace fhost {

namespace {

// Type ids of the two built-in types that registerBuiltins registers; registerNodeType refuses any
// later type that reuses either id.
const unsigned kTimeTypeId = 0x0FFF0001u;
const unsigned kMeshTypeId = 0x0FFF0002u;

// Initialize function of the time type: one time attribute, outTime, that defaults to 0 and is not
// stored. setTime and currentTime work on slot 0 of the time node, which they expect to be this
// attribute.
MStatus initTimeType() {
    MFnUnitAttribute unit;
    MObject outTime = unit.create("outTime", "o", MFnUnitAttribute::kTime, 0.0);
    unit.setStorable(false);
    return MPxNode::addAttribute(outTime);
}

// The function set acts on the attribute it created last, so setHidden applies to inMesh and the
// two later setters apply to outMesh. attributeAffects makes a change to inMesh dirty outMesh.
MStatus initMeshType() {
    MFnTypedAttribute typed;
    MObject inMesh = typed.create("inMesh", "i", MFnData::kMesh);
    typed.setHidden(true);
    MObject outMesh = typed.create("outMesh", "o", MFnData::kMesh);
    typed.setWritable(false);
    typed.setStorable(false);
    MPxNode::addAttribute(inMesh);
    MPxNode::addAttribute(outMesh);
    return MPxNode::attributeAffects(inMesh, outMesh);
}

// Accepts a non-empty name that does not start with a digit and holds only ASCII letters, digits
// and '_'. For example, "pCube1" passes, while "1cube" and "a.b" fail. Because '.' is never
// allowed, findPlugImpl can split "node.attr" at the first dot.
bool validNodeName(const MString& name) {
    const char* s = name.asChar();
    if (!*s || (*s >= '0' && *s <= '9')) return false;
    for (; *s; ++s) {
        char c = *s;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    }
    return true;
}

// Looks the name up in nodesByName; nullptr when no node has it.
Node* findNodeByName(const MString& name) {
    const auto& byName = app().nodesByName;
    auto found = byName.find(str(name));
    return found == byName.end() ? nullptr : found->second;
}

// The first free name of the form typeName1, typeName2, ...; the search starts where the last
// one for this base name ended, so naming n nodes costs O(n), not O(n^2) lookups.
MString unusedNodeName(const MString& typeName) {
    // The reference creates the map entry with 0 on the first use of a base name, and the next
    // line raises it to 1. The counter is not advanced past the name it returns, so the next call
    // tests that name again, finds it taken and moves on. Example: with transform1..3 existing,
    // the counter runs from 1 to 4 and transform4 is returned.
    int& next = app().nextNameNumber[str(typeName)];
    if (next < 1) next = 1;
    for (;; ++next) {
        MString candidate = typeName;
        candidate += next;
        if (!findNodeByName(candidate)) return candidate;
    }
}

// A deleted node's name may end in a number below where the search for its base name starts:
// that number is free again.
void releaseNodeName(const std::string& name) {
    // digits ends at the start of the trailing run of digits, so for "t21" it is 1 and the loop
    // tries t|21, then t2|1.
    auto& next = app().nextNameNumber;
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    // Every split into a base and a number without a leading zero, e.g. t21 as t2|1 and t|21.
    for (size_t at = digits; at < name.size(); ++at) {
        // A split with a leading zero can never be produced by unusedNodeName. More than nine
        // digits could overflow int.
        if (name[at] == '0' || name.size() - at > 9) continue;
        auto found = next.find(name.substr(0, at));
        // Only a base that automatic naming has already used has a counter to lower. Example: if
        // the counter for "t" stands at 5, deleting t2 lowers it to 2, so the next automatic name
        // tests t2 first.
        if (found == next.end()) continue;
        int number = 0;
        for (size_t k = at; k < name.size(); ++k)
            number = number * 10 + (name[k] - '0');
        if (number < found->second) found->second = number;
    }
}

// Linear scan for the first node of the built-in time type; nullptr when there is none, such as
// before the first newScene.
Node* timeNode() {
    App& a = app();
    for (const MObject& o : a.nodes) {
        Node* n = static_cast<Node*>(o.hostObject());
        if (n->type->builtin == Builtin::Time) return n;
    }
    return nullptr;
}

// Removes the connection from both ends.
void unlink(Connection& c) {
    // c must be a destination slot's connected incoming link whose pair is in the source slot's
    // out list; connectImpl adds to both ends together. The fields of c are read before c is reset
    // to the empty connection.
    std::vector<std::pair<Node*, int>>& out =
        c.source->block.slots[static_cast<size_t>(c.sourceAttr)].out;
    out.erase(std::find(out.begin(), out.end(), std::make_pair(c.destination, c.destinationAttr)));
    c = Connection{nullptr, -1, nullptr, -1};
}

// Numeric and Time attributes connect to each other in either direction, but not to anything else.
// Other kinds must match exactly, and Data also needs the same data type and plug-in type id.
// Example: Time to Numeric passes, Numeric to Data fails.
bool compatible(const Attribute& a, const Attribute& b) {
    bool numberish = [](const Attribute& x) {
        return x.value == ValueKind::Numeric || x.value == ValueKind::Time;
    }(a);
    bool numberishB = b.value == ValueKind::Numeric || b.value == ValueKind::Time;
    if (numberish || numberishB) return numberish && numberishB;
    if (a.value != b.value) return false;
    if (a.value == ValueKind::Data)
        return a.dataType == b.dataType && a.pluginTypeId == b.pluginTypeId;
    return true;
}

} // namespace

// Links the host node and the plug-in object both ways; a null object, as for built-in types,
// leaves the node without one.
void Node::attach(MPxNode* node) {
    user = node;
    if (user) user->node_ = this;
}

// Both links are cleared before the delete, so code run by the destructor finds the object
// detached. An exception from the destructor is reported and goes no further.
void Node::destroyUser() {
    MPxNode* doomed = user;
    user = nullptr;
    if (!doomed) return;
    doomed->node_ = nullptr;
    try {
        delete doomed;
    } catch (...) {
        error("", "A plug-in node destructor failed");
    }
}

// Linear search by type name; nullptr when absent.
NodeType* findNodeType(const MString& name) {
    for (auto& t : app().nodeTypes)
        if (t->name == name) return t.get();
    return nullptr;
}

// Linear search by type id; nullptr when absent.
NodeType* findNodeType(MTypeId id) {
    for (auto& t : app().nodeTypes)
        if (t->id == id) return t.get();
    return nullptr;
}

// Checks run in order: the name, then the functions (a built-in may lack a creator, but every type
// needs an initializer), then duplicates by name or id. The type is added to nodeTypes before init
// runs, and a.initializing points at it while init runs.
MStatus registerNodeType(const char* who, const MString& name, MTypeId id, MCreatorFunction creator,
                         MInitializeFunction init, Builtin builtin, Plugin* plugin) {
    App& a = app();
    if (!validNodeName(name)) {
        error(who, "Invalid node type name: \"" + str(name) + "\"");
        return MStatus::kInvalidParameter;
    }
    if ((!creator && builtin == Builtin::None) || !init) {
        error(who, "Node type " + str(name) + " needs a creator and an initialize function");
        return MStatus::kInvalidParameter;
    }
    if (findNodeType(name) || findNodeType(id)) {
        error(who, "A node type named " + str(name) + " or with id " + std::to_string(id.id()) +
                       " is already registered");
        return MStatus::kFailure;
    }
    auto type = std::make_unique<NodeType>();
    type->name = name;
    type->id = id;
    type->creator = creator;
    type->builtin = builtin;
    type->plugin = plugin;
    NodeType* t = type.get();
    a.nodeTypes.push_back(std::move(type));
    // The earlier value is restored afterwards, so a registration nested inside an initializer
    // leaves the outer one in place.
    NodeType* previous = a.initializing;
    a.initializing = t;
    MStatus status;
    try {
        status = init();
    } catch (...) {
        status = MStatus::kFailure;
    }
    a.initializing = previous;
    if (!status) {
        error(who, "The initialize function of node type " + str(name) + " failed " +
                       str(status.errorString()));
        // A failed or throwing initializer leaves no trace: the half-built type is removed again.
        removeNodeType(t);
        return MStatus::kFailure;
    }
    return MStatus::kSuccess;
}

// Nodes are deleted before the type they point to is destroyed. Walking from the back keeps the
// smaller indices valid while deleteNodeNow erases entries.
MStatus removeNodeType(NodeType* type) {
    App& a = app();
    for (size_t i = a.nodes.size(); i-- > 0;) {
        Node* n = static_cast<Node*>(a.nodes[i].hostObject());
        if (n->type == type) deleteNodeNow(n);
    }
    // Each attribute is marked as belonging to no type before erasing the unique_ptr destroys the
    // NodeType.
    for (MObject& o : type->attributes) {
        Attribute* attr = static_cast<Attribute*>(o.hostObject());
        attr->owner = nullptr;
        attr->index = -1;
    }
    for (size_t i = 0; i < a.nodeTypes.size(); ++i) {
        if (a.nodeTypes[i].get() == type) {
            a.nodeTypes.erase(a.nodeTypes.begin() + static_cast<long>(i));
            break;
        }
    }
    return MStatus::kSuccess;
}

// Built-in types have no creator and no plug-in; the returned statuses are not checked.
void registerBuiltins() {
    registerNodeType("", "time", MTypeId(kTimeTypeId), nullptr, initTimeType, Builtin::Time,
                     nullptr);
    registerNodeType("", "mesh", MTypeId(kMeshTypeId), nullptr, initMeshType, Builtin::Mesh,
                     nullptr);
}

void deleteNodeNow(Node* node) {
    App& a = app();
    MObject keep = node->handle();
    // Each incoming link is unlinked. Each outgoing entry names a destination slot, and unlinking
    // that slot's incoming link erases the entry from slot.out, so the inner loop empties the
    // list.
    for (size_t i = 0; i < node->block.slots.size(); ++i) {
        Slot& slot = node->block.slots[i];
        if (slot.in.source) unlink(slot.in);
        while (!slot.out.empty()) {
            Slot& to =
                slot.out.back().first->block.slots[static_cast<size_t>(slot.out.back().second)];
            unlink(to.in);
        }
    }
    auto named = a.nodesByName.find(str(node->name));
    // The name is erased and released only while the map still points at this node.
    if (named != a.nodesByName.end() && named->second == node) {
        a.nodesByName.erase(named);
        releaseNodeName(str(node->name));
    }
    // The plug-in object is destroyed only after every connection is gone; then the slots are
    // cleared and the type pointer reset.
    node->destroyUser();
    node->block.slots.clear();
    node->type = nullptr;
    // From the back: a new scene deletes the newest node first.
    for (size_t i = a.nodes.size(); i-- > 0;) {
        if (a.nodes[i].hostObject() == node) {
            a.nodes.erase(a.nodes.begin() + static_cast<long>(i));
            break;
        }
    }
}

// An empty name picks an automatic one from the type name. The automatic name is still checked,
// because a type name that ends in a digit yields names like type21.
MObject createNodeImpl(const char* who, const MString& typeName, const MString& name,
                       MStatus* status) {
    App& a = app();
    NodeType* type = findNodeType(typeName);
    if (!type) {
        error(who, "Unknown node type: " + str(typeName));
        if (status) *status = MStatus::kNotFound;
        return MObject();
    }
    const MString nodeName = name.length() == 0 ? unusedNodeName(typeName) : name;
    if (!validNodeName(nodeName)) {
        error(who, "Invalid node name: \"" + str(nodeName) + "\"");
        if (status) *status = MStatus::kInvalidParameter;
        return MObject();
    }
    if (findNodeByName(nodeName)) {
        error(who, "A node named " + str(nodeName) + " already exists");
        if (status) *status = MStatus::kInvalidParameter;
        return MObject();
    }
    Node* node = new Node;
    MObject handle(node);
    node->type = type;
    node->name = nodeName;
    initBlock(node);
    // Only non-built-in types call a creator. When it returns null, the node's type pointer is
    // cleared and it is never added to nodes or nodesByName.
    if (type->builtin == Builtin::None) {
        void* made = callCreator(type->creator);
        if (!made) {
            node->type = nullptr;
            error(who, "The creator of node type " + str(typeName) + " made no node");
            if (status) *status = MStatus::kFailure;
            return MObject();
        }
        node->attach(static_cast<MPxNode*>(made));
    }
    a.nodes.push_back(handle);
    a.nodesByName[str(nodeName)] = node;
    // postConstructor runs after the node is listed and named, so it can find itself by name. If
    // it throws, the error is reported, but the node stays and the call still succeeds.
    if (node->user) {
        try {
            node->user->postConstructor();
        } catch (...) {
            error(who, "postConstructor of " + str(nodeName) + " failed with an exception");
        }
    }
    if (status) *status = MStatus::kSuccess;
    return handle;
}

// Splits at the first dot; dot > 0 rules out an empty node name. The substring bounds are
// inclusive. Example: for "pCube1.tx", dot = 6, the node is "pCube1" (0..5) and the attribute is
// "tx" (7..8).
MPlug findPlugImpl(const char* who, const MString& nodeDotAttribute, MStatus* status) {
    int dot = nodeDotAttribute.index('.');
    Node* node = nullptr;
    int attr = -1;
    if (dot > 0) {
        node = findNodeByName(nodeDotAttribute.substring(0, dot - 1));
        if (node)
            attr = node->type->find(nodeDotAttribute.substring(
                dot + 1, static_cast<int>(nodeDotAttribute.length()) - 1));
    }
    if (!node || attr < 0) {
        // With a null who, as from findPlug, a failed lookup reports no error and only sets the
        // status.
        if (who) error(who, "No object matches name: " + str(nodeDotAttribute));
        if (status) *status = MStatus::kNotFound;
        return MPlug();
    }
    if (status) *status = MStatus::kSuccess;
    return MPlug(node->handle(), node->type->attributes[static_cast<size_t>(attr)]);
}

MStatus connectImpl(const char* who, const MPlug& source, const MPlug& destination) {
    Node* src = nodeOf(source.node());
    Node* dst = nodeOf(destination.node());
    int sa = slotOf(src, source.attribute());
    int da = slotOf(dst, destination.attribute());
    if (sa < 0 || da < 0) {
        error(who, "Invalid plug");
        return MStatus::kInvalidParameter;
    }
    const Attribute& from = *src->type->attribute(sa);
    const Attribute& to = *dst->type->attribute(da);
    // The joined names are used only in the type-mismatch message.
    std::string names = plugName(src, sa) + " and " + plugName(dst, da);
    if (src == dst && sa == da) {
        error(who, "Cannot connect " + plugName(src, sa) + " to itself");
        return MStatus::kInvalidParameter;
    }
    if (!from.connectable || !from.readable) {
        error(who, "The source attribute " + plugName(src, sa) + " cannot be connected");
        return MStatus::kInvalidParameter;
    }
    if (!to.connectable || !to.writable) {
        error(who, "The destination attribute " + plugName(dst, da) + " cannot be connected");
        return MStatus::kInvalidParameter;
    }
    if (!compatible(from, to)) {
        error(who, "The types of " + names + " do not match");
        return MStatus::kInvalidParameter;
    }
    // A destination takes at most one incoming connection. Connecting the same pair again succeeds
    // without adding a second out entry.
    if (const Connection* c = incoming(dst, da)) {
        if (c->source == src && c->sourceAttr == sa) return MStatus::kSuccess;
        error(who, plugName(dst, da) + " is already connected from " +
                       plugName(c->source, c->sourceAttr));
        return MStatus::kInvalidParameter;
    }
    // Both ends are recorded, and the destination is then marked dirty.
    dst->block.slots[static_cast<size_t>(da)].in = Connection{src, sa, dst, da};
    src->block.slots[static_cast<size_t>(sa)].out.emplace_back(dst, da);
    dirtyFrom(dst, da, true);
    return MStatus::kSuccess;
}

// The time node's slot is written and marked clean before the dirty flag spreads downstream.
// Without a time node nothing happens.
void setTime(const MTime& time) {
    Node* n = timeNode();
    if (!n) return;
    n->block.slots[0].time = time;
    n->block.slots[0].dirty = false;
    dirtyFrom(n, 0, false);
}

// The host application's scene functions.

void newScene() {
    // Nodes are deleted newest first, including the time node, which deleteNode refuses to delete.
    // Clearing the counters makes automatic names restart at 1. The new time1 starts at time 1 in
    // the UI unit.
    App& a = app();
    if (a.computing) {
        error("newScene", "A new scene cannot be started while a node computes");
        return;
    }
    while (!a.nodes.empty())
        deleteNodeNow(static_cast<Node*>(a.nodes.back().hostObject()));
    a.nextNameNumber.clear();
    createNodeImpl("newScene", "time", "time1", nullptr);
    setTime(MTime(1.0, MTime::uiUnit()));
}

MObject createNode(const MString& typeName, const MString& name, MStatus* ReturnStatus) {
    return createNodeImpl("createNode", typeName, name, ReturnStatus);
}

// Checks run in order: unknown object, time node, then a compute in progress.
MStatus deleteNode(const MObject& object) {
    Node* node = nodeOf(object);
    if (!node) {
        error("delete", "No such node");
        return MStatus::kInvalidParameter;
    }
    if (node->type->builtin == Builtin::Time) {
        error("delete", "The time node " + str(node->name) + " cannot be deleted");
        return MStatus::kInvalidParameter;
    }
    if (app().computing) {
        error("delete", "Nodes cannot be deleted while a node computes");
        return MStatus::kFailure;
    }
    deleteNodeNow(node);
    return MStatus::kSuccess;
}

MObject findNode(const MString& name) {
    Node* n = findNodeByName(name);
    return n ? n->handle() : MObject();
}

MPlug findPlug(const MString& nodeDotAttribute, MStatus* ReturnStatus) {
    return findPlugImpl(nullptr, nodeDotAttribute, ReturnStatus);
}

MStatus connect(const MPlug& source, const MPlug& destination) {
    return connectImpl("connectAttr", source, destination);
}

// Succeeds only when the destination's incoming link comes from exactly this source plug. Any
// other case, invalid plugs included, gives kNotFound and an error.
MStatus disconnect(const MPlug& source, const MPlug& destination) {
    Node* src = nodeOf(source.node());
    Node* dst = nodeOf(destination.node());
    int sa = slotOf(src, source.attribute());
    int da = slotOf(dst, destination.attribute());
    if (sa >= 0 && da >= 0) {
        Connection& c = dst->block.slots[static_cast<size_t>(da)].in;
        if (c.source == src && c.sourceAttr == sa) {
            unlink(c);
            return MStatus::kSuccess;
        }
    }
    error("disconnectAttr", "The plugs are not connected");
    return MStatus::kNotFound;
}

// Reports success even when there is no time node and nothing changes.
MStatus setCurrentTime(const MTime& time) {
    setTime(time);
    return MStatus::kSuccess;
}

MTime currentTime() {
    Node* n = timeNode();
    // Returns a default MTime when there is no time node.
    return n ? n->block.slots[0].time : MTime();
}

bool isNodeTypeRegistered(const MString& typeName) {
    return findNodeType(typeName) != nullptr;
}

} // namespace fhost
