/*
 * Lists the object kinds that MObject::apiType() reports.
 */
#pragma once

// Kinds of host objects, as reported by MObject::apiType().
class MFn {
public:
    enum Type {
        // kInvalid is 0, so a value-initialized Type is kInvalid.
        kInvalid = 0,
        kBase,
        kDependencyNode,
        kPluginDependNode,
        kTime,
        kMesh,
        kAttribute,
        kTypedAttribute,
        kNumericAttribute,
        kUnitAttribute,
        kData,
        kNumericData,
        kStringData,
        kPluginData,
        kMeshData,
        kPlugin,
        // kLast comes after kPlugin (15), so it is 16.
        kLast
    };
};
