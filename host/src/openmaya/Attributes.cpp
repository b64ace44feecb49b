// Attributes: the attribute function sets, numeric value normalisation, and how a node type
// gains attributes and their dependencies while its initialize function runs.
#include "Internal.h"

#include <maya/MFnAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MPxNode.h>

#include <cmath>

namespace fhost {

// Yields the attribute behind an MObject only for the three attribute kinds; an empty object or
// any other kind gives nullptr, which the function set methods below report as an invalid
// parameter.
Attribute* attributeOf(const MObject& object) {
    Object* o = object.hostObject();
    if (!o) return nullptr;
    switch (o->kind()) {
    case MFn::kTypedAttribute:
    case MFn::kNumericAttribute:
    case MFn::kUnitAttribute:
        return static_cast<Attribute*>(o);
    default:
        return nullptr;
    }
}

// Each attribute matches on its long or its short name, so one search covers both; the result is
// the attribute's slot or -1.
int NodeType::find(const MString& name) const {
    for (size_t i = 0; i < attributes.size(); ++i) {
        const Attribute* a = attribute(static_cast<int>(i));
        if (a->name == name || a->shortName == name) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// An empty full name is refused; an empty brief name falls back to the full name, so every
// attribute ends up with both names. The new attribute has no owner until `addAttribute` takes it.
MObject newAttribute(MFn::Type kind, const MString& fullName, const MString& briefName,
                     MStatus* status) {
    if (fullName.length() == 0) {
        if (status) *status = MStatus::kInvalidParameter;
        return MObject();
    }
    Attribute* a = new Attribute(kind);
    a->name = fullName;
    a->shortName = briefName.length() ? briefName : fullName;
    if (status) *status = MStatus::kSuccess;
    return MObject(a);
}

// `kAttribute` accepts any attribute kind, which lets MFnAttribute wrap typed, numeric and unit
// attributes, while the specific sets need an exact kind match. On failure the function set keeps
// whatever object it had.
MStatus attach(MFnBase& fn, const MObject& object, MFn::Type kind) {
    Attribute* a = attributeOf(object);
    if (!a || (kind != MFn::kAttribute && a->kind() != kind)) return MStatus::kInvalidParameter;
    fn.setObject(object);
    return MStatus::kSuccess;
}

} // namespace

} // namespace fhost

using fhost::Attribute;
using fhost::attributeOf;

// MFnAttribute
MFnAttribute::MFnAttribute() = default;
MFnAttribute::MFnAttribute(const MObject& attribute, MStatus* ReturnStatus) {
    MStatus s = fhost::attach(*this, attribute, MFn::kAttribute);
    if (ReturnStatus) *ReturnStatus = s;
}
MFn::Type MFnAttribute::type() const {
    return MFn::kAttribute;
}

MString MFnAttribute::name() const {
    Attribute* a = attributeOf(object_);
    return a ? a->name : MString();
}
MString MFnAttribute::shortName() const {
    Attribute* a = attributeOf(object_);
    return a ? a->shortName : MString();
}

// Expands to a getter and setter pair for one boolean field; the getter returns false with
// `kInvalidParameter` when no attribute is attached, and the setter changes nothing then.
#define FRASKEL_ATTRIBUTE_FLAG(Getter, Setter, field)                                              \
    bool MFnAttribute::Getter(MStatus* ReturnStatus) const {                                       \
        Attribute* a = attributeOf(object_);                                                       \
        if (ReturnStatus) *ReturnStatus = a ? MStatus::kSuccess : MStatus::kInvalidParameter;      \
        return a && a->field;                                                                      \
    }                                                                                              \
    MStatus MFnAttribute::Setter(bool state) {                                                     \
        Attribute* a = attributeOf(object_);                                                       \
        if (!a) return MStatus::kInvalidParameter;                                                 \
        a->field = state;                                                                          \
        return MStatus::kSuccess;                                                                  \
    }

FRASKEL_ATTRIBUTE_FLAG(isReadable, setReadable, readable)
FRASKEL_ATTRIBUTE_FLAG(isWritable, setWritable, writable)
FRASKEL_ATTRIBUTE_FLAG(isConnectable, setConnectable, connectable)
FRASKEL_ATTRIBUTE_FLAG(isStorable, setStorable, storable)
FRASKEL_ATTRIBUTE_FLAG(isKeyable, setKeyable, keyable)
FRASKEL_ATTRIBUTE_FLAG(isHidden, setHidden, hidden)

// MFnTypedAttribute
MFnTypedAttribute::MFnTypedAttribute() = default;
MFnTypedAttribute::MFnTypedAttribute(const MObject& attribute, MStatus* ReturnStatus) {
    MStatus s = fhost::attach(*this, attribute, MFn::kTypedAttribute);
    if (ReturnStatus) *ReturnStatus = s;
}
MFn::Type MFnTypedAttribute::type() const {
    return MFn::kTypedAttribute;
}

MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName,
                                  MFnData::Type type, const MObject& defaultData,
                                  MStatus* ReturnStatus) {
    // Relies on valid data types lying strictly between `kInvalid` and `kLast`.
    if (type <= MFnData::kInvalid || type >= MFnData::kLast) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return MObject();
    }
    MObject o = fhost::newAttribute(MFn::kTypedAttribute, fullName, briefName, ReturnStatus);
    if (Attribute* a = attributeOf(o)) {
        // Strings get their own value kind; the default data is stored only for other data types,
        // so it is dropped for `kString`.
        a->value = type == MFnData::kString ? fhost::ValueKind::String : fhost::ValueKind::Data;
        a->dataType = type;
        if (a->value == fhost::ValueKind::Data) a->defaultData = defaultData;
        setObject(o);
    }
    return o;
}

MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName,
                                  const MTypeId& id, const MObject& defaultData,
                                  MStatus* ReturnStatus) {
    // The attribute is marked as plug-in data and keeps the id's number; the id itself is not
    // checked here.
    MObject o = fhost::newAttribute(MFn::kTypedAttribute, fullName, briefName, ReturnStatus);
    if (Attribute* a = attributeOf(o)) {
        a->value = fhost::ValueKind::Data;
        a->dataType = MFnData::kPlugin;
        a->pluginTypeId = id.id();
        a->defaultData = defaultData;
        setObject(o);
    }
    return o;
}

MFnData::Type MFnTypedAttribute::attrType(MStatus* ReturnStatus) const {
    Attribute* a = attributeOf(object_);
    if (ReturnStatus) *ReturnStatus = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return a ? a->dataType : MFnData::kInvalid;
}

// MFnNumericAttribute
MFnNumericAttribute::MFnNumericAttribute() = default;
MFnNumericAttribute::MFnNumericAttribute(const MObject& attribute, MStatus* ReturnStatus) {
    MStatus s = fhost::attach(*this, attribute, MFn::kNumericAttribute);
    if (ReturnStatus) *ReturnStatus = s;
}
MFn::Type MFnNumericAttribute::type() const {
    return MFn::kNumericAttribute;
}

namespace fhost {
// Numbers are kept as doubles, narrowed the way the attribute's type stores them.
double normalise(MFnNumericData::Type type, double value) {
    // NaN becomes 0 before narrowing, so no type stores NaN.
    if (std::isnan(value)) value = 0.0;
    switch (type) {
    case MFnNumericData::kBoolean:
        return value != 0.0 ? 1.0 : 0.0;
    case MFnNumericData::kByte:
    case MFnNumericData::kChar:
    case MFnNumericData::kShort:
    case MFnNumericData::kLong:
        // All four integer types share the 32-bit signed range and truncate toward zero: 3.9
        // becomes 3, -3.9 becomes -3, and 5e9 becomes 2147483647.
        if (value <= -2147483648.0) return -2147483648.0;
        if (value >= 2147483647.0) return 2147483647.0;
        return std::trunc(value);
    case MFnNumericData::kFloat:
        // The round trip through float leaves the value at float precision.
        return static_cast<double>(static_cast<float>(value));
    default:
        return value;
    }
}
} // namespace fhost

MObject MFnNumericAttribute::create(const MString& fullName, const MString& briefName,
                                    MFnNumericData::Type unitType, double defaultValue,
                                    MStatus* ReturnStatus) {
    // Only single values are stored; compound numeric types are not part of this host.
    bool single = unitType == MFnNumericData::kBoolean || unitType == MFnNumericData::kByte ||
                  unitType == MFnNumericData::kChar || unitType == MFnNumericData::kShort ||
                  unitType == MFnNumericData::kLong || unitType == MFnNumericData::kFloat ||
                  unitType == MFnNumericData::kDouble;
    // Any type outside the seven single types listed is refused before an attribute is made.
    if (!single) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return MObject();
    }
    MObject o = fhost::newAttribute(MFn::kNumericAttribute, fullName, briefName, ReturnStatus);
    if (Attribute* a = attributeOf(o)) {
        a->value = fhost::ValueKind::Numeric;
        a->numericType = unitType;
        // The default goes through the same narrowing as stored values, so a `kBoolean` default of
        // 0.5 is kept as 1.
        a->defaultNumber = fhost::normalise(unitType, defaultValue);
        setObject(o);
    }
    return o;
}

MFnNumericData::Type MFnNumericAttribute::unitType(MStatus* ReturnStatus) const {
    Attribute* a = attributeOf(object_);
    if (ReturnStatus) *ReturnStatus = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return a ? a->numericType : MFnNumericData::kInvalid;
}

MStatus MFnNumericAttribute::getDefault(double& value) const {
    Attribute* a = attributeOf(object_);
    if (!a) return MStatus::kInvalidParameter;
    value = a->defaultNumber;
    return MStatus::kSuccess;
}

