#pragma once
#include <maya/MDGContext.h>
#include <maya/MDataBlock.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MTypeId.h>

// Base class of plug-in dependency nodes. The host creates a node through the registered creator,
// attaches it to the dependency graph, then calls postConstructor.
class OPENMAYA_EXPORT MPxNode {
public:
    enum Type { kDependNode = 0, kLocatorNode, kDeformerNode, kLast };

    MPxNode();
    virtual ~MPxNode();
    virtual void postConstructor();
    // Called when a dirty output plug is read. Return kUnknownParameter for plugs not handled.
    virtual MStatus compute(const MPlug& plug, MDataBlock& dataBlock);

    MObject thisMObject() const;
    MTypeId typeId() const;
    MString typeName() const;

    // Only valid inside the initialize function of the node type being registered.
    static MStatus addAttribute(const MObject& attribute);
    static MStatus attributeAffects(const MObject& whenChanges, const MObject& isAffected);

protected:
    MDataBlock forceCache(MDGContext& context = MDGContext::fsNormal);

private:
    MPxNode(const MPxNode&) = delete;
    MPxNode& operator=(const MPxNode&) = delete;
    friend class fhost::Node;
    fhost::Node* node_;
};
