// The evaluation engine of the dependency graph.
//
// Every plug has a slot in its node's data block with a dirty flag. Setting a value, connecting
// or changing the time marks the plug clean and everything downstream of it dirty: along the
// affects lists of each node type and along connections (dirtyFrom, one pass over the graph).
// Reading a dirty plug pulls it clean (evaluate): a connected destination takes the value of its
// source, evaluated first; an affected output runs its node's compute, which reads its inputs
// through the data block and so pulls them in turn; any other plug is simply clean again.
//
// That pull recurses once per plug upstream. A long chain (thousands of connected nodes) is
// first walked without recursion, and its dirty plugs are evaluated from the far end, so each
// one finds its inputs clean and the native recursion stays shallow. What still nests deeper
// than kMaxEvaluationDepth (a compute reading plugs outside its declared inputs, upstream plugs
// whose computes keep failing) is refused with a message rather than exhausting the stack.
#include "Internal.h"

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>

#include <string>

namespace fhost {

namespace {

// Nested evaluations the stack may hold. Each level is a few frames of the host plus a plug-in's
// compute; 256 stay well inside a 1 MiB thread stack.
const int kMaxEvaluationDepth = 256;
// Upstream depth, in plugs, from which a pull walks the chain first.
const size_t kChainWalkDepth = 64;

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

// A pass number no slot's visit mark holds yet.
unsigned newVisitPass() {
    App& a = app();
    if (++a.visitPass == 0) { // counter wrapped: forget every earlier pass
        for (const MObject& o : a.nodes)
            for (Slot& s : static_cast<Node*>(o.hostObject())->block.slots)
                s.visit = 0;
        a.visitPass = 1;
    }
    return a.visitPass;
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
    const Connection& c = node->block.slots[static_cast<size_t>(attr)].in;
    return c.source ? &c : nullptr;
}

void dirtyFrom(Node* node, int attr, bool includeSelf) {
    const unsigned pass = newVisitPass();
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
        for (const std::pair<Node*, int>& to : n->block.slots[static_cast<size_t>(i)].out) {
            Slot& s = to.first->block.slots[static_cast<size_t>(to.second)];
            if (s.visit == pass) continue;
            s.visit = pass;
            s.dirty = true;
            work.push_back(to);
        }
    }
}

namespace {

// Within a chain pull each plug is evaluated once: one whose compute failed and left it dirty
// is tried again at the next read, not once for every plug downstream of it.
bool needsPull(const Node* node, int attr) {
    const Slot& s = node->block.slots[static_cast<size_t>(attr)];
    const unsigned chain = app().chainPull;
    return s.dirty && !s.evaluating && (chain == 0 || s.pulled != chain);
}

// The dirty plugs a pull of (node, attr) would reach, farthest first, when they lie deeper than
// kChainWalkDepth; empty otherwise. Walked with an explicit stack: no plug-in code runs here.
std::vector<std::pair<Node*, int>> deepUpstream(Node* node, int attr) {
    struct Step {
        Node* node;
        int attr;
        size_t next; // the next upstream plug to look at
    };
    const unsigned pass = newVisitPass();
    std::vector<std::pair<Node*, int>> order;
    std::vector<Step> stack{{node, attr, 0}};
    node->block.slots[static_cast<size_t>(attr)].visit = pass;
    bool deep = false;
    while (!stack.empty()) {
        if (stack.size() > kChainWalkDepth) deep = true;
        Step& top = stack.back();
        const Slot& slot = top.node->block.slots[static_cast<size_t>(top.attr)];
        // Upstream of a connected plug is its source; of a computed one, what affects it.
        Node* upNode = nullptr;
        int upAttr = -1;
        if (slot.in.source) {
            if (top.next++ == 0) {
                upNode = slot.in.source;
                upAttr = slot.in.sourceAttr;
            }
        } else if (top.node->type->affected[static_cast<size_t>(top.attr)]) {
            const std::vector<int>& inputs =
                top.node->type->affectedBy[static_cast<size_t>(top.attr)];
            if (top.next < inputs.size()) {
                upNode = top.node;
                upAttr = inputs[top.next++];
            }
        }
        if (!upNode) {
            order.emplace_back(top.node, top.attr);
            stack.pop_back();
            continue;
        }
        Slot& up = upNode->block.slots[static_cast<size_t>(upAttr)];
        if (up.visit == pass || !needsPull(upNode, upAttr)) continue;
        up.visit = pass;
        stack.push_back(Step{upNode, upAttr, 0});
    }
    if (!deep) order.clear();
    return order;
}

// One plug, pulled recursively as described at the top.
MStatus pull(Node* node, int attr) {
    const size_t i = static_cast<size_t>(attr);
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

MStatus evaluateHere(Node* node, int attr) {
    App& a = app();
    if (a.evaluating >= kMaxEvaluationDepth) {
        error("", "Evaluation of " + plugName(node, attr) + " nested too deeply (more than " +
                      std::to_string(kMaxEvaluationDepth) + " plugs)");
        return MStatus::kFailure;
    }
    ++a.evaluating;
    const MStatus status = pull(node, attr);
    --a.evaluating;
    if (a.chainPull && node->alive())
        node->block.slots[static_cast<size_t>(attr)].pulled = a.chainPull;
    return status;
}

} // namespace

MStatus evaluate(Node* node, int attr) {
    if (!node || !node->alive()) return MStatus::kFailure;
    if (!needsPull(node, attr)) return MStatus::kSuccess;
    const Slot& slot = node->block.slots[static_cast<size_t>(attr)];
    if (!slot.in.source && !node->type->affected[static_cast<size_t>(attr)])
        return evaluateHere(node, attr);
    std::vector<std::pair<Node*, int>> chain;
    std::vector<MObject> keep;
    try {
        chain = deepUpstream(node, attr);
        keep.reserve(chain.size());
    } catch (...) {
        error("", "Out of memory evaluating " + plugName(node, attr));
        return MStatus::kInsufficientMemory;
    }
    if (chain.empty()) return evaluateHere(node, attr);
    for (const std::pair<Node*, int>& p : chain)
        keep.push_back(p.first->handle());
    App& a = app();
    const bool outermost = a.chainPull == 0;
    if (outermost) {
        if (++a.chainPulls == 0) { // counter wrapped: forget every earlier pull
            for (const MObject& o : a.nodes)
                for (Slot& s : static_cast<Node*>(o.hostObject())->block.slots)
                    s.pulled = 0;
            a.chainPulls = 1;
        }
        a.chainPull = a.chainPulls;
    }
    // Farthest first; the requested plug itself comes last.
    MStatus status;
    for (const std::pair<Node*, int>& p : chain) {
        if (!p.first->alive() || !needsPull(p.first, p.second)) continue;
        const MStatus s = evaluateHere(p.first, p.second);
        if (&p == &chain.back()) status = s;
    }
    if (outermost) a.chainPull = 0;
    return node->alive() ? status : MStatus::kFailure;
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
