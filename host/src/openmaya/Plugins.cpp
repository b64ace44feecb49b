// Plug-in modules: loading, the API version check, registration through MFnPlugin, unloading.
#include "Internal.h"
#include "ModuleHeaders.h"

#include <maya/MFnPlugin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#if defined(__GLIBC__)
#include <link.h>
#endif
#endif

namespace fhost {

namespace {

#if defined(_WIN32)
// On failure this returns a null handle, and why holds the system error code as text.
void* openModule(const MString& path, std::string& why) {
    HMODULE h = LoadLibraryA(path.asChar());
    if (!h) {
        char text[64];
        std::snprintf(text, sizeof text, "system error %lu",
                      static_cast<unsigned long>(GetLastError()));
        why = text;
    }
    return reinterpret_cast<void*>(h);
}
void* findExport(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}
void closeModule(void* module) {
    FreeLibrary(reinterpret_cast<HMODULE>(module));
}
#else
// On failure why holds dlerror()'s text. RTLD_NOW resolves every symbol at load time, so a missing
// one fails here rather than at its first call. RTLD_LOCAL keeps the module's symbols out of the
// global namespace.
void* openModule(const MString& path, std::string& why) {
    // A bare file name in the current folder is meant, not one on the library search path.
    std::string p = str(path);
    // For example, "foo.so" becomes "./foo.so", while any path that contains a slash is used
    // unchanged.
    if (p.find('/') == std::string::npos) p = "./" + p;
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        why = e ? e : "unknown reason";
    }
    return h;
}
void* findExport(void* module, const char* name) {
    return dlsym(module, name);
}
void closeModule(void* module) {
    dlclose(module);
}
#endif

// Accepts one to nine decimal digits, ending at a null or at limit, so "850" gives 850. Empty
// text, any non-digit, or a tenth digit gives false before the int can overflow.
bool parseApiVersion(const char* text, size_t limit, int& version) {
    int value = 0;
    size_t i = 0;
    for (; i < limit && text[i]; ++i) {
        if (text[i] < '0' || text[i] > '9' || i >= 9) return false;
        value = value * 10 + (text[i] - '0');
    }
    if (i == 0) return false;
    version = value;
    return true;
}

// The MApiVersion export is the text itself (a character array); a module that exports a
// pointer to the text instead is accepted too where the two can be told apart.
bool readApiVersion(const void* symbol, int& version) {
    // Without size information, at most 16 bytes are read.
    const char* text = static_cast<const char*>(symbol);
    size_t limit = 16;
#if !defined(_WIN32) && defined(__GLIBC__)
    Dl_info info;
    void* extra = nullptr;
    // On glibc, the symbol-table entry gives the export's size. A size equal to a pointer's means
    // the export may be a pointer to the text. The pointer is followed only if its target lies in
    // the same loaded module, and the limit then returns to 16.
    if (dladdr1(symbol, &info, &extra, RTLD_DL_SYMENT) && extra) {
        const ElfW(Sym)* entry = static_cast<const ElfW(Sym)*>(extra);
        size_t size = entry->st_size;
        if (size == sizeof(const char*)) {
            const char* pointed = nullptr;
            std::memcpy(&pointed, symbol, sizeof pointed);
            Dl_info target;
            if (pointed && dladdr(pointed, &target) && target.dli_fbase == info.dli_fbase) {
                text = pointed;
                size = 16;
            }
        }
        // Reading stops at the symbol's size, so a char[4] holding "850" is read for at most four
        // bytes even without a terminator.
        if (size > 0 && size < limit) limit = size;
    }
#endif
    if (parseApiVersion(text, limit, version)) return true;
#if defined(_WIN32)
    // Exports carry no size here: what is not the text itself may be a pointer to it, which
    // points back into the module's own image.
    const char* pointed = nullptr;
    // The export's first bytes are read as a pointer and followed only if both addresses share one
    // allocation base, that is, the module's own image.
    std::memcpy(&pointed, symbol, sizeof pointed);
    MEMORY_BASIC_INFORMATION at, target;
    if (pointed && VirtualQuery(symbol, &at, sizeof at) &&
        VirtualQuery(pointed, &target, sizeof target) && at.AllocationBase == target.AllocationBase)
        return parseApiVersion(pointed, limit, version);
#endif
    return false;
}

// Renders the version as major.minor: 850 gives 850/100 = 8 and (850/10)%10 = 5, so "8.5"; 700
// gives "7.0".
std::string apiText(int version) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", version / 100, (version / 10) % 10);
    return text;
}

