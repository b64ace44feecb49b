// The dependency graph: node types, nodes, data blocks, plugs, dirty propagation and pull
// evaluation.
#include "Internal.h"

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace fhost {

namespace {

// Type ids of the two built-in node types registered by registerBuiltins; registerNodeType refuses
// any later type whose name or id matches one already registered, so plug-in types cannot reuse
// these.
const unsigned kTimeTypeId = 0x0FFF0001u;
const unsigned kMeshTypeId = 0x0FFF0002u;

// Initialize function of the built-in time type: it declares a single time attribute. setTime and
// currentTime reach a time node's value as slot 0, which relies on this being the only attribute
// added here.
MStatus initTimeType() {
    MFnUnitAttribute unit;
    MObject outTime = unit.create("outTime", "o", MFnUnitAttribute::kTime, 0.0);
    unit.setStorable(false);
    return MPxNode::addAttribute(outTime);
}

// Initialize function of the built-in mesh type. runCompute reads attributes[0] as the input and
// writes attributes[1] as the output, so inMesh must be added before outMesh; the status of
// attributeAffects is the one returned.
MStatus initMeshType() {
    MFnTypedAttribute typed;
    MObject inMesh = typed.create("inMesh", "i", MFnData::kMesh);
    // Each setter acts on the attribute the function set created last, so setHidden applies to
    // inMesh while setWritable and setStorable below apply only to outMesh.
    typed.setHidden(true);
    MObject outMesh = typed.create("outMesh", "o", MFnData::kMesh);
    typed.setWritable(false);
    typed.setStorable(false);
    MPxNode::addAttribute(inMesh);
    MPxNode::addAttribute(outMesh);
    return MPxNode::attributeAffects(inMesh, outMesh);
}

// Accepts only non-empty names made of ASCII letters, digits and underscores that do not start
// with a digit: "pCube_1" passes, "1cube" and "my.node" fail. Ruling out '.' matters because
// findPlugImpl splits "node.attr" at the first dot.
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

// Linear search over every node for an exact name match; returns null when none matches.
// createNodeImpl refuses duplicate names, so at most one node can match.
Node* findNodeByName(const MString& name) {
    for (const MObject& o : app().nodes) {
        Node* n = static_cast<Node*>(o.hostObject());
        if (n->name == name) return n;
    }
    return nullptr;
}

// Returns the first node of the built-in time type, or null. newScene creates "time1" and
// deleteNode refuses to delete time nodes, so after newScene one is normally present.
Node* timeNode() {
    App& a = app();
    for (const MObject& o : a.nodes) {
        Node* n = static_cast<Node*>(o.hostObject());
        if (n->type->builtin == Builtin::Time) return n;
    }
    return nullptr;
}

// Copies a value along a connection, converting between numbers and times.
void copyValue(const Slot& from, const Attribute& fromAttr, Slot& to, const Attribute& toAttr) {
    if (toAttr.value == ValueKind::Numeric) {
        double v = fromAttr.value == ValueKind::Time ? from.time.as(MTime::uiUnit()) : from.number;
        to.number = normalise(toAttr.numericType, v);
    } else if (toAttr.value == ValueKind::Time) {
        to.time =
            fromAttr.value == ValueKind::Time ? from.time : MTime(from.number, MTime::uiUnit());
    } else if (toAttr.value == ValueKind::String) {
        to.text = from.text;
    } else {
        to.data = from.data;
    }
}

// Numbers and times may be connected to each other in any combination, but never to strings or
// data. Every other pair must have the same kind, and data attributes must also agree on data type
// and plug-in type id.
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

// Runs the compute that produces one output slot. A handle to the node is held for the whole call,
// and the node's alive() state is checked after every step that can reach user code.
MStatus runCompute(Node* node, int attr) {
    MObject keep = node->handle();
    NodeType* type = node->type;
    // The built-in mesh node has no user object: it pulls inMesh, which may evaluate upstream,
    // then copies that data into outMesh and marks it clean, whichever of its slots was asked for.
    if (type->builtin == Builtin::Mesh) {
        MDataBlock block(&node->block);
        MDataHandle in = block.inputValue(type->attributes[0]);
        // inputValue can run upstream computes that delete this node; stop before touching its
        // block.
        if (!node->alive()) return MStatus::kFailure;
        MDataHandle out = block.outputValue(type->attributes[1]);
        out.set(in.data());
        out.setClean();
        return MStatus::kSuccess;
    }
    // With no user object, either never attached or cleared by destroyUser or by the MPxNode
    // destructor, there is nothing to run, so the slot keeps its current value and is marked
    // clean, which stops evaluate from retrying it.
    if (!node->user) {
        node->block.slots[static_cast<size_t>(attr)].dirty = false;
        return MStatus::kSuccess;
    }
    MPlug plug(keep, type->attributes[static_cast<size_t>(attr)]);
    MDataBlock block(&node->block);
    MStatus status;
    // computing is a counter because computes nest through inputValue; while it is non-zero,
    // newScene and deleteNode refuse to run. It is decremented after the try block, so a throwing
    // compute still restores it.
    ++app().computing;
    try {
        // The compute decides whether the slot ends up clean; if it leaves the slot dirty,
        // evaluate returns with it still dirty and the next read calls compute again.
        status = node->user->compute(plug, block);
    } catch (...) {
        error("", "compute of " + plugName(node, attr) + " failed with an exception");
        status = MStatus::kFailure;
    }
    --app().computing;
    return status;
}

} // namespace

// Links the Node and its plug-in object both ways: user is used to call compute and
// postConstructor, and node_ lets the MPxNode find its handle, type id and data block.
void Node::attach(MPxNode* node) {
    user = node;
    if (user) user->node_ = this;
}

// Both links are cleared before the delete, so the MPxNode destructor sees node_ as null and
// leaves the Node alone, and anything reached from that destructor sees no user object. An
// exception from the destructor is reported and then swallowed.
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

// Linear lookup by type name; null when not registered.
NodeType* findNodeType(const MString& name) {
    for (auto& t : app().nodeTypes)
        if (t->name == name) return t.get();
    return nullptr;
}

// Linear lookup by type id; null when not registered.
NodeType* findNodeType(MTypeId id) {
    for (auto& t : app().nodeTypes)
        if (t->id == id) return t.get();
    return nullptr;
}

// Checks run in this order: name syntax, then the functions (built-in types need no creator, but
// every type needs init), then uniqueness of both name and id. The type is added to nodeTypes
// before init runs, and a.initializing names it while init runs.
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
    // The previous value is saved and restored, so a registration started from inside another
    // type's init does not leave the outer type's pointer lost.
    NodeType* previous = a.initializing;
    a.initializing = t;
    MStatus status;
    try {
        status = init();
    } catch (...) {
        // An exception thrown by init counts as a failed initialization.
        status = MStatus::kFailure;
    }
    a.initializing = previous;
    if (!status) {
        error(who, "The initialize function of node type " + str(name) + " failed " +
                       str(status.errorString()));
        // A failed init takes the half-built type back out of nodeTypes, so a failed registration
        // leaves no type behind.
        removeNodeType(t);
        return MStatus::kFailure;
    }
    return MStatus::kSuccess;
}

