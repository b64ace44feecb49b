// Object handles, function-set base, messages and the application object.
#include "Internal.h"

#include <maya/MDGContext.h>
#include <maya/MFnBase.h>
#include <maya/MGlobal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fhost {

namespace {
// The one shared App; it is created on the first call to app() and nothing here ever deletes it.
App* g_app = nullptr;
} // namespace

App::App() = default;

// g_app is assigned before registerBuiltins() and newScene() run, so any app() call made during
// that setup returns the same half-built instance instead of creating a second one.
App& app() {
    if (!g_app) {
        g_app = new App;
        registerBuiltins();
        newScene();
    }
    return *g_app;
}

// Copies exactly length() characters instead of stopping at the first null, so embedded nulls in
// the MString are kept.
std::string str(const MString& s) {
    return std::string(s.asChar(), s.length());
}

// An empty result means "no objection": the path is a regular file, does not exist, or its status
// could not be read. In the last two cases the later open reports the real reason. Any other
// result is a short phrase such as "a folder", meant to be placed into an error message.
std::string notRegularFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status;
    try {
        status = fs::status(fs::path(path), ec);
    } catch (...) { // a name the system cannot convert: opening it fails and says why
        return std::string();
    }
    if (ec) return std::string();
    switch (status.type()) {
    case fs::file_type::regular:
    case fs::file_type::not_found:
        return std::string();
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::character:
    case fs::file_type::block:
        return "a device";
    case fs::file_type::socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

// Status errors and names that cannot be converted both count as "does not exist".
bool pathExists(const std::string& path) {
    std::error_code ec;
    try {
        return std::filesystem::exists(std::filesystem::path(path), ec);
    } catch (...) { // a name the system cannot convert
        return false;
    }
}

// An installed sink gets every message and stdout gets none. Without a sink, Error and Warning
// lines carry a "// " prefix, Info gets a newline, and Output is written exactly as given.
void message(MessageKind kind, const std::string& text) {
    App& a = app();
    if (a.sink) {
        a.sink(kind, text.c_str(), a.sinkUser);
        return;
    }
    switch (kind) {
    case MessageKind::Error:
        std::printf("// Error: %s\n", text.c_str());
        break;
    case MessageKind::Warning:
        std::printf("// Warning: %s\n", text.c_str());
        break;
    case MessageKind::Info:
        std::printf("%s\n", text.c_str());
        break;
    case MessageKind::Output:
        std::fputs(text.c_str(), stdout);
        break;
    }
    // Flushing after each message keeps the output in order with anything else written to the
    // console.
    std::fflush(stdout);
}

void error(const char* who, const std::string& text) {
    // A null or empty who leaves the text unprefixed; otherwise who "loadPlugin" and text "No
    // module given" become "loadPlugin: No module given".
    message(MessageKind::Error, who && *who ? std::string(who) + ": " + text : text);
}

void warning(const char* who, const std::string& text) {
    message(MessageKind::Warning, who && *who ? std::string(who) + ": " + text : text);
}

// Passing a null sink sends later messages back to stdout.
void setMessageSink(MessageSink sink, void* user) {
    app().sink = sink;
    app().sinkUser = user;
}

Node::~Node() = default;

// A node without a type reports kDependencyNode. Built-in Time and Mesh types report their own
// kinds, and other nodes report kPluginDependNode when user is set.
MFn::Type Node::apiKind() const {
    if (!type) return MFn::kDependencyNode;
    switch (type->builtin) {
    case Builtin::Time:
        return MFn::kTime;
    case Builtin::Mesh:
        return MFn::kMesh;
    default:
        return user ? MFn::kPluginDependNode : MFn::kDependencyNode;
    }
}

// Each plug-in data object is counted and indexed by its MPxData pointer, so that forget() can see
// whether data made by a module is still alive.
PluginDataObject::PluginDataObject(MPxData* d, unsigned id)
    : Object(MFn::kPluginData), data(d), typeId(id) {
    App& a = app();
    ++a.liveData;
    a.dataIndex.emplace(d, this);
}

PluginDataObject::~PluginDataObject() {
    App& a = app();
    --a.liveData;
    auto it = a.dataIndex.find(data);
    // The index entry is erased only if it still points to this object: emplace leaves an existing
    // key in place, so an older entry for the same pointer may belong to another object.
    if (it != a.dataIndex.end() && it->second == this) a.dataIndex.erase(it);
    // Plug-in code: a throwing destructor must not take the host down.
    try {
        delete data;
    } catch (...) {
        error("", "A plug-in data destructor failed");
    }
}

unsigned liveDataObjects() {
    return app().liveData;
}

// Every new mesh data object starts with one UV set, named "map1".
MeshDataObject::MeshDataObject() : Object(MFn::kMeshData) {
    uvSets.resize(1);
    uvSets[0].name = "map1";
}

// A null or empty name selects the first set; a name that matches no set gives nullptr.
UVSet* MeshDataObject::uvSet(const MString* name) {
    if (uvSets.empty()) return nullptr;
    if (!name || name->length() == 0) return &uvSets[0];
    for (UVSet& set : uvSets)
        if (set.name == *name) return &set;
    return nullptr;
}

} // namespace fhost

