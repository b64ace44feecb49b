/*
 * Declares a function set attached to a dependency node. It gives the node's name and type, the
 * plug-in object behind the node, its attributes by index or name, and plugs by attribute name or
 * object.
 */
#pragma once
#include <maya/MFnBase.h>
#include <maya/MPlug.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

// A forward declaration is enough here, because userNode only returns a pointer.
class MPxNode;

class OPENMAYA_EXPORT MFnDependencyNode : public MFnBase {
public:
    MFnDependencyNode();
    MFnDependencyNode(const MObject& node, MStatus* ReturnStatus = NULL);
    MFn::Type type() const override;

    MString name(MStatus* ReturnStatus = NULL) const;
    MString typeName(MStatus* ReturnStatus = NULL) const;
    MTypeId typeId(MStatus* ReturnStatus = NULL) const;
    // The plug-in object behind a plug-in node, or NULL.
    MPxNode* userNode(MStatus* ReturnStatus = NULL) const;

    unsigned attributeCount(MStatus* ReturnStatus = NULL) const;
    // The index runs from 0 to attributeCount()-1.
    MObject attribute(unsigned index, MStatus* ReturnStatus = NULL) const;
    // By long or short attribute name.
    MObject attribute(const MString& name, MStatus* ReturnStatus = NULL) const;
    // Both overloads lead to a plug of this node; one takes an attribute name and the other an
    // attribute object.
    MPlug findPlug(const MString& attributeName, MStatus* ReturnStatus = NULL) const;
    MPlug findPlug(const MObject& attribute, MStatus* ReturnStatus = NULL) const;
};