// Deletes every node of the type first, walking a.nodes backwards because deleteNodeNow erases
// entries from it. The type's attributes are then detached, with no owner and index -1, so slotOf
// rejects any plug still built from them. Erasing the unique_ptr finally destroys the NodeType.
MStatus removeNodeType(NodeType* type) {
    App& a = app();
    for (size_t i = a.nodes.size(); i-- > 0;) {
        Node* n = static_cast<Node*>(a.nodes[i].hostObject());
        if (n->type == type) deleteNodeNow(n);
    }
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

// Registers the two built-in types; their statuses are not checked. newScene relies on "time"
// being registered.
void registerBuiltins() {
    registerNodeType("", "time", MTypeId(kTimeTypeId), nullptr, initTimeType, Builtin::Time,
                     nullptr);
    registerNodeType("", "mesh", MTypeId(kMeshTypeId), nullptr, initMeshType, Builtin::Mesh,
                     nullptr);
}

// Returns null for objects that are not dependency nodes and for nodes that are no longer alive;
// most entry points use it to turn an MObject into a live Node.
Node* nodeOf(const MObject& object) {
    Object* o = object.hostObject();
    if (!o || o->kind() != MFn::kDependencyNode) return nullptr;
    Node* n = static_cast<Node*>(o);
    return n->alive() ? n : nullptr;
}

// Returns -1 unless the attribute belongs to this node's own type. An attribute object of a
// different type, or one detached by removeNodeType, is rejected even if a same-named attribute
// exists here.
int slotOf(const Node* node, const MObject& attribute) {
    Attribute* a = attributeOf(attribute);
    if (!node || !a || a->owner != node->type || a->index < 0) return -1;
    return a->index;
}

// Builds "node.attribute" from the attribute's long name, e.g. "time1.outTime"; attr must be a
// valid index for the node's type.
std::string plugName(const Node* node, int attr) {
    return str(node->name) + "." + str(node->type->attribute(attr)->name);
}

// Linear scan for the connection feeding a slot. connectImpl refuses a second source for a
// destination, so there is at most one.
const Connection* incoming(const Node* node, int attr) {
    for (const Connection& c : app().connections)
        if (c.destination == node && c.destinationAttr == attr) return &c;
    return nullptr;
}

// Marks everything downstream of a slot dirty with an iterative depth-first walk over both the
// in-node affects lists and outgoing connections. Visited slots carry the pass number rather than
// a flag, so no reset is needed between calls, and each slot is queued at most once per pass,
// which ends cycles. includeSelf is false when the start slot has just received a fresh value.
void dirtyFrom(Node* node, int attr, bool includeSelf) {
    App& a = app();
    // Once the counter wraps to 0, old stamps could equal new pass numbers, so every stamp is
    // cleared and numbering restarts at 1; 0 then stays the value meaning "never visited".
    if (++a.visitPass == 0) { // counter wrapped: forget every earlier pass
        for (const MObject& o : a.nodes)
            for (Slot& s : static_cast<Node*>(o.hostObject())->block.slots)
                s.visit = 0;
        a.visitPass = 1;
    }
    const unsigned pass = a.visitPass;
    std::vector<std::pair<Node*, int>> work;
    Slot& first = node->block.slots[static_cast<size_t>(attr)];
    // The start slot is stamped even when it is not dirtied, so a cycle leading back to it does
    // not dirty it again.
    first.visit = pass;
    if (includeSelf) first.dirty = true;
    work.emplace_back(node, attr);
    while (!work.empty()) {
        Node* n = work.back().first;
        int i = work.back().second;
        work.pop_back();
        for (int j : n->type->affects[static_cast<size_t>(i)]) {
            Slot& s = n->block.slots[static_cast<size_t>(j)];
            if (s.visit == pass) continue;
            s.visit = pass;
            s.dirty = true;
            work.emplace_back(n, j);
        }
        // Connections are scanned in full for every slot taken from the work list, so a pass costs
        // about visited slots times connections.
        for (const Connection& c : a.connections) {
            if (c.source != n || c.sourceAttr != i) continue;
            Slot& s = c.destination->block.slots[static_cast<size_t>(c.destinationAttr)];
            if (s.visit == pass) continue;
            s.visit = pass;
            s.dirty = true;
            work.emplace_back(c.destination, c.destinationAttr);
        }
    }
}

// Pull evaluation of one slot. Clean slots return at once. A connected destination first evaluates
// its source and then copies the value in; a slot that some attribute affects runs the node's
// compute; any other slot is a plain input whose stored value just becomes clean.
MStatus evaluate(Node* node, int attr) {
    if (!node || !node->alive()) return MStatus::kFailure;
    const size_t i = static_cast<size_t>(attr);
    if (!node->block.slots[i].dirty) return MStatus::kSuccess;
    // Reading a plug while it is being evaluated (a cycle, or compute reading its own output)
    // yields the value as it stands.
    if (node->block.slots[i].evaluating) return MStatus::kSuccess;
    MObject keep = node->handle();
    node->block.slots[i].evaluating = true;
    MStatus status;
    if (const Connection* c = incoming(node, attr)) {
        Node* source = c->source;
        int sourceAttr = c->sourceAttr;
        MObject keepSource = source->handle();
        // For a connected slot the upstream evaluation status is the one returned.
        status = evaluate(source, sourceAttr);
        // If this node was deleted meanwhile, its slots are gone, so nothing is copied in.
        if (!node->alive()) return MStatus::kFailure;
        if (source->alive()) {
            const Slot& from = source->block.slots[static_cast<size_t>(sourceAttr)];
            Slot& to = node->block.slots[i];
            copyValue(from, *source->type->attribute(sourceAttr), to, *node->type->attribute(attr));
            // An upstream plug its compute left dirty is tried again at the next read.
            to.dirty = from.dirty;
        } else {
            // The source vanished during its own evaluation; this slot keeps its current value and
            // is marked clean.
            node->block.slots[i].dirty = false;
        }
    } else if (node->type->affected[i]) {
        status = runCompute(node, attr);
        if (!node->alive()) return MStatus::kFailure;
    } else {
        node->block.slots[i].dirty = false;
    }
    node->block.slots[i].evaluating = false;
    return status;
}

// Gives the node one slot per attribute of its type, in attribute order, seeded with the
// attribute's default number, time and data.
void initBlock(Node* node) {
    NodeType* type = node->type;
    node->block.slots.assign(type->attributes.size(), Slot());
    for (size_t i = 0; i < type->attributes.size(); ++i) {
        const Attribute* a = type->attribute(static_cast<int>(i));
        Slot& s = node->block.slots[i];
        s.number = a->defaultNumber;
        s.time = a->defaultTime;
        s.data = a->defaultData;
        // Outputs have never been computed.
        s.dirty = type->affected[i] != 0;
    }
}

// Removes every connection in either direction first, so no connection refers to the node
// afterwards, then destroys the plug-in object, empties the block and clears the type before
// dropping the node from a.nodes. Former destinations are not dirtied and keep the value they last
// copied.
void deleteNodeNow(Node* node) {
    App& a = app();
    // A handle is held while the node's own entry in a.nodes is erased.
    MObject keep = node->handle();
    a.connections.erase(std::remove_if(a.connections.begin(), a.connections.end(),
                                       [node](const Connection& c) {
                                           return c.source == node || c.destination == node;
                                       }),
                        a.connections.end());
    node->destroyUser();
    node->block.slots.clear();
    node->type = nullptr;
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        if (a.nodes[i].hostObject() == node) {
            a.nodes.erase(a.nodes.begin() + static_cast<long>(i));
            break;
        }
    }
}