// Strips the folder and the last extension, so "/a/b/foo.so" gives "foo". A dot at position 0 is
// kept, so ".x" stays ".x".
MString baseName(const MString& path) {
    std::string p = str(path);
    size_t slash = p.find_last_of("/\\");
    if (slash != std::string::npos) p = p.substr(slash + 1);
    size_t dot = p.rfind('.');
    if (dot != std::string::npos && dot > 0) p = p.substr(0, dot);
    return MString(p.c_str());
}

// An exact name or path match wins first. Only then is the base name tried, so "plugins/foo.so"
// finds a plug-in named "foo".
Plugin* findPlugin(const MString& nameOrPath) {
    for (auto& p : app().plugins)
        if (p->name == nameOrPath || p->path == nameOrPath) return p.get();
    MString base = baseName(nameOrPath);
    for (auto& p : app().plugins)
        if (p->name == base) return p.get();
    return nullptr;
}

// Gives null for any object that is not a plug-in object. It also gives null for the object of a
// plug-in that forget() has already detached.
Plugin* pluginOf(const MObject& object) {
    if (object.apiType() != MFn::kPlugin) return nullptr;
    return static_cast<PluginObject*>(object.hostObject())->plugin;
}

// Removes every node type and data type the plug-in still has registered, nodes first.
void removeRegistrations(Plugin* plugin) {
    App& a = app();
    // Walks from the end, so that if removeNodeType erases from nodeTypes, the entries still to be
    // visited keep their indices.
    for (size_t i = a.nodeTypes.size(); i-- > 0;)
        if (a.nodeTypes[i]->plugin == plugin) removeNodeType(a.nodeTypes[i].get());
    a.dataTypes.erase(std::remove_if(a.dataTypes.begin(), a.dataTypes.end(),
                                     [plugin](const DataType& t) { return t.plugin == plugin; }),
                      a.dataTypes.end());
}

void forget(Plugin* plugin, bool unmap, const std::vector<unsigned>& dataIds) {
    App& a = app();
    // Detaches the plug-in's object before the Plugin is destroyed, so MFnPlugin sets still
    // holding that object then find no plug-in.
    static_cast<PluginObject*>(plugin->object.hostObject())->plugin = nullptr;
    // The handle is copied first because erasing the unique_ptr entry destroys the Plugin.
    void* handle = plugin->handle;
    for (size_t i = 0; i < a.plugins.size(); ++i) {
        if (a.plugins[i].get() == plugin) {
            a.plugins.erase(a.plugins.begin() + static_cast<long>(i));
            break;
        }
    }
    // Static plug-ins have no handle, and callers can ask to keep the module mapped.
    if (!handle || !unmap) return;
    // Data objects made by the module still alive somewhere need its code to be destroyed.
    for (const auto& entry : a.dataIndex)
        if (std::find(dataIds.begin(), dataIds.end(), entry.second->typeId) != dataIds.end())
            return;
    closeModule(handle);
}

// The plug-in is added to the list before initialize runs, so it can be found during its own
// initialisation. loading marks it as the one initialising, which MFnPlugin checks and
// unloadPlugin refuses; the previous value is restored afterwards, so nested loads work. A thrown
// exception counts as kFailure.
MStatus initialise(const char* who, std::unique_ptr<Plugin> owned, MString* pluginName) {
    App& a = app();
    Plugin* plugin = owned.get();
    PluginObject* object = new PluginObject;
    object->plugin = plugin;
    plugin->object = MObject(object);
    a.plugins.push_back(std::move(owned));
    std::vector<unsigned> noData;
    Plugin* previous = a.loading;
    a.loading = plugin;
    MStatus status;
    try {
        status = plugin->initialize(plugin->object);
    } catch (...) {
        status = MStatus::kFailure;
    }
    a.loading = previous;
    if (!status) {
        error(who,
              "initializePlugin of " + str(plugin->name) + " failed " + str(status.errorString()));
        // A failing module must take back what it registered: not every host cleans up after it.
        std::vector<unsigned> ids;
        std::string left;
        for (const DataType& t : a.dataTypes) {
            if (t.plugin != plugin) continue;
            ids.push_back(t.id.id());
            left += (left.empty() ? "" : ", ") + ("data type " + str(t.name));
        }
        for (const auto& t : a.nodeTypes)
            if (t->plugin == plugin)
                left += (left.empty() ? "" : ", ") + ("node type " + str(t->name));
        if (!left.empty())
            warning(who, str(plugin->name) + " failed but left registered: " + left + "; removed");
        removeRegistrations(plugin);
        forget(plugin, true, ids);
        return MStatus::kFailure;
    }
    if (pluginName) *pluginName = plugin->name;
    return MStatus::kSuccess;
}

} // namespace

