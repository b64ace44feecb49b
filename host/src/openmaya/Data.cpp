// Data objects: plug-in data, mesh data and the function sets that work on them.
#include "Internal.h"

#include <maya/MFnMesh.h>
#include <maya/MFnMeshData.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnPluginData.h>
#include <maya/MPxData.h>

#include <cstdio>

namespace fhost {

// Linear search over the registered data types: returns the first entry whose id matches, or null
// when no type with that id is registered.
DataType* findDataType(MTypeId id) {
    for (DataType& t : app().dataTypes)
        if (t.id == id) return &t;
    return nullptr;
}

// The raw number is wrapped in an MTypeId so the lookup compares ids exactly as findDataType does.
bool isDataTypeRegistered(unsigned typeId) {
    return findDataType(MTypeId(typeId)) != nullptr;
}

// When dataIndex already maps this MPxData pointer, its existing host object is returned, so one
// MPxData is not wrapped twice through this path; otherwise a new PluginDataObject is made around
// it.
MObject wrapPluginData(MPxData* data) {
    const auto& index = app().dataIndex;
    auto found = index.find(data);
    if (found != index.end()) return MObject(found->second);
    unsigned id = 0;
    // typeId() is plug-in code and may throw; the object is then recorded with id 0, which
    // storeData later accepts only for attributes whose pluginTypeId is 0.
    try {
        id = data->typeId().id();
    } catch (...) {
        id = 0;
    }
    return MObject(new PluginDataObject(data, id));
}

// Accepts only Data attributes. A null value clears the slot and succeeds whatever the attribute's
// data type. Mesh attributes need mesh data. Plug-in attributes need plug-in data whose recorded
// id matches, unless the attribute's pluginTypeId is 0, which accepts any id. Every other data
// type is refused. On refusal the slot keeps its previous value.
MStatus storeData(Slot& slot, const Attribute& attr, const MObject& data) {
    if (attr.value != ValueKind::Data) return MStatus::kInvalidParameter;
    if (data.isNull()) {
        slot.data = MObject();
        return MStatus::kSuccess;
    }
    int kind = data.apiType();
    if (attr.dataType == MFnData::kMesh && kind != MFn::kMeshData)
        return MStatus::kInvalidParameter;
    if (attr.dataType == MFnData::kPlugin) {
        if (kind != MFn::kPluginData) return MStatus::kInvalidParameter;
        // The cast is valid only because the apiType check above proved this is a
        // PluginDataObject.
        unsigned id = static_cast<PluginDataObject*>(data.hostObject())->typeId;
        if (attr.pluginTypeId != 0 && id != attr.pluginTypeId) return MStatus::kInvalidParameter;
    }
    if (attr.dataType != MFnData::kMesh && attr.dataType != MFnData::kPlugin)
        return MStatus::kInvalidParameter;
    slot.data = data;
    return MStatus::kSuccess;
}

// The caller must pass a valid attribute index; neither the index nor the slot is range-checked.
// Data values fall out of the switch into the mesh and plug-in cases below. Null data, or any
// other data kind, yields an empty string.
std::string describeValue(const Node* node, int attr) {
    const Attribute& a = *node->type->attribute(attr);
    const Slot& s = node->block.slots[static_cast<size_t>(attr)];
    char text[64];
    switch (a.value) {
    case ValueKind::Numeric:
        // %.15g keeps up to 15 significant digits and drops trailing zeros: 0.5 prints as "0.5"
        // and 1e20 as "1e+20". The 64-byte buffer holds any double printed this way.
        std::snprintf(text, sizeof text, "%.15g", s.number);
        return text;
    case ValueKind::Time:
        std::snprintf(text, sizeof text, "%.15g", s.time.as(MTime::uiUnit()));
        return text;
    case ValueKind::String:
        return str(s.text);
    case ValueKind::Data:
        break;
    }
    if (s.data.apiType() == MFn::kMeshData) {
        const MeshDataObject* m = static_cast<const MeshDataObject*>(s.data.hostObject());
        // Only the first UV set is counted; a mesh with no UV sets reports 0 UVs.
        size_t uvs = m->uvSets.empty() ? 0 : m->uvSets[0].u.size();
        std::snprintf(text, sizeof text, "mesh: %zu vertices, %zu faces, %zu UVs", m->points.size(),
                      m->counts.size(), uvs);
        return text;
    }
    if (s.data.apiType() == MFn::kPluginData) {
        const PluginDataObject* p = static_cast<const PluginDataObject*>(s.data.hostObject());
        // name() is plug-in code; if it throws, a fixed label is shown instead.
        try {
            return str(p->data->name());
        } catch (...) {
            return "plug-in data";
        }
    }
    return "";
}

} // namespace fhost

using namespace fhost;