// Creates a node of a registered type. With an empty name, the first free "<type><n>" counting
// from 1 is used: "mesh1", then "mesh2" if "mesh1" exists. The name is then checked for syntax and
// uniqueness, the block is filled before the creator runs, and postConstructor runs only after the
// node is in a.nodes.
MObject createNodeImpl(const char* who, const MString& typeName, const MString& name,
                       MStatus* status) {
    App& a = app();
    NodeType* type = findNodeType(typeName);
    if (!type) {
        error(who, "Unknown node type: " + str(typeName));
        if (status) *status = MStatus::kNotFound;
        return MObject();
    }
    MString nodeName = name;
    if (nodeName.length() == 0) {
        for (int n = 1;; ++n) {
            MString candidate = typeName;
            // Appending the int adds its decimal digits, so the candidate becomes e.g. "time1".
            candidate += n;
            if (!findNodeByName(candidate)) {
                nodeName = candidate;
                break;
            }
        }
    }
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
    // Built-in types have no creator; only plug-in types get a user object.
    if (type->builtin == Builtin::None) {
        void* made = callCreator(type->creator);
        if (!made) {
            // On creator failure the node is never added to a.nodes, and its type is cleared.
            node->type = nullptr;
            error(who, "The creator of node type " + str(typeName) + " made no node");
            if (status) *status = MStatus::kFailure;
            return MObject();
        }
        node->attach(static_cast<MPxNode*>(made));
    }
    a.nodes.push_back(handle);
    if (node->user) {
        try {
            // An exception from postConstructor is reported, but the node stays in the scene.
            node->user->postConstructor();
        } catch (...) {
            error(who, "postConstructor of " + str(nodeName) + " failed with an exception");
        }
    }
    if (status) *status = MStatus::kSuccess;
    return handle;
}