// Order matters here: resolve the file, check its headers, map it, require the three exports,
// check the version, and only then run initializePlugin.
MStatus loadPluginImpl(const char* who, const MString& path, MString* pluginName) {
    if (path.length() == 0) {
        error(who, "No module given");
        return MStatus::kInvalidParameter;
    }
    MString name = baseName(path);
    // A module whose base name is already loaded is not loaded again. The call succeeds and
    // reports the existing name.
    if (Plugin* loaded = findPlugin(name)) {
        if (pluginName) *pluginName = loaded->name;
        return MStatus::kSuccess;
    }
    // "loadPlugin Name" means Name plus the platform's module suffix when no such file exists;
    // a name without a folder is looked for along the plug-in path when it is not here.
    const std::string suffix = str(moduleSuffix());
    // A path that already ends with the suffix is kept. Otherwise, a file that exists as given is
    // kept, and failing that the suffix is appended: "foo" with no such file becomes "foo.so" off
    // Windows.
    auto withSuffix = [&](const std::string& p) {
        if (p.size() >= suffix.size() &&
            p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
            return p;
        return pathExists(p) ? p : p + suffix;
    };
    std::string p = withSuffix(str(path));
    // The search runs only for a bare name that is not found here. Empty folders are skipped and
    // the first existing candidate wins. If none exists, p stays as the local candidate and the
    // open below reports the failure.
    if (!pathExists(p) && p.find('/') == std::string::npos && p.find('\\') == std::string::npos) {
        const MStringArray& folders = app().pluginPath;
        for (unsigned i = 0; i < folders.length(); ++i) {
            std::string folder = str(folders[i]);
            if (folder.empty()) continue;
            if (folder.back() != '/' && folder.back() != '\\') folder += '/';
            const std::string candidate = withSuffix(folder + str(path));
            if (pathExists(candidate)) {
                p = candidate;
                break;
            }
        }
    }
    const MString file(p.c_str());
    std::string why;
    // checkModuleHeaders runs before any of the module's code is mapped.
    if (!checkModuleHeaders(str(file), why)) {
        error(who, "Cannot load module " + str(path) + ": " + why);
        return MStatus::kFailure;
    }
    void* handle = openModule(file, why);
    if (!handle) {
        error(who, "Cannot load module " + str(path) + ": " + why);
        return MStatus::kFailure;
    }
    EntryPoint init = reinterpret_cast<EntryPoint>(findExport(handle, "initializePlugin"));
    EntryPoint uninit = reinterpret_cast<EntryPoint>(findExport(handle, "uninitializePlugin"));
    const void* versionSymbol = findExport(handle, "MApiVersion");
    // All three exports are required, and the first one missing is named; the module is closed
    // again before returning.
    const char* missing = !init            ? "initializePlugin"
                          : !uninit        ? "uninitializePlugin"
                          : !versionSymbol ? "MApiVersion"
                                           : nullptr;
    if (missing) {
        closeModule(handle);
        error(who, str(path) + " is not a plug-in module: it does not export " + missing);
        return MStatus::kFailure;
    }
    int version = 0;
    if (!readApiVersion(versionSymbol, version)) {
        closeModule(handle);
        error(who, str(path) + " has an unreadable MApiVersion");
        return MStatus::kFailure;
    }
    // Only modules built for a newer API are refused, and an equal or older one loads. With the
    // host at 800, a module with 850 is rejected as "8.5".
    if (version > app().apiVersion) {
        closeModule(handle);
        error(who, str(path) + " was built for host API " + apiText(version) + " (MApiVersion " +
                       std::to_string(version) + ") and cannot run in this host (API " +
                       apiText(app().apiVersion) + ")");
        return MStatus::kFailure;
    }
    auto plugin = std::make_unique<Plugin>();
    // The plug-in keeps the base name and the path exactly as the caller gave it, not the resolved
    // file.
    plugin->name = name;
    plugin->path = path;
    plugin->handle = handle;
    plugin->initialize = init;
    plugin->uninitialize = uninit;
    return initialise(who, std::move(plugin), pluginName);
}

// Unloading is refused while the plug-in is initialising or while a node computes.
MStatus unloadPluginImpl(const char* who, const MString& nameOrPath) {
    App& a = app();
    Plugin* plugin = findPlugin(nameOrPath);
    if (!plugin) {
        error(who, "Plug-in is not loaded: " + str(nameOrPath));
        return MStatus::kNotFound;
    }
    if (a.loading == plugin) {
        error(who, "Plug-in " + str(plugin->name) + " is still initialising");
        return MStatus::kFailure;
    }
    if (a.computing) {
        error(who, "Plug-ins cannot be unloaded while a node computes");
        return MStatus::kFailure;
    }
    // Data type ids are gathered before uninitialize runs. Its deregisterData calls can erase
    // these entries, and forget() still needs the ids to decide whether to unmap.
    std::vector<unsigned> dataIds;
    for (const DataType& t : a.dataTypes)
        if (t.plugin == plugin) dataIds.push_back(t.id.id());
    // Nodes of the plug-in's types go first: their code is about to disappear.
    for (size_t i = a.nodeTypes.size(); i-- > 0;) {
        NodeType* type = a.nodeTypes[i].get();
        if (type->plugin != plugin) continue;
        // Nodes are deleted from the end of the list, one type at a time, while the plug-in's code
        // is still mapped.
        for (size_t n = a.nodes.size(); n-- > 0;) {
            Node* node = static_cast<Node*>(a.nodes[n].hostObject());
            if (node->type == type) deleteNodeNow(node);
        }
    }
    Plugin* previous = a.loading;
    a.loading = plugin;
    MStatus status;
    try {
        status = plugin->uninitialize(plugin->object);
    } catch (...) {
        status = MStatus::kFailure;
    }
    a.loading = previous;
    // A failed uninitialize is only a warning. Registrations are removed and the plug-in is
    // forgotten anyway, and the call still returns kSuccess.
    if (!status)
        warning(who, "uninitializePlugin of " + str(plugin->name) + " failed " +
                         str(status.errorString()));
    removeRegistrations(plugin);
    forget(plugin, true, dataIds);
    return MStatus::kSuccess;
}

void setPluginPath(const MStringArray& folders) {
    app().pluginPath = folders;
}

// Any exception escaping the implementation becomes kInsufficientMemory; unloadPlugin does the
// same.
MStatus loadPlugin(const MString& path, MString* pluginName) {
    try {
        return loadPluginImpl("loadPlugin", path, pluginName);
    } catch (...) {
        return MStatus::kInsufficientMemory;
    }
}

MStatus unloadPlugin(const MString& nameOrPath) {
    try {
        return unloadPluginImpl("unloadPlugin", nameOrPath);
    } catch (...) {
        return MStatus::kInsufficientMemory;
    }
}

// Unlike loadPlugin, a name that is already loaded is an error here. The name also serves as the
// path, so findPlugin matches it either way.
MStatus loadStaticPlugin(const MString& name, PluginEntryPoint initialize,
                         PluginEntryPoint uninitialize) {
    if (!initialize || !uninitialize || name.length() == 0) return MStatus::kInvalidParameter;
    if (findPlugin(name)) {
        error("loadPlugin", "A plug-in named " + str(name) + " is already loaded");
        return MStatus::kFailure;
    }
    auto plugin = std::make_unique<Plugin>();
    plugin->name = name;
    plugin->path = name;
    plugin->initialize = initialize;
    plugin->uninitialize = uninitialize;
    return initialise("loadPlugin", std::move(plugin), nullptr);
}

bool isPluginLoaded(const MString& nameOrPath) {
    return findPlugin(nameOrPath) != nullptr;
}

MStringArray loadedPlugins() {
    MStringArray names;
    for (auto& p : app().plugins)
        names.append(p->name);
    return names;
}

int apiVersion() {
    return app().apiVersion;
}

// Only 700, 800 and 850 are accepted, and any other value leaves the current version unchanged.
MStatus setApiVersion(int version) {
    if (version != 700 && version != 800 && version != 850) return MStatus::kInvalidParameter;
    app().apiVersion = version;
    return MStatus::kSuccess;
}

MString moduleSuffix() {
#if defined(_WIN32)
    return MString(".dll");
#else
    return MString(".so");
#endif
}

} // namespace fhost

