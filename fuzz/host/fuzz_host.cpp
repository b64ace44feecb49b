// Runs arbitrary text through the host's command interpreter against a fresh scene.
#include <fraskelhost/Host.h>
#include <maya/MGlobal.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
void discard(fhost::MessageKind, const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fhost::setMessageSink(discard, nullptr);
        fhost::setScriptPath(MStringArray());
        return true;
    }();
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Files and modules named by the input are outside the harness: reading a device or loading
    // a library says nothing about the interpreter.
    if (text.find("source") != std::string::npos || text.find("Plugin") != std::string::npos)
        return 0;
    fhost::newScene();
    fhost::forgetProcedures();
    MString result;
    MGlobal::executeCommand(MString(text.c_str()), result);
    return 0;
}
