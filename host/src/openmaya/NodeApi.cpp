// The API classes over the graph: MPxNode, MDataBlock, MDataHandle, MPlug, MFnDependencyNode.
#include "Internal.h"

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>

#include <cmath>
#include <string>
#include <type_traits>

using namespace fhost;

// MPxNode
MPxNode::MPxNode() : node_(nullptr) {}
// Clears the node's pointer back to this object, so a node that outlives its plug-in object no
// longer refers to it.
MPxNode::~MPxNode() {
    if (node_) node_->user = nullptr;
}
void MPxNode::postConstructor() {}
// The default compute handles no plug. Returning kUnknownParameter tells the caller that this node
// does not compute the requested plug.
MStatus MPxNode::compute(const MPlug&, MDataBlock&) {
    return MStatus::kUnknownParameter;
}
// Gives a null MObject while this object is bound to no node.
MObject MPxNode::thisMObject() const {
    return node_ ? node_->handle() : MObject();
}
// A deleted node has a null type, so it reports an empty id here and an empty name below.
MTypeId MPxNode::typeId() const {
    return node_ && node_->type ? node_->type->id : MTypeId();
}
MString MPxNode::typeName() const {
    return node_ && node_->type ? node_->type->name : MString();
}
// A missing or deleted node yields a block with a null pointer. Every lookup through that block
// then resolves to slot -1 and fails with kInvalidParameter.
MDataBlock MPxNode::forceCache(MDGContext&) {
    return MDataBlock(node_ && node_->alive() ? &node_->block : nullptr);
}

// MDataBlock
MDataBlock::MDataBlock() : block_(nullptr) {}
MDataBlock::MDataBlock(fhost::DataBlock* block) : block_(block) {}

namespace {
// Gives -1 for a null block, a block with no node, or a node deleted from the scene. Otherwise
// gives the attribute's index in the node's type.
int blockSlot(fhost::DataBlock* block, const MObject& attribute) {
    if (!block || !block->node || !block->node->alive()) return -1;
    return slotOf(block->node, attribute);
}
// The plug must sit on this block's own node. A plug on another node gives -1 even when that
// node's type has the same attribute.
int blockSlot(fhost::DataBlock* block, const MPlug& plug) {
    if (!block || plug.node().hostObject() != block->node) return -1;
    return blockSlot(block, plug.attribute());
}
// Evaluation can run plug-in compute code that deletes the node, so liveness is checked only after
// it. The returned status reports only whether the slot resolved and the node survived, not what
// the evaluation returned.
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

// inputValue evaluates the plug first, so the value read is current. outputValue below skips
// evaluation because compute only writes it.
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
// Marks the slot clean without touching its value. The plug overload below first checks that the
// plug belongs to this block's node.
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
// Returns false both for a dirty slot and for an attribute the node lacks. Only the status tells
// the two cases apart.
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
// Pairs a slot with the attribute that says how its value is held. Both are null when the handle
// does not resolve.
struct Access {
    fhost::Slot* slot;
    const fhost::Attribute* attr;
};
// The index is checked against the slot count on every access. A default-constructed handle, or
// one whose node has been deleted, reads as empty and ignores writes.
Access access(fhost::DataBlock* block, int index) {
    if (!block || index < 0 || !block->node || !block->node->alive() ||
        static_cast<size_t>(index) >= block->slots.size())
        return {nullptr, nullptr};
    return {&block->slots[static_cast<size_t>(index)], block->node->type->attribute(index)};
}
// Time values come back in the current UI unit. For example, 2 seconds reads as 48 when that unit
// is 24 frames per second. String and data attributes read as 0.
double numberOf(const Access& a) {
    if (!a.slot) return 0.0;
    if (a.attr->value == ValueKind::Numeric) return a.slot->number;
    if (a.attr->value == ValueKind::Time) return a.slot->time.as(MTime::uiUnit());
    return 0.0;
}
// Numbers pass through normalise for the attribute's numeric type before they are stored. Time is
// built from the value in UI units. String and data attributes ignore the write.
void setNumber(const Access& a, double value) {
    if (!a.slot) return;
    if (a.attr->value == ValueKind::Numeric)
        a.slot->number = normalise(a.attr->numericType, value);
    else if (a.attr->value == ValueKind::Time)
        a.slot->time = MTime(value, MTime::uiUnit());
}
// Clamps to the int range and truncates toward zero; NaN gives 0. For example, 1e10 gives
// 2147483647 and -3.7 gives -3.
int toInt(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return -2147483647 - 1;
    if (v >= 2147483647.0) return 2147483647;
    return static_cast<int>(v);
}
} // namespace

