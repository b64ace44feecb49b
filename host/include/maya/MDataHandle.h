#pragma once
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTime.h>
#include <maya/MTypeId.h>

class MPxData;

// Access to one attribute's value in a node's data block. Values are read and written in place.
class OPENMAYA_EXPORT MDataHandle {
public:
    MDataHandle();
    bool isNull() const { return block_ == nullptr; }

    bool asBool() const;
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    MTime asTime() const;
    MString asString() const;
    // The data object held by a typed attribute, or kNullObj.
    MObject data() const;
    MObject asMesh() const;
    // The plug-in data held by a plug-in data attribute, or NULL.
    MPxData* asPluginData() const;
    MTypeId typeId() const;

    void set(bool value);
    void set(int value);
    void set(float value);
    void set(double value);
    void set(const MTime& value);
    void set(const MString& value);
    MStatus set(const MObject& data);
    // The host takes ownership of the plug-in data object.
    MStatus set(MPxData* data);

    void setClean();

    // Host side only.
    MDataHandle(fhost::DataBlock* block, int attributeIndex);

private:
    fhost::DataBlock* block_;
    int attribute_;
};
