#pragma once
// The stand-in host application behind the API: one scene per process, module loading, the
// command interpreter's search path and where the host's messages go. Used by the fraskel tool
// and the tests; plug-ins never include this.
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

namespace fhost {

// The host's API version as a number: 850 (default), 800 or 700. Modules whose MApiVersion is
// newer than this are refused.
OPENMAYA_EXPORT int apiVersion();
OPENMAYA_EXPORT MStatus setApiVersion(int version);

// File name suffix of plug-in modules on this platform (".so", ".dll").
OPENMAYA_EXPORT MString moduleSuffix();
// Loads a module by path and runs its initializePlugin; the plug-in's name is the file's base
// name. Problems are shown as host errors and returned as a failure. A path without the module
// suffix that names no file gets the suffix. Loading a plug-in that is already loaded does nothing
// and succeeds. A module whose MApiVersion is newer than apiVersion() is refused.
OPENMAYA_EXPORT MStatus loadPlugin(const MString& path, MString* pluginName = NULL);
// Folders searched, in order, for a module named without a folder (by the API call and the
// `loadPlugin` command) when no such file is in the current folder.
OPENMAYA_EXPORT void setPluginPath(const MStringArray& folders);
// Runs uninitializePlugin and unloads; takes the plug-in name or the path it was loaded from.
// Nodes of the plug-in's node types are deleted first; whatever the plug-in left registered is
// removed after uninitializePlugin. The module stays mapped while data objects it created live.
OPENMAYA_EXPORT MStatus unloadPlugin(const MString& nameOrPath);
// Registers a plug-in linked into the process as if it were loaded from a module of that name:
// initialize runs at once, its registrations are attributed to it, and unloadPlugin(name) runs
// uninitialize and removes what it registered.
typedef MStatus (*PluginEntryPoint)(MObject);
OPENMAYA_EXPORT MStatus loadStaticPlugin(const MString& name, PluginEntryPoint initialize,
                                         PluginEntryPoint uninitialize);
OPENMAYA_EXPORT bool isPluginLoaded(const MString& nameOrPath);
OPENMAYA_EXPORT MStringArray loadedPlugins();

OPENMAYA_EXPORT bool isNodeTypeRegistered(const MString& typeName);
OPENMAYA_EXPORT bool isDataTypeRegistered(unsigned typeId);

// Folders searched, in order, by the script command `source "file"`.
OPENMAYA_EXPORT void setScriptPath(const MStringArray& folders);
OPENMAYA_EXPORT void addScriptPath(const MString& folder);
// Reads a script file as `source` does: what is not a regular file (a FIFO, a device, a folder)
// and files over 16 MiB are refused; false with the reason in `problem`.
OPENMAYA_EXPORT bool readScript(const MString& path, MString& text, MString& problem);
// Forgets every procedure defined with `global proc` (they otherwise outlive newScene).
OPENMAYA_EXPORT void forgetProcedures();

// The scene. It always holds the time node "time1" (type "time", output "outTime") whose value
// is the current time. Node type "mesh" is a mesh shape whose input "inMesh" accepts a mesh.
OPENMAYA_EXPORT void newScene();
OPENMAYA_EXPORT MObject createNode(const MString& typeName, const MString& name = MString(),
                                   MStatus* ReturnStatus = NULL);
OPENMAYA_EXPORT MStatus deleteNode(const MObject& node);
OPENMAYA_EXPORT MObject findNode(const MString& name);
// "node.attribute", by long or short attribute name; a null plug and kNotFound, silently, when
// there is no such plug.
OPENMAYA_EXPORT MPlug findPlug(const MString& nodeDotAttribute, MStatus* ReturnStatus = NULL);
// createNode, deleteNode, connect and disconnect show their problems as host errors.
// A new connection makes the destination dirty; a disconnected destination keeps its value.
OPENMAYA_EXPORT MStatus connect(const MPlug& source, const MPlug& destination);
OPENMAYA_EXPORT MStatus disconnect(const MPlug& source, const MPlug& destination);
OPENMAYA_EXPORT MStatus setCurrentTime(const MTime& time);
OPENMAYA_EXPORT MTime currentTime();

// Every line the host shows goes to the sink; without one, lines go to standard output in the
// host's style ("// Error: text", "// Warning: text", plain text for print).
enum class MessageKind { Info, Warning, Error, Output };
typedef void (*MessageSink)(MessageKind kind, const char* text, void* user);
OPENMAYA_EXPORT void setMessageSink(MessageSink sink, void* user);

// Called before (`done` false) and after (`done` true, with the status and the result) each
// statement of the outermost command text; the statements of procedures and sourced files are
// not reported. `line` is the statement's line in that text. Lets a batch runner echo results
// and name the line of a failure.
typedef void (*StatementHook)(int line, bool done, bool ok, const char* result, void* user);
OPENMAYA_EXPORT void setStatementHook(StatementHook hook, void* user);

// Live plug-in data objects the host holds; lets tests see that nothing leaks.
OPENMAYA_EXPORT unsigned liveDataObjects();

} // namespace fhost
