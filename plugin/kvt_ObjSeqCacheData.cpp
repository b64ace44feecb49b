/*
 * Implements the host plug-in data type that carries a frame cache: the read and write hooks
 * succeed without transferring anything, copy replaces the frame list from another object of the
 * same type id, and cast checks that id before downcasting. creator uses nothrow new, so a failed
 * allocation hands the host a null pointer rather than an exception.
 */
#include "kvt_ObjSeqCacheData.h"

#include <new>

const MTypeId kvt_ObjSeqCacheData::id(1090858);
const MString kvt_ObjSeqCacheData::typeName("ObjSeqCache");

kvt_ObjSeqCacheData::kvt_ObjSeqCacheData() = default;
kvt_ObjSeqCacheData::~kvt_ObjSeqCacheData() = default;

MStatus kvt_ObjSeqCacheData::readASCII(const MArgList&, unsigned&) {
    return MStatus::kSuccess;
}

MStatus kvt_ObjSeqCacheData::readBinary(std::istream&, unsigned) {
    return MStatus::kSuccess;
}

MStatus kvt_ObjSeqCacheData::writeASCII(std::ostream&) {
    return MStatus::kSuccess;
}

MStatus kvt_ObjSeqCacheData::writeBinary(std::ostream&) {
    return MStatus::kSuccess;
}

void kvt_ObjSeqCacheData::copy(const MPxData& source) {
    // A self-copy or a source of another type leaves the frames unchanged.
    if (&source == this || source.typeId() != id) return;
    try {
        // The copy is built in a local first, so a throw leaves cache_ as it was; only a complete
        // copy is moved in.
        kvt_frameCache frames(static_cast<const kvt_ObjSeqCacheData&>(source).cache_);
        cache_ = std::move(frames);
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        // The host gives copy no way to fail; keep this object's own frames intact.
    }
}

MTypeId kvt_ObjSeqCacheData::typeId() const {
    return id;
}

MString kvt_ObjSeqCacheData::name() const {
    return typeName;
}

void* kvt_ObjSeqCacheData::creator() {
    return new (std::nothrow) kvt_ObjSeqCacheData;
}

kvt_ObjSeqCacheData* kvt_ObjSeqCacheData::cast(MPxData* data) {
    if (data == nullptr || data->typeId() != id) return nullptr;
    return static_cast<kvt_ObjSeqCacheData*>(data);
}