// MPxData: the host's default behaviour reads and writes nothing.
MPxData::MPxData() = default;
MPxData::~MPxData() = default;
// The default readers and writers report success without consuming or producing any bytes.
MStatus MPxData::readASCII(const MArgList&, unsigned&) {
    return MStatus::kSuccess;
}
MStatus MPxData::readBinary(std::istream&, unsigned) {
    return MStatus::kSuccess;
}
MStatus MPxData::writeASCII(std::ostream&) {
    return MStatus::kSuccess;
}
MStatus MPxData::writeBinary(std::ostream&) {
    return MStatus::kSuccess;
}

MFn::Type MFnData::type() const {
    return MFn::kData;
}
MFn::Type MFnNumericData::type() const {
    return MFn::kNumericData;
}

// MFnPluginData
MFnPluginData::MFnPluginData() = default;
// The function set attaches only to plug-in data; for any other object it stays unattached and the
// status is kInvalidParameter.
MFnPluginData::MFnPluginData(const MObject& object, MStatus* ReturnStatus) {
    MStatus s =
        object.apiType() == MFn::kPluginData ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (s) setObject(object);
    if (ReturnStatus) *ReturnStatus = s;
}
MFn::Type MFnPluginData::type() const {
    return MFn::kPluginData;
}

// Returns kNotFound when no type with this id is registered, and kFailure when its creator returns
// null. In both cases the function set keeps its current object. On success the new object is
// attached and returned.
MObject MFnPluginData::create(const MTypeId& id, MStatus* ReturnStatus) {
    DataType* type = findDataType(id);
    if (!type) {
        if (ReturnStatus) *ReturnStatus = MStatus::kNotFound;
        return MObject();
    }
    void* made = callCreator(type->creator);
    if (!made) {
        if (ReturnStatus) *ReturnStatus = MStatus::kFailure;
        return MObject();
    }
    // The creator's result is treated as an MPxData and wrapped, reusing an existing wrapper if
    // the index already holds one.
    MObject o = wrapPluginData(static_cast<MPxData*>(made));
    setObject(o);
    if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
    return o;
}

// Casts away const from constData's result, so the status rules and the null result are the same.
MPxData* MFnPluginData::data(MStatus* ReturnStatus) {
    return const_cast<MPxData*>(constData(ReturnStatus));
}

// Returns null with kInvalidParameter unless the attached object is plug-in data. This also covers
// a function set that was never attached.
const MPxData* MFnPluginData::constData(MStatus* ReturnStatus) const {
    if (object_.apiType() != MFn::kPluginData) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return nullptr;
    }
    if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
    return static_cast<PluginDataObject*>(object_.hostObject())->data;
}

// Returns the id recorded when the data was wrapped, not a fresh typeId() call; it may be 0 if
// that call threw.
MTypeId MFnPluginData::typeId(MStatus* ReturnStatus) const {
    if (object_.apiType() != MFn::kPluginData) {
        if (ReturnStatus) *ReturnStatus = MStatus::kInvalidParameter;
        return MTypeId();
    }
    if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
    return MTypeId(static_cast<PluginDataObject*>(object_.hostObject())->typeId);
}

// MFnMeshData
MFnMeshData::MFnMeshData() = default;
// Like the plug-in constructor: it attaches only to mesh data and otherwise stays unattached.
MFnMeshData::MFnMeshData(const MObject& object, MStatus* ReturnStatus) {
    MStatus s = object.apiType() == MFn::kMeshData ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (s) setObject(object);
    if (ReturnStatus) *ReturnStatus = s;
}
MFn::Type MFnMeshData::type() const {
    return MFn::kMeshData;
}

// Always succeeds: a new, empty MeshDataObject is made and attached.
MObject MFnMeshData::create(MStatus* ReturnStatus) {
    MObject o(new MeshDataObject);
    setObject(o);
    if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
    return o;
}

// MFnMesh
namespace {
// Null for anything that is not mesh data, so every MFnMesh method below treats it as a failed
// attachment.
MeshDataObject* meshOf(const MObject& o) {
    return o.apiType() == MFn::kMeshData ? static_cast<MeshDataObject*>(o.hostObject()) : nullptr;
}
// The status is written only when the caller passed a pointer.
template <typename T> void setStatus(T* s, MStatus value) {
    if (s) *s = value;
}
} // namespace

MFnMesh::MFnMesh() = default;
MFnMesh::MFnMesh(const MObject& object, MStatus* ReturnStatus) {
    MStatus s = meshOf(object) ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (s) setObject(object);
    setStatus(ReturnStatus, s);
}
MFn::Type MFnMesh::type() const {
    return MFn::kMesh;
}