// Splits at the first '.': for "pCube1.outMesh" dot is 6, giving the node name substring(0, 5) =
// "pCube1" and the attribute substring(7, 13) = "outMesh", since substring ends are inclusive. A
// missing dot (-1) or a leading dot (0) fails. A null who suppresses the error message, which is
// how findPlug stays silent.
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
        if (who) error(who, "No object matches name: " + str(nodeDotAttribute));
        if (status) *status = MStatus::kNotFound;
        return MPlug();
    }
    if (status) *status = MStatus::kSuccess;
    return MPlug(node->handle(), node->type->attributes[static_cast<size_t>(attr)]);
}

// Validates a new connection in this order: both plugs live and owned by their nodes, not a plug
// to itself, a readable and connectable source, a writable and connectable destination, compatible
// kinds, and no other source already feeding the destination. Repeating an existing connection
// succeeds without change.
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
    std::string names = plugName(src, sa) + " and " + plugName(dst, da);
    // Only the identical plug is refused; different attributes of one node may be connected.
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
    if (const Connection* c = incoming(dst, da)) {
        if (c->source == src && c->sourceAttr == sa) return MStatus::kSuccess;
        error(who, plugName(dst, da) + " is already connected from " +
                       plugName(c->source, c->sourceAttr));
        return MStatus::kInvalidParameter;
    }
    app().connections.push_back(Connection{src, sa, dst, da});
    // The destination itself is dirtied so its next read copies the new source value, and
    // everything downstream is dirtied with it.
    dirtyFrom(dst, da, true);
    return MStatus::kSuccess;
}

// Stores the new time straight into the time node's slot 0 and marks it clean, since it now holds
// a fresh value; then only what depends on it is dirtied. Without a time node nothing happens.
void setTime(const MTime& time) {
    Node* n = timeNode();
    if (!n) return;
    n->block.slots[0].time = time;
    n->block.slots[0].dirty = false;
    dirtyFrom(n, 0, false);
}

} // namespace fhost

using namespace fhost;

// Host application: the scene
namespace fhost {

// Refused while a compute runs, because it deletes every node. Nodes are deleted from the back, so
// erasing never shifts the ones still to go. The time node is deleted too, and a fresh "time1" is
// created and set to 1 in the UI time unit.
void newScene() {
    App& a = app();
    if (a.computing) {
        error("newScene", "A new scene cannot be started while a node computes");
        return;
    }
    while (!a.nodes.empty())
        deleteNodeNow(static_cast<Node*>(a.nodes.back().hostObject()));
    a.connections.clear();
    createNodeImpl("newScene", "time", "time1", nullptr);
    setTime(MTime(1.0, MTime::uiUnit()));
}

MObject createNode(const MString& typeName, const MString& name, MStatus* ReturnStatus) {
    return createNodeImpl("createNode", typeName, name, ReturnStatus);
}

// Refuses time nodes, so timeNode keeps finding one, and refuses to run while any compute is in
// progress.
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

// Removes only a connection matching both plugs exactly. The destination is not dirtied and keeps
// the value it last copied.
MStatus disconnect(const MPlug& source, const MPlug& destination) {
    App& a = app();
    Node* src = nodeOf(source.node());
    Node* dst = nodeOf(destination.node());
    int sa = slotOf(src, source.attribute());
    int da = slotOf(dst, destination.attribute());
    for (size_t i = 0; i < a.connections.size(); ++i) {
        const Connection& c = a.connections[i];
        if (c.source == src && c.sourceAttr == sa && c.destination == dst &&
            c.destinationAttr == da && sa >= 0 && da >= 0) {
            a.connections.erase(a.connections.begin() + static_cast<long>(i));
            return MStatus::kSuccess;
        }
    }
    error("disconnectAttr", "The plugs are not connected");
    return MStatus::kNotFound;
}

// Reports success even when there is no time node to set.
MStatus setCurrentTime(const MTime& time) {
    setTime(time);
    return MStatus::kSuccess;
}

// Falls back to a default MTime when no time node exists.
MTime currentTime() {
    Node* n = timeNode();
    return n ? n->block.slots[0].time : MTime();
}

bool isNodeTypeRegistered(const MString& typeName) {
    return findNodeType(typeName) != nullptr;
}

} // namespace fhost

