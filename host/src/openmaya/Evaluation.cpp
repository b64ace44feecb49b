// The evaluation engine of the dependency graph.
//
// Every plug has a slot in its node's data block with a dirty flag. Setting a value, connecting
// or changing the time marks the plug clean and everything downstream of it dirty: along the
// affects lists of each node type and along connections (dirtyFrom, one pass over the graph).
// Reading a dirty plug pulls it clean (evaluate): a connected destination takes the value of its
// source, evaluated first; an affected output runs its node's compute, which reads its inputs
// through the data block and so pulls them in turn; any other plug is simply clean again.
#include "Internal.h"

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>

#include <string>

namespace fhost {

namespace {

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

MStatus runCompute(Node* node, int attr) {
    MObject keep = node->handle();
    NodeType* type = node->type;
    if (type->builtin == Builtin::Mesh) {
        MDataBlock block(&node->block);
        MDataHandle in = block.inputValue(type->attributes[0]);
        if (!node->alive()) return MStatus::kFailure;
        MDataHandle out = block.outputValue(type->attributes[1]);
        out.set(in.data());
        out.setClean();
        return MStatus::kSuccess;
    }
    if (!node->user) {
        node->block.slots[static_cast<size_t>(attr)].dirty = false;
        return MStatus::kSuccess;
    }
    MPlug plug(keep, type->attributes[static_cast<size_t>(attr)]);
    MDataBlock block(&node->block);
    MStatus status;
    ++app().computing;
    try {
        status = node->user->compute(plug, block);
    } catch (...) {
        error("", "compute of " + plugName(node, attr) + " failed with an exception");
        status = MStatus::kFailure;
    }
    --app().computing;
    return status;
}

} // namespace

Node* nodeOf(const MObject& object) {
    Object* o = object.hostObject();
    if (!o || o->kind() != MFn::kDependencyNode) return nullptr;
    Node* n = static_cast<Node*>(o);
    return n->alive() ? n : nullptr;
}

int slotOf(const Node* node, const MObject& attribute) {
    Attribute* a = attributeOf(attribute);
    if (!node || !a || a->owner != node->type || a->index < 0) return -1;
    return a->index;
}

std::string plugName(const Node* node, int attr) {
    return str(node->name) + "." + str(node->type->attribute(attr)->name);
}

const Connection* incoming(const Node* node, int attr) {
    for (const Connection& c : app().connections)
        if (c.destination == node && c.destinationAttr == attr) return &c;
    return nullptr;
}

void dirtyFrom(Node* node, int attr, bool includeSelf) {
    App& a = app();
    if (++a.visitPass == 0) { // counter wrapped: forget every earlier pass
        for (const MObject& o : a.nodes)
            for (Slot& s : static_cast<Node*>(o.hostObject())->block.slots)
                s.visit = 0;
        a.visitPass = 1;
    }
    const unsigned pass = a.visitPass;
    std::vector<std::pair<Node*, int>> work;
    Slot& first = node->block.slots[static_cast<size_t>(attr)];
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
        status = evaluate(source, sourceAttr);
        if (!node->alive()) return MStatus::kFailure;
        if (source->alive()) {
            const Slot& from = source->block.slots[static_cast<size_t>(sourceAttr)];
            Slot& to = node->block.slots[i];
            copyValue(from, *source->type->attribute(sourceAttr), to, *node->type->attribute(attr));
            // An upstream plug its compute left dirty is tried again at the next read.
            to.dirty = from.dirty;
        } else {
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

} // namespace fhost