// With a null parent a new mesh data object is made. Otherwise the parent must be mesh data, and
// its contents are replaced in place. Any failed check returns a null object and leaves the parent
// untouched.
MObject MFnMesh::create(int numVertices, int numPolygons, const MFloatPointArray& vertexArray,
                        const MIntArray& polygonCounts, const MIntArray& polygonConnects,
                        MObject parentOrOwner, MStatus* ReturnStatus) {
    MeshDataObject* target = nullptr;
    if (!parentOrOwner.isNull()) {
        target = meshOf(parentOrOwner);
        if (!target) {
            setStatus(ReturnStatus, MStatus::kInvalidParameter);
            return MObject();
        }
    }
    // Every count and index is checked before anything is stored.
    bool ok = numVertices >= 0 && numPolygons >= 0 &&
              vertexArray.length() >= static_cast<unsigned>(numVertices) &&
              polygonCounts.length() == static_cast<unsigned>(numPolygons);
    // The corner total is summed in 64 bits, so up to INT_MAX counts of up to INT_MAX each cannot
    // wrap before the comparison. A count below 3 stops the loop at its next test.
    unsigned long long corners = 0;
    for (unsigned i = 0; ok && i < polygonCounts.length(); ++i) {
        if (polygonCounts[i] < 3) ok = false;
        corners += static_cast<unsigned>(polygonCounts[i]);
    }
    // The connects must match the corner total exactly. For example, counts {4,3} need exactly 7
    // indices, each in [0, numVertices).
    ok = ok && corners == polygonConnects.length();
    for (unsigned i = 0; ok && i < polygonConnects.length(); ++i)
        if (polygonConnects[i] < 0 || polygonConnects[i] >= numVertices) ok = false;
    if (!ok) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MObject();
    }
    MObject owner = target ? parentOrOwner : MObject(new MeshDataObject);
    MeshDataObject* m = meshOf(owner);
    m->points.clear();
    m->counts.clear();
    m->connects.clear();
    // Only the first numVertices points are kept; extra points in vertexArray are ignored. The
    // guards avoid taking element 0 of an empty array.
    if (numVertices) m->points.assign(&vertexArray[0], &vertexArray[0] + numVertices);
    if (numPolygons) m->counts.assign(&polygonCounts[0], &polygonCounts[0] + numPolygons);
    if (polygonConnects.length())
        m->connects.assign(&polygonConnects[0], &polygonConnects[0] + polygonConnects.length());
    // UV data is reset to one empty set named "map1", so any UVs or face assignments the parent
    // held are discarded.
    m->uvSets.clear();
    m->uvSets.resize(1);
    m->uvSets[0].name = "map1";
    setObject(owner);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return owner;
}