// MPxNode
MPxNode::MPxNode() : node_(nullptr) {}
// Runs when the plug-in object is destroyed; it clears the Node's pointer to it. When destruction
// comes through destroyUser, node_ is already null.
MPxNode::~MPxNode() {
    if (node_) node_->user = nullptr;
}
void MPxNode::postConstructor() {}
// The base compute handles no plug; its status goes through runCompute back to evaluate, and the
// slot stays dirty.
MStatus MPxNode::compute(const MPlug&, MDataBlock&) {
    return MStatus::kUnknownParameter;
}
MObject MPxNode::thisMObject() const {
    return node_ ? node_->handle() : MObject();
}
MTypeId MPxNode::typeId() const {
    return node_ && node_->type ? node_->type->id : MTypeId();
}
MString MPxNode::typeName() const {
    return node_ && node_->type ? node_->type->name : MString();
}
// The context argument is ignored. A detached or dead node yields a block with no storage, whose
// lookups all fail through blockSlot.
MDataBlock MPxNode::forceCache(MDGContext&) {
    return MDataBlock(node_ && node_->alive() ? &node_->block : nullptr);
}

// MDataBlock
MDataBlock::MDataBlock() : block_(nullptr) {}
MDataBlock::MDataBlock(fhost::DataBlock* block) : block_(block) {}

namespace {
// Returns -1 for a null block or one whose node is gone; otherwise ownership of the attribute is
// checked by slotOf.
int blockSlot(fhost::DataBlock* block, const MObject& attribute) {
    if (!block || !block->node || !block->node->alive()) return -1;
    return slotOf(block->node, attribute);
}
// The plug must also point at this block's own node; a plug on another node of the same type is
// rejected.
int blockSlot(fhost::DataBlock* block, const MPlug& plug) {
    if (!block || plug.node().hostObject() != block->node) return -1;
    return blockSlot(block, plug.attribute());
}
// inputValue evaluates the slot first (pull); outputValue does not, because the compute is about
// to write it. Evaluation can delete the node, so its alive() state is checked before a handle is
// made.
MDataHandle handleFor(fhost::DataBlock* block, int slot, bool evaluateFirst, MStatus* status) {
    if (slot < 0) {
        if (status) *status = MStatus::kInvalidParameter;
        return MDataHandle();
    }
    if (evaluateFirst) evaluate(block->node, slot);
    if (!block->node->alive()) {
        if (status) *status = MStatus::kFailure;
        return MDataHandle();
    }
    if (status) *status = MStatus::kSuccess;
    return MDataHandle(block, slot);
}
} // namespace

MDataHandle MDataBlock::inputValue(const MObject& attribute, MStatus* ReturnStatus) {
    return handleFor(block_, blockSlot(block_, attribute), true, ReturnStatus);
}
MDataHandle MDataBlock::inputValue(const MPlug& plug, MStatus* ReturnStatus) {
    return handleFor(block_, blockSlot(block_, plug), true, ReturnStatus);
}
MDataHandle MDataBlock::outputValue(const MObject& attribute, MStatus* ReturnStatus) {
    return handleFor(block_, blockSlot(block_, attribute), false, ReturnStatus);
}
MDataHandle MDataBlock::outputValue(const MPlug& plug, MStatus* ReturnStatus) {
    return handleFor(block_, blockSlot(block_, plug), false, ReturnStatus);
}
// Only this slot is marked clean; nothing is propagated.
MStatus MDataBlock::setClean(const MObject& attribute) {
    int s = blockSlot(block_, attribute);
    if (s < 0) return MStatus::kInvalidParameter;
    block_->slots[static_cast<size_t>(s)].dirty = false;
    return MStatus::kSuccess;
}
MStatus MDataBlock::setClean(const MPlug& plug) {
    int s = blockSlot(block_, plug);
    if (s < 0) return MStatus::kInvalidParameter;
    block_->slots[static_cast<size_t>(s)].dirty = false;
    return MStatus::kSuccess;
}
// An unknown attribute reports false with kInvalidParameter.
bool MDataBlock::isClean(const MObject& attribute, MStatus* ReturnStatus) {
    int s = blockSlot(block_, attribute);
    if (ReturnStatus) *ReturnStatus = s < 0 ? MStatus::kInvalidParameter : MStatus::kSuccess;
    return s >= 0 && !block_->slots[static_cast<size_t>(s)].dirty;
}

// MDataHandle
MDataHandle::MDataHandle() : block_(nullptr), attribute_(-1) {}
MDataHandle::MDataHandle(fhost::DataBlock* block, int attributeIndex)
    : block_(block), attribute_(attributeIndex) {}

