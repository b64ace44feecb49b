#pragma once
#include <maya/MDataHandle.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

class MPlug;

// A node's storage of attribute values during evaluation.
class OPENMAYA_EXPORT MDataBlock {
public:
    MDataBlock();
    // Reading an input evaluates it first when it is dirty.
    MDataHandle inputValue(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MDataHandle inputValue(const MPlug& plug, MStatus* ReturnStatus = NULL);
    MDataHandle outputValue(const MObject& attribute, MStatus* ReturnStatus = NULL);
    MDataHandle outputValue(const MPlug& plug, MStatus* ReturnStatus = NULL);
    MStatus setClean(const MObject& attribute);
    MStatus setClean(const MPlug& plug);
    bool isClean(const MObject& attribute, MStatus* ReturnStatus = NULL);

    // Host side only.
    explicit MDataBlock(fhost::DataBlock* block);

private:
    fhost::DataBlock* block_;
};
