#pragma once
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTime.h>

// One attribute of one node. Reading a plug's value evaluates the node when the plug is dirty.
class OPENMAYA_EXPORT MPlug {
public:
    MPlug();
    MPlug(const MObject& node, const MObject& attribute);

    bool isNull(MStatus* ReturnStatus = NULL) const;
    MObject node(MStatus* ReturnStatus = NULL) const;
    MObject attribute(MStatus* ReturnStatus = NULL) const;
    // "node.longAttributeName"
    MString name(MStatus* ReturnStatus = NULL) const;
    MString partialName() const;

    bool operator==(const MPlug& other) const;
    bool operator==(const MObject& attribute) const;
    bool operator!=(const MPlug& other) const { return !(*this == other); }
    bool operator!=(const MObject& attribute) const { return !(*this == attribute); }

    // The status is that of the evaluation (a failed compute's code); the value is what the plug
    // holds afterwards either way.
    MStatus getValue(bool& value) const;
    MStatus getValue(int& value) const;
    MStatus getValue(double& value) const;
    MStatus getValue(MString& value) const;
    MStatus getValue(MTime& value) const;
    MStatus getValue(MObject& data) const;
    // Fails for a plug that is not writable or is the destination of a connection. Marks every
    // plug the attribute affects, and everything downstream of them, dirty.
    MStatus setValue(bool value);
    MStatus setValue(int value);
    MStatus setValue(double value);
    MStatus setValue(const MString& value);
    MStatus setValue(const char* value);
    MStatus setValue(const MTime& value);
    MStatus setValue(const MObject& data);

    bool asBool(MStatus* ReturnStatus = NULL) const;
    int asInt(MStatus* ReturnStatus = NULL) const;
    double asDouble(MStatus* ReturnStatus = NULL) const;
    MString asString(MStatus* ReturnStatus = NULL) const;
    MObject asMObject(MStatus* ReturnStatus = NULL) const;

    // Whether the value needs evaluation; reading it does not evaluate.
    bool isDirty() const;

private:
    MObject node_;
    MObject attribute_;
};