namespace {
// Pairs a slot with its attribute description; both are null for an invalid handle, which makes
// the getters return defaults and the setters do nothing.
struct Access {
    fhost::Slot* slot;
    const fhost::Attribute* attr;
};
// The handle stores only a block and an index, so the node's alive() state and the slot range are
// checked again on every access.
Access access(fhost::DataBlock* block, int index) {
    if (!block || index < 0 || !block->node || !block->node->alive() ||
        static_cast<size_t>(index) >= block->slots.size())
        return {nullptr, nullptr};
    return {&block->slots[static_cast<size_t>(index)], block->node->type->attribute(index)};
}
// Numbers come back raw, times in the UI unit, and strings and data as 0.
double numberOf(const Access& a) {
    if (!a.slot) return 0.0;
    if (a.attr->value == ValueKind::Numeric) return a.slot->number;
    if (a.attr->value == ValueKind::Time) return a.slot->time.as(MTime::uiUnit());
    return 0.0;
}
// Numbers are normalised for the attribute's numeric type, times are built from UI units, and
// writes to string or data slots are dropped.
void setNumber(const Access& a, double value) {
    if (!a.slot) return;
    if (a.attr->value == ValueKind::Numeric)
        a.slot->number = normalise(a.attr->numericType, value);
    else if (a.attr->value == ValueKind::Time)
        a.slot->time = MTime(value, MTime::uiUnit());
}
// NaN becomes 0, out-of-range values clamp to the int limits, and the rest truncate toward zero:
// 3.9 gives 3, -3.9 gives -3, 1e10 gives 2147483647.
int toInt(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return -2147483647 - 1;
    if (v >= 2147483647.0) return 2147483647;
    return static_cast<int>(v);
}
} // namespace

bool MDataHandle::asBool() const {
    Access a = access(block_, attribute_);
    // A string counts as true when it is non-empty.
    if (a.slot && a.attr->value == ValueKind::String) return a.slot->text.length() != 0;
    return numberOf(a) != 0.0;
}
int MDataHandle::asInt() const {
    return toInt(numberOf(access(block_, attribute_)));
}
float MDataHandle::asFloat() const {
    return static_cast<float>(numberOf(access(block_, attribute_)));
}
double MDataHandle::asDouble() const {
    return numberOf(access(block_, attribute_));
}
MTime MDataHandle::asTime() const {
    Access a = access(block_, attribute_);
    // Numeric slots are converted, reading their number as UI units.
    if (a.slot && a.attr->value == ValueKind::Time) return a.slot->time;
    return MTime(numberOf(a), MTime::uiUnit());
}
MString MDataHandle::asString() const {
    Access a = access(block_, attribute_);
    return a.slot && a.attr->value == ValueKind::String ? a.slot->text : MString();
}
MObject MDataHandle::data() const {
    Access a = access(block_, attribute_);
    return a.slot && a.attr->value == ValueKind::Data ? a.slot->data : MObject();
}
// Returns null unless the stored data is mesh data.
MObject MDataHandle::asMesh() const {
    MObject d = data();
    return d.apiType() == MFn::kMeshData ? d : MObject();
}
// A kPluginData object is read as a PluginDataObject holding the MPxData pointer.
MPxData* MDataHandle::asPluginData() const {
    MObject d = data();
    if (d.apiType() != MFn::kPluginData) return nullptr;
    return static_cast<PluginDataObject*>(d.hostObject())->data;
}
MTypeId MDataHandle::typeId() const {
    MObject d = data();
    if (d.apiType() != MFn::kPluginData) return MTypeId();
    return MTypeId(static_cast<PluginDataObject*>(d.hostObject())->typeId);
}

void MDataHandle::set(bool value) {
    setNumber(access(block_, attribute_), value ? 1.0 : 0.0);
}
void MDataHandle::set(int value) {
    setNumber(access(block_, attribute_), value);
}
void MDataHandle::set(float value) {
    setNumber(access(block_, attribute_), value);
}
void MDataHandle::set(double value) {
    setNumber(access(block_, attribute_), value);
}
// Time slots take the time as given; numeric slots receive it in UI units.
void MDataHandle::set(const MTime& value) {
    Access a = access(block_, attribute_);
    if (a.slot && a.attr->value == ValueKind::Time)
        a.slot->time = value;
    else
        setNumber(a, value.as(MTime::uiUnit()));
}
// Ignored on any slot that is not a string.
void MDataHandle::set(const MString& value) {
    Access a = access(block_, attribute_);
    if (a.slot && a.attr->value == ValueKind::String) a.slot->text = value;
}
// storeData decides whether the object suits this attribute; its status is the one returned.
MStatus MDataHandle::set(const MObject& data) {
    Access a = access(block_, attribute_);
    if (!a.slot) return MStatus::kInvalidParameter;
    return storeData(*a.slot, *a.attr, data);
}
MStatus MDataHandle::set(MPxData* data) {
    if (!data) return MStatus::kInvalidParameter;
    // Owned from here on, whatever happens below.
    MObject wrapped = wrapPluginData(data);
    return set(wrapped);
}
void MDataHandle::setClean() {
    Access a = access(block_, attribute_);
    if (a.slot) a.slot->dirty = false;
}

// MPlug
MPlug::MPlug() = default;
MPlug::MPlug(const MObject& node, const MObject& attribute) : node_(node), attribute_(attribute) {}

namespace {
struct PlugRef {
    Node* node;
    int attr;
};
// Yields {nullptr, -1} when the node is dead or the attribute is not its own, so each MPlug member
// re-checks its plug on every call.
PlugRef resolve(const MObject& node, const MObject& attribute) {
    Node* n = nodeOf(node);
    int i = slotOf(n, attribute);
    return i < 0 ? PlugRef{nullptr, -1} : PlugRef{n, i};
}
} // namespace