using namespace fhost;

// requiredApiVersion is ignored. The set binds only to plug-in objects, and anything else gives
// kInvalidParameter with no object attached.
MFnPlugin::MFnPlugin(MObject& object, const char* vendor, const char* version,
                     const char* requiredApiVersion, MStatus* ReturnStatus) {
    (void)requiredApiVersion;
    Plugin* plugin = pluginOf(object);
    if (plugin) {
        setObject(object);
        // Only the initialising call names the plug-in; later function sets pass placeholders.
        if (app().loading == plugin && plugin->vendor.length() == 0) {
            plugin->vendor = vendor ? vendor : "";
            plugin->version = version ? version : "";
        }
    }
    if (ReturnStatus) *ReturnStatus = plugin ? MStatus::kSuccess : MStatus::kInvalidParameter;
}

MFnPlugin::~MFnPlugin() = default;
MFn::Type MFnPlugin::type() const {
    return MFn::kPlugin;
}

MString MFnPlugin::vendor(MStatus* ReturnStatus) const {
    Plugin* p = pluginOf(object_);
    if (ReturnStatus) *ReturnStatus = p ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return p ? p->vendor : MString();
}
MString MFnPlugin::version(MStatus* ReturnStatus) const {
    Plugin* p = pluginOf(object_);
    if (ReturnStatus) *ReturnStatus = p ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return p ? p->version : MString();
}
// Reports the host's API version, not the MApiVersion the module declared.
MString MFnPlugin::apiVersion(MStatus* ReturnStatus) const {
    if (ReturnStatus) *ReturnStatus = MStatus::kSuccess;
    char text[16];
    std::snprintf(text, sizeof text, "%d", app().apiVersion);
    return MString(text);
}
MString MFnPlugin::name(MStatus* ReturnStatus) const {
    Plugin* p = pluginOf(object_);
    if (ReturnStatus) *ReturnStatus = p ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return p ? p->name : MString();
}