// A string is true when it is non-empty. Numbers and times are true when non-zero. Data attributes
// are always false.
bool MDataHandle::asBool() const {
    Access a = access(block_, attribute_);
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
// A numeric attribute's number is read as a time in UI units. For example, 10 becomes 10 units of
// the current UI unit.
MTime MDataHandle::asTime() const {
    Access a = access(block_, attribute_);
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
// Gives null unless the slot holds mesh data. asPluginData and typeId below likewise accept only
// plug-in data.
MObject MDataHandle::asMesh() const {
    MObject d = data();
    return d.apiType() == MFn::kMeshData ? d : MObject();
}
MPxData* MDataHandle::asPluginData() const {
    MObject d = data();
    if (d.apiType() != MFn::kPluginData) return nullptr;
    // The cast relies on the kPluginData kind, which only PluginDataObject carries here.
    return static_cast<PluginDataObject*>(d.hostObject())->data;
}
MTypeId MDataHandle::typeId() const {
    MObject d = data();
    if (d.apiType() != MFn::kPluginData) return MTypeId();
    return MTypeId(static_cast<PluginDataObject*>(d.hostObject())->typeId);
}

// Booleans are stored as 1.0 or 0.0 through setNumber. All the number setters therefore do nothing
// on string or data attributes.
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
// A time attribute keeps the exact MTime. A numeric attribute receives the time converted to UI
// units.
void MDataHandle::set(const MTime& value) {
    Access a = access(block_, attribute_);
    if (a.slot && a.attr->value == ValueKind::Time)
        a.slot->time = value;
    else
        setNumber(a, value.as(MTime::uiUnit()));
}
// Only string attributes take text; any other kind ignores it.
void MDataHandle::set(const MString& value) {
    Access a = access(block_, attribute_);
    if (a.slot && a.attr->value == ValueKind::String) a.slot->text = value;
}
MStatus MDataHandle::set(const MObject& data) {
    Access a = access(block_, attribute_);
    if (!a.slot) return MStatus::kInvalidParameter;
    // storeData decides whether the object suits this attribute and reports the outcome.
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
// The plug keeps only the two MObjects and resolves them on every call. A plug whose node is later
// deleted therefore starts behaving as null.
MPlug::MPlug(const MObject& node, const MObject& attribute) : node_(node), attribute_(attribute) {}

namespace {
struct PlugRef {
    Node* node;
    int attr;
};
// Both fields are reset together when the attribute does not resolve on the node, so callers test
// only node.
PlugRef resolve(const MObject& node, const MObject& attribute) {
    Node* n = nodeOf(node);
    int i = slotOf(n, attribute);
    return i < 0 ? PlugRef{nullptr, -1} : PlugRef{n, i};
}
} // namespace

// The status is always success. Only the result says whether the node and attribute still resolve.
bool MPlug::isNull(MStatus* ReturnStatus) const {
    bool null = resolve(node_, attribute_).node == nullptr;
    if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
    return null;
}
// Returns the stored object even after the node is deleted. The status checks only whether the
// MObject itself is null.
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
// Compares the stored objects, not the resolved node and slot.
bool MPlug::operator==(const MPlug& other) const {
    return node_ == other.node_ && attribute_ == other.attribute_;
}
// Compares only the attribute, so plugs on different nodes with the same attribute compare equal.
bool MPlug::operator==(const MObject& attribute) const {
    return attribute_ == attribute;
}

namespace {
// Evaluates the plug and gives access to its value; the evaluation status is returned.
MStatus readPlug(const MObject& node, const MObject& attribute, MDataHandle& handle) {
    // keep holds the node object while the evaluation may delete the node from the scene. The
    // alive check after it then reports kFailure instead of handing out a dead block.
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

// Unresolved plugs match no kind.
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
    // The handle stays null when readPlug fails before resolving. A failed evaluation on a live
    // node still delivers the value, together with the failure status.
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

namespace {
// The kind of attribute a value of type T may be written to.
template <typename T> bool accepts(const MObject& node, const MObject& attribute) {
    // Text goes only to string attributes. bool, int, double and MTime go to numeric or time
    // attributes. Data attributes take none of them.
    if constexpr (std::is_same_v<T, MString>)
        return isKind(node, attribute, ValueKind::String);
    else
        return isNumberish(node, attribute);
}

// The kind is checked first, so a mismatched write fails with kInvalidParameter before any flag
// changes.
template <typename T> MStatus setPlugValue(const MObject& node, const MObject& attribute, T value) {
    if (!accepts<T>(node, attribute)) return MStatus::kInvalidParameter;
    return writePlug(node, attribute, [&](MDataHandle& h) {
        h.set(value);
        return MStatus(MStatus::kSuccess);
    });
}

// T is value-initialised, so a failed read returns false, 0 or an empty value.
template <typename T> T plugAs(const MPlug& plug, MStatus* ReturnStatus) {
    T value{};
    MStatus s = plug.getValue(value);
    if (ReturnStatus) *ReturnStatus = s;
    return value;
}
} // namespace

MStatus MPlug::setValue(bool value) {
    return setPlugValue(node_, attribute_, value);
}
MStatus MPlug::setValue(int value) {
    return setPlugValue(node_, attribute_, value);
}
MStatus MPlug::setValue(double value) {
    return setPlugValue(node_, attribute_, value);
}
MStatus MPlug::setValue(const MString& value) {
    return setPlugValue(node_, attribute_, value);
}
MStatus MPlug::setValue(const char* value) {
    return setValue(MString(value));
}
MStatus MPlug::setValue(const MTime& value) {
    return setPlugValue(node_, attribute_, value);
}
MStatus MPlug::setValue(const MObject& data) {
    if (!isKind(node_, attribute_, ValueKind::Data)) return MStatus::kInvalidParameter;
    // The status from storeData is passed on. A refused store leaves the dirty flags as they were.
    return writePlug(node_, attribute_, [&](MDataHandle& h) { return h.set(data); });
}

bool MPlug::asBool(MStatus* ReturnStatus) const {
    return plugAs<bool>(*this, ReturnStatus);
}
int MPlug::asInt(MStatus* ReturnStatus) const {
    return plugAs<int>(*this, ReturnStatus);
}
double MPlug::asDouble(MStatus* ReturnStatus) const {
    return plugAs<double>(*this, ReturnStatus);
}
MString MPlug::asString(MStatus* ReturnStatus) const {
    return plugAs<MString>(*this, ReturnStatus);
}
MObject MPlug::asMObject(MStatus* ReturnStatus) const {
    return plugAs<MObject>(*this, ReturnStatus);
}
// An unresolved plug reports clean.
bool MPlug::isDirty() const {
    PlugRef p = resolve(node_, attribute_);
    return p.node && p.node->block.slots[static_cast<size_t>(p.attr)].dirty;
}

// MFnDependencyNode
MFnDependencyNode::MFnDependencyNode() = default;
// The object is bound only when it is a node, so a failed construction leaves the function set
// empty.
MFnDependencyNode::MFnDependencyNode(const MObject& node, MStatus* ReturnStatus) {
    MStatus s = nodeOf(node) ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (s) setObject(node);
    if (ReturnStatus) *ReturnStatus = s;
}
// Reports kDependencyNode whatever the node's own API kind is.
MFn::Type MFnDependencyNode::type() const {
    return MFn::kDependencyNode;
}

namespace {
// Every accessor below sets its status here and returns an empty value for a non-node.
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
// An index past the type's attribute count gives a null object with kInvalidParameter.
MObject MFnDependencyNode::attribute(unsigned index, MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    if (!n || index >= n->type->attributes.size()) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return MObject();
    }
    return n->type->attributes[index];
}
MObject MFnDependencyNode::attribute(const MString& name, MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    int i = n ? n->type->find(name) : -1;
    if (i < 0) {
        // kNotFound means the node exists but has no attribute by that name. kInvalidParameter
        // means there is no node.
        if (ReturnStatus) *ReturnStatus = n ? MStatus::kNotFound : MStatus::kInvalidParameter;
        return MObject();
    }
    return n->type->attributes[static_cast<size_t>(i)];
}
MPlug MFnDependencyNode::findPlug(const MString& attributeName, MStatus* ReturnStatus) const {
    MObject a = attribute(attributeName, ReturnStatus);
    // The status comes from the name lookup above.
    return a.isNull() ? MPlug() : MPlug(object_, a);
}
MPlug MFnDependencyNode::findPlug(const MObject& attribute, MStatus* ReturnStatus) const {
    Node* n = fnNode(object_, ReturnStatus);
    // This one check covers both a missing node and an attribute that is not on the node's type.
    if (slotOf(n, attribute) < 0) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return MPlug();
    }
    return MPlug(object_, attribute);
}
