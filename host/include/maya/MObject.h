#pragma once
#include <maya/MTypes.h>

// A handle to an object that the host owns (a node, an attribute, a data value). Copies share the
// object; the host keeps it alive while any handle or data block refers to it.
class OPENMAYA_EXPORT MObject {
public:
    MObject();
    MObject(const MObject& other);
    ~MObject();
    MObject& operator=(const MObject& other);

    bool isNull() const { return object_ == nullptr; }
    bool operator==(const MObject& other) const { return object_ == other.object_; }
    bool operator!=(const MObject& other) const { return object_ != other.object_; }
    // The function-set kind the object supports (see MFn::Type).
    int apiType() const;
    const char* apiTypeStr() const;

    static const MObject kNullObj;

    // Host side only.
    explicit MObject(fhost::Object* object);
    fhost::Object* hostObject() const { return object_; }

private:
    fhost::Object* object_;
};
