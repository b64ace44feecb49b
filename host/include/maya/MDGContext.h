#pragma once
#include <maya/MTypes.h>

// The evaluation context; the stand-in host evaluates in the normal context only.
class OPENMAYA_EXPORT MDGContext {
public:
    MDGContext();
    bool isNormal() const { return true; }
    static MDGContext fsNormal;
};