// Each count below returns 0 with kInvalidParameter when the function set is not attached to mesh
// data.
int MFnMesh::numVertices(MStatus* ReturnStatus) const {
    MeshDataObject* m = meshOf(object_);
    setStatus(ReturnStatus, m ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return m ? static_cast<int>(m->points.size()) : 0;
}
int MFnMesh::numPolygons(MStatus* ReturnStatus) const {
    MeshDataObject* m = meshOf(object_);
    setStatus(ReturnStatus, m ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return m ? static_cast<int>(m->counts.size()) : 0;
}
// Face-vertices are all polygon corners together, which is the length of the connects list.
int MFnMesh::numFaceVertices(MStatus* ReturnStatus) const {
    MeshDataObject* m = meshOf(object_);
    setStatus(ReturnStatus, m ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return m ? static_cast<int>(m->connects.size()) : 0;
}
// Fails with 0 when m->uvSet finds no set for the given name pointer.
int MFnMesh::numUVs(const MString* uvSet, MStatus* ReturnStatus) const {
    MeshDataObject* m = meshOf(object_);
    UVSet* set = m ? m->uvSet(uvSet) : nullptr;
    setStatus(ReturnStatus, set ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return set ? static_cast<int>(set->u.size()) : 0;
}
int MFnMesh::numUVSets(MStatus* ReturnStatus) const {
    MeshDataObject* m = meshOf(object_);
    setStatus(ReturnStatus, m ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return m ? static_cast<int>(m->uvSets.size()) : 0;
}

// The array is replaced by a copy of the stored points; later edits to it do not reach the mesh.
MStatus MFnMesh::getPoints(MFloatPointArray& vertexArray) const {
    MeshDataObject* m = meshOf(object_);
    if (!m) return MStatus::kInvalidParameter;
    vertexArray = MFloatPointArray(m->points.data(), static_cast<unsigned>(m->points.size()));
    return MStatus::kSuccess;
}

MStatus MFnMesh::getVertices(MIntArray& vertexCount, MIntArray& vertexList) const {
    MeshDataObject* m = meshOf(object_);
    if (!m) return MStatus::kInvalidParameter;
    vertexCount = MIntArray(m->counts.data(), static_cast<unsigned>(m->counts.size()));
    vertexList = MIntArray(m->connects.data(), static_cast<unsigned>(m->connects.size()));
    return MStatus::kSuccess;
}

// The list is cleared first, so it ends up holding exactly the mesh's set names, in storage order.
MStatus MFnMesh::getUVSetNames(MStringArray& setNames) const {
    MeshDataObject* m = meshOf(object_);
    if (!m) return MStatus::kInvalidParameter;
    setNames.clear();
    for (const UVSet& s : m->uvSets)
        setNames.append(s.name);
    return MStatus::kSuccess;
}

// The u and v arrays must have equal length, and they replace the set's UVs entirely.
MStatus MFnMesh::setUVs(const MFloatArray& uArray, const MFloatArray& vArray,
                        const MString* uvSet) {
    MeshDataObject* m = meshOf(object_);
    UVSet* set = m ? m->uvSet(uvSet) : nullptr;
    if (!set || uArray.length() != vArray.length()) return MStatus::kInvalidParameter;
    unsigned n = uArray.length();
    // A zero length gives an empty (nullptr, nullptr) range instead of indexing an empty array.
    set->u.assign(n ? &uArray[0] : nullptr, n ? &uArray[0] + n : nullptr);
    set->v.assign(n ? &vArray[0] : nullptr, n ? &vArray[0] + n : nullptr);
    // Face assignments that no longer point at existing UVs are dropped.
    for (int id : set->ids) {
        // One stale id clears every assignment in the set, not just the faces that used it. For
        // example, shrinking 10 UVs to 4 while a face uses id 7 unmaps every face. The break is
        // needed because ids was just cleared while the loop was iterating over it.
        if (id < 0 || static_cast<unsigned>(id) >= n) {
            set->ids.clear();
            set->counts.clear();
            break;
        }
    }
    return MStatus::kSuccess;
}

MStatus MFnMesh::getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet) const {
    MeshDataObject* m = meshOf(object_);
    UVSet* set = m ? m->uvSet(uvSet) : nullptr;
    if (!set) return MStatus::kInvalidParameter;
    uArray = MFloatArray(set->u.data(), static_cast<unsigned>(set->u.size()));
    vArray = MFloatArray(set->v.data(), static_cast<unsigned>(set->v.size()));
    return MStatus::kSuccess;
}

// UVs must be set before they are assigned: each id is checked against the set's current u count.
// There must be one uvCounts entry per polygon. Every check runs before anything is stored, so a
// failure keeps the previous assignment. For example, polygon counts {4,3} with uvCounts {4,0}
// need exactly 4 ids.
MStatus MFnMesh::assignUVs(const MIntArray& uvCounts, const MIntArray& uvIds,
                           const MString* uvSet) {
    MeshDataObject* m = meshOf(object_);
    UVSet* set = m ? m->uvSet(uvSet) : nullptr;
    // A non-null set implies m is non-null, so reading m->counts here is guarded by the first
    // test.
    if (!set || uvCounts.length() != m->counts.size()) return MStatus::kInvalidParameter;
    unsigned long long total = 0;
    for (unsigned i = 0; i < uvCounts.length(); ++i) {
        // A face is either unmapped (0) or has one UV per corner.
        if (uvCounts[i] != 0 && uvCounts[i] != m->counts[i]) return MStatus::kInvalidParameter;
        total += static_cast<unsigned>(uvCounts[i]);
    }
    if (total != uvIds.length()) return MStatus::kInvalidParameter;
    for (unsigned i = 0; i < uvIds.length(); ++i)
        if (uvIds[i] < 0 || static_cast<size_t>(uvIds[i]) >= set->u.size())
            return MStatus::kInvalidParameter;
    unsigned nc = uvCounts.length(), ni = uvIds.length();
    set->counts.assign(nc ? &uvCounts[0] : nullptr, nc ? &uvCounts[0] + nc : nullptr);
    set->ids.assign(ni ? &uvIds[0] : nullptr, ni ? &uvIds[0] + ni : nullptr);
    return MStatus::kSuccess;
}

// Returns copies of the stored per-face counts and ids; both are empty if no assignment was made
// or setUVs dropped it.
MStatus MFnMesh::getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString* uvSet) const {
    MeshDataObject* m = meshOf(object_);
    UVSet* set = m ? m->uvSet(uvSet) : nullptr;
    if (!set) return MStatus::kInvalidParameter;
    uvCounts = MIntArray(set->counts.data(), static_cast<unsigned>(set->counts.size()));
    uvIds = MIntArray(set->ids.data(), static_cast<unsigned>(set->ids.size()));
    return MStatus::kSuccess;
}