// Also true for plugs whose node has since been deleted; the status is always success.
bool MPlug::isNull(MStatus* ReturnStatus) const {
    bool null = resolve(node_, attribute_).node == nullptr;
    if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
    return null;
}
// Returns the stored object even if the node is dead; the status only reports a null object.
MObject MPlug::node(MStatus* ReturnStatus) const {
    if (ReturnStatus)
        *ReturnStatus = node_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
    return node_;
}
MObject MPlug::attribute(MStatus* ReturnStatus) const {
    if (ReturnStatus)
        *ReturnStatus = attribute_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
    return attribute_;
}
MString MPlug::name(MStatus* ReturnStatus) const {
    PlugRef p = resolve(node_, attribute_);
    if (ReturnStatus) *ReturnStatus = p.node ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return p.node ? MString(plugName(p.node, p.attr).c_str()) : MString();
}
MString MPlug::partialName() const {
    PlugRef p = resolve(node_, attribute_);
    return p.node ? p.node->type->attribute(p.attr)->shortName : MString();
}
// Compares the stored objects without resolving them.
bool MPlug::operator==(const MPlug& other) const {
    return node_ == other.node_ && attribute_ == other.attribute_;
}
// Matches on the attribute alone, for a plug on any node.
bool MPlug::operator==(const MObject& attribute) const {
    return attribute_ == attribute;
}

namespace {
// Evaluates the plug and gives access to its value; the evaluation status is returned.
MStatus readPlug(const MObject& node, const MObject& attribute, MDataHandle& handle) {
    PlugRef p = resolve(node, attribute);
    if (!p.node) return MStatus::kInvalidParameter;
    MObject keep = p.node->handle();
    MStatus status = evaluate(p.node, p.attr);
    if (!p.node->alive()) return MStatus::kFailure;
    handle = MDataHandle(&p.node->block, p.attr);
    return status;
}

template <typename Write>
MStatus writePlug(const MObject& node, const MObject& attribute, Write w) {
    PlugRef p = resolve(node, attribute);
    if (!p.node) return MStatus::kInvalidParameter;
    const Attribute& attr = *p.node->type->attribute(p.attr);
    if (!attr.writable || incoming(p.node, p.attr)) return MStatus::kInvalidParameter;
    MDataHandle handle(&p.node->block, p.attr);
    MStatus status = w(handle);
    if (!status) return status;
    p.node->block.slots[static_cast<size_t>(p.attr)].dirty = false;
    dirtyFrom(p.node, p.attr, false);
    return MStatus::kSuccess;
}

// False for plugs that do not resolve, so setValue on a stale plug returns kInvalidParameter
// before writePlug runs.
bool isKind(const MObject& node, const MObject& attribute, ValueKind kind) {
    PlugRef p = resolve(node, attribute);
    return p.node && p.node->type->attribute(p.attr)->value == kind;
}
bool isNumberish(const MObject& node, const MObject& attribute) {
    return isKind(node, attribute, ValueKind::Numeric) || isKind(node, attribute, ValueKind::Time);
}
// Reads the plug and hands its value to `get`; a plug that has none leaves the caller's value as it
// was.
template <typename Get> MStatus readValue(const MObject& node, const MObject& attribute, Get get) {
    MDataHandle h;
    MStatus s = readPlug(node, attribute, h);
    if (!h.isNull()) get(h);
    return s;
}
} // namespace

MStatus MPlug::getValue(bool& value) const {
    return readValue(node_, attribute_, [&](const MDataHandle& h) { value = h.asBool(); });
}
MStatus MPlug::getValue(int& value) const {
    return readValue(node_, attribute_, [&](const MDataHandle& h) { value = h.asInt(); });
}
MStatus MPlug::getValue(double& value) const {
    return readValue(node_, attribute_, [&](const MDataHandle& h) { value = h.asDouble(); });
}
MStatus MPlug::getValue(MString& value) const {
    return readValue(node_, attribute_, [&](const MDataHandle& h) { value = h.asString(); });
}
MStatus MPlug::getValue(MTime& value) const {
    return readValue(node_, attribute_, [&](const MDataHandle& h) { value = h.asTime(); });
}
MStatus MPlug::getValue(MObject& data) const {
    return readValue(node_, attribute_, [&](const MDataHandle& h) { data = h.data(); });
}

