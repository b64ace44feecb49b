/*
 * Declares a function set for data objects together with its own enumeration of data kinds.
 */
#pragma once
#include <maya/MFnBase.h>

class OPENMAYA_EXPORT MFnData : public MFnBase {
public:
    enum Type {
        /* kInvalid is 0, so a value-initialized Type is kInvalid; kMesh is 12 and kLast is 13. */
        kInvalid = 0,
        kNumeric,
        kPlugin,
        kPluginGeometry,
        kString,
        kMatrix,
        kStringArray,
        kDoubleArray,
        kIntArray,
        kPointArray,
        kVectorArray,
        kComponentList,
        kMesh,
        kLast
    };
    MFn::Type type() const override;
};
