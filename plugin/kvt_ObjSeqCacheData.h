#pragma once
// The plug-in data type that holds a node's frame cache as the value of its Obj-Cache attribute.

#include "kvt_frameCache.h"

#include <maya/MPxData.h>
#include <maya/MTypeId.h>

class kvt_ObjSeqCacheData : public MPxData {
public:
    kvt_ObjSeqCacheData();
    ~kvt_ObjSeqCacheData() override;

    // Cached frames never reach a scene file: reading and writing transfer nothing.
    MStatus readASCII(const MArgList& argList, unsigned& endOfTheLastParsedElement) override;
    MStatus readBinary(std::istream& in, unsigned length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    // Takes over the source's frame list (sharing its immutable frames).
    void copy(const MPxData& source) override;
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();

    kvt_frameCache* getFrameCache() { return &cache_; }
    const kvt_frameCache* getFrameCache() const { return &cache_; }
    void setFrameCache(kvt_frameCache cache) { cache_ = std::move(cache); }

    // The data object behind a plug-in data pointer, or null when it is of another type.
    static kvt_ObjSeqCacheData* cast(MPxData* data);

    static const MTypeId id;
    static const MString typeName;

private:
    kvt_frameCache cache_;
};