// Bools go only to numeric or time plugs, stored as 1.0 or 0.0.
MStatus MPlug::setValue(bool value) {
    if (!isNumberish(node_, attribute_)) return MStatus::kInvalidParameter;
    return writePlug(node_, attribute_, [&](MDataHandle& h) {
        h.set(value);
        return MStatus(MStatus::kSuccess);
    });
}
// Allowed on numeric and time plugs; setNumber converts the int for the attribute.
MStatus MPlug::setValue(int value) {
    if (!isNumberish(node_, attribute_)) return MStatus::kInvalidParameter;
    return writePlug(node_, attribute_, [&](MDataHandle& h) {
        h.set(value);
        return MStatus(MStatus::kSuccess);
    });
}
MStatus MPlug::setValue(double value) {
    if (!isNumberish(node_, attribute_)) return MStatus::kInvalidParameter;
    return writePlug(node_, attribute_, [&](MDataHandle& h) {
        h.set(value);
        return MStatus(MStatus::kSuccess);
    });
}
// Only string plugs accept text.
MStatus MPlug::setValue(const MString& value) {
    if (!isKind(node_, attribute_, ValueKind::String)) return MStatus::kInvalidParameter;
    return writePlug(node_, attribute_, [&](MDataHandle& h) {
        h.set(value);
        return MStatus(MStatus::kSuccess);
    });
}
MStatus MPlug::setValue(const char* value) {
    return setValue(MString(value));
}
// Allowed on numeric and time plugs; numeric ones receive the time in UI units.
MStatus MPlug::setValue(const MTime& value) {
    if (!isNumberish(node_, attribute_)) return MStatus::kInvalidParameter;
    return writePlug(node_, attribute_, [&](MDataHandle& h) {
        h.set(value);
        return MStatus(MStatus::kSuccess);
    });
}
// Only data plugs accept objects; storeData's status is returned.
MStatus MPlug::setValue(const MObject& data) {
    if (!isKind(node_, attribute_, ValueKind::Data)) return MStatus::kInvalidParameter;
    return writePlug(node_, attribute_, [&](MDataHandle& h) { return h.set(data); });
}

// When the plug does not resolve, the preset default (false, 0, 0.0, empty string, null object) is
// returned together with the failing status.
bool MPlug::asBool(MStatus* ReturnStatus) const {
    bool v = false;
    MStatus s = getValue(v);
    if (ReturnStatus) *ReturnStatus = s;
    return v;
}
int MPlug::asInt(MStatus* ReturnStatus) const {
    int v = 0;
    MStatus s = getValue(v);
    if (ReturnStatus) *ReturnStatus = s;
    return v;
}
double MPlug::asDouble(MStatus* ReturnStatus) const {
    double v = 0.0;
    MStatus s = getValue(v);
    if (ReturnStatus) *ReturnStatus = s;
    return v;
}
MString MPlug::asString(MStatus* ReturnStatus) const {
    MString v;
    MStatus s = getValue(v);
    if (ReturnStatus) *ReturnStatus = s;
    return v;
}
MObject MPlug::asMObject(MStatus* ReturnStatus) const {
    MObject v;
    MStatus s = getValue(v);
    if (ReturnStatus) *ReturnStatus = s;
    return v;
}
// Reports the stored flag without evaluating the plug.
bool MPlug::isDirty() const {
    PlugRef p = resolve(node_, attribute_);
    return p.node && p.node->block.slots[static_cast<size_t>(p.attr)].dirty;
}

// MFnDependencyNode
MFnDependencyNode::MFnDependencyNode() = default;
// Binds only to a live node; otherwise the function set is left unbound and the status is
// kInvalidParameter.
MFnDependencyNode::MFnDependencyNode(const MObject& node, MStatus* ReturnStatus) {
    MStatus s = nodeOf(node) ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (s) setObject(node);
    if (ReturnStatus) *ReturnStatus = s;
}
MFn::Type MFnDependencyNode::type() const {
    return MFn::kDependencyNode;
}

namespace {
// Resolves the bound object and sets the status for every accessor below: kInvalidParameter when
// the node is gone.
Node* fnNode(const MObject& o, MStatus* status) {
    Node* n = nodeOf(o);
    if (status) *status = n ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return n;
}
} // namespace

MString MFnDependencyNode::name(MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    return n ? n->name : MString();
}
MString MFnDependencyNode::typeName(MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    return n ? n->type->name : MString();
}
MTypeId MFnDependencyNode::typeId(MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    return n ? n->type->id : MTypeId();
}
MPxNode* MFnDependencyNode::userNode(MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    return n ? n->user : nullptr;
}
unsigned MFnDependencyNode::attributeCount(MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    return n ? static_cast<unsigned>(n->type->attributes.size()) : 0;
}
// The index runs over the type's attributes in slot order; anything past the end fails.
MObject MFnDependencyNode::attribute(unsigned index, MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    if (!n || index >= n->type->attributes.size()) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return MObject();
    }
    return n->type->attributes[index];
}
// The status separates a dead node (kInvalidParameter) from a name this type lacks (kNotFound).
MObject MFnDependencyNode::attribute(const MString& name, MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    int i = n ? n->type->find(name) : -1;
    if (i < 0) {
        if (ReturnStatus) *ReturnStatus = n ? MStatus::kNotFound : MStatus::kInvalidParameter;
        return MObject();
    }
    return n->type->attributes[static_cast<size_t>(i)];
}
MPlug MFnDependencyNode::findPlug(const MString& attributeName, MStatus* ReturnStatus) const {
    MObject a = attribute(attributeName, ReturnStatus);
    return a.isNull() ? MPlug() : MPlug(object_, a);
}
// The attribute must belong to this node's own type; a foreign attribute object gives a null plug.
MPlug MFnDependencyNode::findPlug(const MObject& attribute, MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    if (slotOf(n, attribute) < 0) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return MPlug();
    }
    return MPlug(object_, attribute);
}