// A set with no live plug-in, such as one whose plug-in was already forgotten, gives kFailure.
// Exceptions from registration become kInsufficientMemory.
MStatus MFnPlugin::registerNode(const MString& typeName, const MTypeId& typeId,
                                MCreatorFunction creatorFunction, MInitializeFunction initFunction,
                                MPxNode::Type, const MString*) {
    Plugin* p = pluginOf(object_);
    if (!p) return MStatus::kFailure;
    try {
        return registerNodeType("registerNode", typeName, typeId, creatorFunction, initFunction,
                                Builtin::None, p);
    } catch (...) {
        return MStatus::kInsufficientMemory;
    }
}

// Only a node type registered by this same plug-in can be removed through its function set.
MStatus MFnPlugin::deregisterNode(const MTypeId& typeId) {
    Plugin* p = pluginOf(object_);
    NodeType* type = findNodeType(typeId);
    if (!p || !type || type->plugin != p) {
        error("deregisterNode",
              "The plug-in has no node type with id " + std::to_string(typeId.id()));
        return MStatus::kFailure;
    }
    return removeNodeType(type);
}

MStatus MFnPlugin::registerData(const MString& typeName, const MTypeId& typeId,
                                MCreatorFunction creatorFunction, MPxData::Type) {
    Plugin* p = pluginOf(object_);
    if (!p) return MStatus::kFailure;
    if (typeName.length() == 0 || !creatorFunction) {
        error("registerData", "A data type needs a name and a creator");
        return MStatus::kInvalidParameter;
    }
    // A clash on either the name or the id with any registered data type, from any plug-in, is
    // refused.
    for (const DataType& t : app().dataTypes) {
        if (t.name == typeName || t.id == typeId) {
            error("registerData", "A data type named " + str(typeName) + " or with id " +
                                      std::to_string(typeId.id()) + " is already registered");
            return MStatus::kFailure;
        }
    }
    DataType t;
    t.name = typeName;
    t.id = typeId;
    t.creator = creatorFunction;
    t.plugin = p;
    app().dataTypes.push_back(t);
    return MStatus::kSuccess;
}

MStatus MFnPlugin::deregisterData(const MTypeId& typeId) {
    Plugin* p = pluginOf(object_);
    App& a = app();
    for (size_t i = 0; i < a.dataTypes.size(); ++i) {
        // A null plug-in matches nothing, so a detached set always ends in the error below.
        if (a.dataTypes[i].id == typeId && a.dataTypes[i].plugin == p && p) {
            a.dataTypes.erase(a.dataTypes.begin() + static_cast<long>(i));
            return MStatus::kSuccess;
        }
    }
    error("deregisterData", "The plug-in has no data type with id " + std::to_string(typeId.id()));
    return MStatus::kFailure;
}