// MObject
const MObject MObject::kNullObj;

MObject::MObject() : object_(nullptr) {}

// Handles share the object through retain/release counting, so each constructor retains and the
// destructor releases.
MObject::MObject(fhost::Object* object) : object_(object) {
    if (object_) object_->retain();
}

MObject::MObject(const MObject& other) : object_(other.object_) {
    if (object_) object_->retain();
}

MObject::~MObject() {
    if (object_) object_->release();
}

// The new object is retained before the old one is released, so self-assignment cannot drop the
// count to zero in between.
MObject& MObject::operator=(const MObject& other) {
    if (other.object_) other.object_->retain();
    fhost::Object* old = object_;
    object_ = other.object_;
    if (old) old->release();
    return *this;
}

// Dependency-node objects refine their kind through Node::apiKind, so a mesh node reports kMesh
// rather than kDependencyNode.
int MObject::apiType() const {
    if (!object_) return MFn::kInvalid;
    if (object_->kind() == MFn::kDependencyNode)
        return static_cast<fhost::Node*>(object_)->apiKind();
    return object_->kind();
}

// Kinds not listed here, including kBase, give "kInvalid".
const char* MObject::apiTypeStr() const {
    switch (apiType()) {
    case MFn::kDependencyNode:
        return "kDependencyNode";
    case MFn::kPluginDependNode:
        return "kPluginDependNode";
    case MFn::kTime:
        return "kTime";
    case MFn::kMesh:
        return "kMesh";
    case MFn::kTypedAttribute:
        return "kTypedAttribute";
    case MFn::kNumericAttribute:
        return "kNumericAttribute";
    case MFn::kUnitAttribute:
        return "kUnitAttribute";
    case MFn::kPluginData:
        return "kPluginData";
    case MFn::kMeshData:
        return "kMeshData";
    case MFn::kPlugin:
        return "kPlugin";
    default:
        return "kInvalid";
    }
}

// Function sets
MFnBase::MFnBase() = default;
MFnBase::~MFnBase() = default;
MFn::Type MFnBase::type() const {
    return MFn::kBase;
}

// With no attached object, the status is kInvalidParameter, and the null object is still returned.
MObject MFnBase::object(MStatus* ReturnStatus) const {
    if (ReturnStatus)
        *ReturnStatus = object_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
    return object_;
}

// Any object is accepted, including a null one, and the result is always kSuccess.
MStatus MFnBase::setObject(const MObject& object) {
    object_ = object;
    return MStatus::kSuccess;
}

MDGContext MDGContext::fsNormal;
MDGContext::MDGContext() = default;

// Messages
void MGlobal::displayInfo(const MString& text) {
    fhost::message(fhost::MessageKind::Info, fhost::str(text));
}
void MGlobal::displayWarning(const MString& text) {
    fhost::message(fhost::MessageKind::Warning, fhost::str(text));
}
void MGlobal::displayError(const MString& text) {
    fhost::message(fhost::MessageKind::Error, fhost::str(text));
}

int MGlobal::apiVersion() {
    return fhost::app().apiVersion;
}
