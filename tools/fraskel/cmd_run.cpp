// fraskel run: runs host commands in batch, from script files or from the command line.

#include "commands.h"

#include "executable_dir.h"

#include <fraskelhost/Host.h>
#include <maya/MGlobal.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: fraskel run [--api V] (SCRIPT | -c COMMANDS)...\n"
    "\n"
    "Runs host commands in the stand-in host: each SCRIPT file, or the COMMANDS text after -c,\n"
    "in the order given, until one fails. Scripts are sourced from the script's own folder and\n"
    "from the folder of this program (where the plug-in modules and Fraskel.mel live), e.g.\n"
    "  fraskel run -c 'loadPlugin \"build/release/bin/Fraskel_M85.so\"; createNode "
    "kvtObjSequence;'\n"
    "Exit status 1 when a command failed.\n"
    "\n"
    "options:\n"
    "  --api V   host API version 7.0, 8.0 or 8.5 (default 8.5)\n";

// The whole script, read in large blocks.
bool readScript(const char* path, std::string& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        text.append(block, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

struct Item {
    bool inlineText;
    std::string value;
};

} // namespace

int cmdRun(int argc, char** argv) {
    std::vector<Item> items;
    int api = 850;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "-c" || arg == "--api") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fraskel run: %s needs a value\n", arg.c_str());
                return 2;
            }
            const std::string value = argv[++i];
            if (arg == "-c") {
                items.push_back(Item{true, value});
            } else if (value == "8.5" || value == "850") {
                api = 850;
            } else if (value == "8.0" || value == "8" || value == "800") {
                api = 800;
            } else if (value == "7.0" || value == "7" || value == "700") {
                api = 700;
            } else {
                std::fprintf(stderr, "fraskel run: --api takes 7.0, 8.0 or 8.5, got '%s'\n",
                             value.c_str());
                return 2;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "fraskel run: unknown option '%s'\n\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            items.push_back(Item{false, arg});
        }
    }
    if (items.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    if (!fhost::setApiVersion(api)) return 2;
    const std::string binDir = executableDir();
    fhost::newScene();

    int status = 0;
    for (const Item& item : items) {
        MStringArray scriptPath;
        std::string text;
        if (item.inlineText) {
            text = item.value;
            scriptPath.append(".");
        } else {
            if (!readScript(item.value.c_str(), text)) {
                std::fprintf(stderr, "fraskel run: cannot read %s: %s\n", item.value.c_str(),
                             std::strerror(errno));
                status = 1;
                break;
            }
            const fs::path folder = fs::path(item.value).parent_path();
            scriptPath.append(folder.empty() ? "." : folder.string().c_str());
        }
        scriptPath.append(binDir.c_str());
        fhost::setScriptPath(scriptPath);
        std::fflush(stdout);
        if (!MGlobal::executeCommand(MString(text.c_str(), int(text.size())), true, false)) {
            status = 1;
            break;
        }
    }
    std::fflush(stdout);
    // Leave no plug-in loaded: unloading runs its uninitialize.
    fhost::newScene();
    const MStringArray loaded = fhost::loadedPlugins();
    for (unsigned i = 0; i < loaded.length(); ++i)
        fhost::unloadPlugin(loaded[i]);
    return status;
}