// MFnUnitAttribute
MFnUnitAttribute::MFnUnitAttribute() = default;
MFnUnitAttribute::MFnUnitAttribute(const MObject& attribute, MStatus* ReturnStatus) {
    MStatus s = fhost::attach(*this, attribute, MFn::kUnitAttribute);
    if (ReturnStatus) *ReturnStatus = s;
}
MFn::Type MFnUnitAttribute::type() const {
    return MFn::kUnitAttribute;
}

MObject MFnUnitAttribute::create(const MString& fullName, const MString& briefName, Type unitType,
                                 double defaultValue, MStatus* ReturnStatus) {
    // Relies on valid unit types lying strictly between `kInvalid` and `kLast`.
    if (unitType <= kInvalid || unitType >= kLast) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return MObject();
    }
    MObject o = fhost::newAttribute(MFn::kUnitAttribute, fullName, briefName, ReturnStatus);
    if (Attribute* a = attributeOf(o)) {
        a->unitType = unitType;
        // Time attributes keep an MTime default, read in the UI unit current at creation; every
        // other unit type stores its default as a plain double, not narrowed.
        if (unitType == kTime) {
            a->value = fhost::ValueKind::Time;
            a->defaultTime = MTime(defaultValue, MTime::uiUnit());
        } else {
            a->value = fhost::ValueKind::Numeric;
            a->numericType = MFnNumericData::kDouble;
            a->defaultNumber = defaultValue;
        }
        setObject(o);
    }
    return o;
}

MObject MFnUnitAttribute::create(const MString& fullName, const MString& briefName,
                                 const MTime& defaultValue, MStatus* ReturnStatus) {
    // Builds a time attribute with a zero default, then replaces that default with the given time,
    // keeping its own unit.
    MObject o = create(fullName, briefName, kTime, 0.0, ReturnStatus);
    if (Attribute* a = attributeOf(o)) a->defaultTime = defaultValue;
    return o;
}

MFnUnitAttribute::Type MFnUnitAttribute::unitType(MStatus* ReturnStatus) const {
    Attribute* a = attributeOf(object_);
    if (ReturnStatus) *ReturnStatus = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return a ? a->unitType : kInvalid;
}

MStatus MFnUnitAttribute::getDefault(MTime& value) const {
    Attribute* a = attributeOf(object_);
    // Only time-valued attributes have a time default, so other unit types give
    // `kInvalidParameter`.
    if (!a || a->value != fhost::ValueKind::Time) return MStatus::kInvalidParameter;
    value = a->defaultTime;
    return MStatus::kSuccess;
}

// MPxNode's static registration helpers
MStatus MPxNode::addAttribute(const MObject& attribute) {
    // `app().initializing` points at a node type only while its initialize function runs; outside
    // that window nothing can be added.
    fhost::NodeType* type = fhost::app().initializing;
    Attribute* a = attributeOf(attribute);
    if (!type) {
        fhost::error("addAttribute", "Attributes can only be added while a node type initialises");
        return MStatus::kFailure;
    }
    if (!a) return MStatus::kInvalidParameter;
    // An attribute belongs to one node type at most, set just below and never cleared here.
    if (a->owner) {
        fhost::error("addAttribute",
                     "Attribute " + fhost::str(a->name) + " already belongs to a node type");
        return MStatus::kInvalidParameter;
    }
    // Because `find` matches both names, neither the new long nor short name may equal any
    // existing long or short name.
    if (type->find(a->name) >= 0 || type->find(a->shortName) >= 0) {
        fhost::error("addAttribute", "Node type " + fhost::str(type->name) +
                                         " already has an attribute named " + fhost::str(a->name) +
                                         " or " + fhost::str(a->shortName));
        return MStatus::kInvalidParameter;
    }
    a->owner = type;
    // The index is the attribute's slot; `affects`, `affected` and `affectedBy` grow in step with
    // `attributes`, so one slot indexes all four.
    a->index = static_cast<int>(type->attributes.size());
    type->attributes.push_back(attribute);
    type->affects.emplace_back();
    type->affected.push_back(0);
    type->affectedBy.emplace_back();
    return MStatus::kSuccess;
}

// Both attributes must already have been added to the type being initialised, so their
// `addAttribute` calls must come first.
MStatus MPxNode::attributeAffects(const MObject& whenChanges, const MObject& isAffected) {
    fhost::NodeType* type = fhost::app().initializing;
    Attribute* in = attributeOf(whenChanges);
    Attribute* out = attributeOf(isAffected);
    if (!type) return MStatus::kFailure;
    if (!in || !out || in->owner != type || out->owner != type) return MStatus::kInvalidParameter;
    std::vector<int>& list = type->affects[static_cast<size_t>(in->index)];
    // A repeated pair succeeds without being recorded twice.
    for (int i : list)
        if (i == out->index) return MStatus::kSuccess;
    // `affects[in]` lists the outputs driven by in, `affected[out]` flags out as driven, and
    // `affectedBy[out]` lists its inputs.
    list.push_back(out->index);
    type->affected[static_cast<size_t>(out->index)] = 1;
    type->affectedBy[static_cast<size_t>(out->index)].push_back(in->index);
    return MStatus::kSuccess;
}
