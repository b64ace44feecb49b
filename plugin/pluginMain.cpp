// The module's entry points: register the cache data type and the sequence node type, then run
// the companion menu script.

#include "kvt_ObjSeqCacheData.h"
#include "kvt_ObjSeqLoader.h"

#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <new>

#if defined(__clang__)
// The host's convention: C linkage entry points that return the API's status class.
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

namespace {

// Takes back what a failing initializePlugin registered itself, newest first, and nothing else:
// the types may belong to another module (the same one under another file name, another API
// variant) whose nodes must keep working.
void undoRegistration(MObject& obj, bool dataRegistered, bool nodeRegistered) {
    try {
        MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");
        if (nodeRegistered) plugin.deregisterNode(kvt_ObjSeqLoader::id);
        if (dataRegistered) plugin.deregisterData(kvt_ObjSeqCacheData::id);
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
    }
    kvt_ObjSeqLoader::releaseAttributes();
}

} // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject obj) {
    MStatus status = MStatus::kSuccess;
    bool dataRegistered = false;
    bool nodeRegistered = false;
    try {
        MFnPlugin plugin(obj, "Quillgate", "1.2", "Any");
        status = plugin.registerData(kvt_ObjSeqCacheData::typeName, kvt_ObjSeqCacheData::id,
                                     &kvt_ObjSeqCacheData::creator, MPxData::kData);
        dataRegistered = bool(status);
        if (status) {
            status = plugin.registerNode(kvt_ObjSeqLoader::typeName, kvt_ObjSeqLoader::id,
                                         &kvt_ObjSeqLoader::creator, &kvt_ObjSeqLoader::initialize,
                                         MPxNode::kDependNode, NULL);
            nodeRegistered = bool(status);
        }
        if (status) {
            // A missing script or menu procedure leaves the plug-in loaded without its menu.
            MGlobal::executeCommand("source \"Fraskel.mel\"", false, false);
            MGlobal::executeCommand("kvt_ObjSeqInitMenu", false, false);
        }
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
        status = MStatus::kInsufficientMemory;
    }
    if (!status) undoRegistration(obj, dataRegistered, nodeRegistered);
    return status;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj) {
    try {
        MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");
        plugin.deregisterData(kvt_ObjSeqCacheData::id);
        plugin.deregisterNode(kvt_ObjSeqLoader::id);
    } catch (const std::exception&) { // allocation: bad_alloc, length_error
    }
    kvt_ObjSeqLoader::releaseAttributes();
    return MStatus::kSuccess;
}
