// fraskel run: runs host commands in batch, from script files or from the command line.

#include "commands.h"

#include "executable_dir.h"
#include "sequence.h"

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

#if defined(_WIN32)
// Parses the run arguments into an ordered list of script files and inline -c texts. It then sets
// up the host with a plugin search path, a message sink and a statement hook, runs each item
// through MGlobal::executeCommand, and tears the host down. One RunState is shared by both
// callbacks. The statement hook records the current line so that hostMessage can prefix errors
// with file and line, and hostMessage counts errors so that runItems can fail an item even when
// the command returns success. setUpHost must come before runItems, and tearDown unhooks both
// callbacks from the RunState.
const char kPathSeparator = ';';
// The same separator as text, spliced into the usage string at compile time.
#define FRASKEL_PATH_SEPARATOR_TEXT "';'"
#else
const char kPathSeparator = ':';
#define FRASKEL_PATH_SEPARATOR_TEXT "':'"
#endif

const char kUsage[] =
    "usage: fraskel run [options] (SCRIPT | -c COMMANDS)...\n"
    "\n"
    "Runs host commands in the stand-in host: each SCRIPT file, or the COMMANDS text after -c,\n"
    "in the order given, until one fails. Each statement's result is echoed as the host's\n"
    "script editor does ('// Result: ...'); errors go to standard error with the script's file\n"
    "and line. Scripts are sourced from the script's own folder and from the folder of this\n"
    "program (where Fraskel.mel lives). `loadPlugin NAME` finds a module named without a folder\n"
    "in the current folder, in the folder of this program, then in each folder of the variable\n"
    "FRASKEL_PLUGIN_PATH (separated by " FRASKEL_PATH_SEPARATOR_TEXT "), e.g.\n"
    "  fraskel run -c 'loadPlugin Fraskel_M85; createNode kvtObjSequence;'\n"
    "\n"
    "Exit status: 0 every command succeeded, 1 a command failed or the host reported an\n"
    "error ('// Error: ...'), 2 bad arguments.\n"
    "\n"
    "options:\n"
    "  --api V     host API version 7.0, 8.0 or 8.5 (default 8.5)\n"
    "  --no-echo   do not echo the statements' results\n";

// One argument in run order: inlineText marks text given after -c, and otherwise value is a script
// path.
struct Item {
    bool inlineText;
    std::string value;
};

// Where the statement being run stands, so that the host's errors can name it.
struct RunState {
    std::string source; // script file name, or "-c"
    int line = 0;       // 0: between statements
    bool echo = true;
    // Host errors seen so far. runItems compares it before and after each item, and tearDown turns
    // any count above zero into status 1.
    int errors = 0;
};

// Errors and warnings go to standard error only after standard output is flushed, so they appear
// in order with echoed results; info and raw output go to standard output. The prefix is
// 'file:line: ' during a statement and 'file: ' between statements, and there is none once source
// is cleared.
void hostMessage(fhost::MessageKind kind, const char* text, void* user) {
    auto* state = static_cast<RunState*>(user);
    std::string where;
    if (state->line > 0)
        where = state->source + ":" + std::to_string(state->line) + ": ";
    else if (!state->source.empty())
        where = state->source + ": ";
    switch (kind) {
    case fhost::MessageKind::Error:
        ++state->errors;
        std::fflush(stdout);
        std::fprintf(stderr, "// Error: %s%s\n", where.c_str(), text);
        break;
    case fhost::MessageKind::Warning:
        std::fflush(stdout);
        std::fprintf(stderr, "// Warning: %s%s\n", where.c_str(), text);
        break;
    case fhost::MessageKind::Info:
        std::printf("// %s\n", text);
        break;
    case fhost::MessageKind::Output:
        std::fputs(text, stdout);
        break;
    }
}

// Called with done false as a statement starts, to record its line, and with done true when it
// ends, to echo a non-empty result and reset line to 0. The third argument is ignored.
void statementHook(int line, bool done, bool, const char* result, void* user) {
    auto* state = static_cast<RunState*>(user);
    if (!done) {
        state->line = line;
        return;
    }
    if (state->echo && result && *result) std::printf("// Result: %s\n", result);
    state->line = 0;
}

// FRASKEL_PLUGIN_PATH split into folders.
void appendSearchPath(const char* text, MStringArray& folders) {
    if (!text) return;
    const std::string all = text;
    size_t begin = 0;
    // Empty pieces are skipped. For 'a::b', begin goes 0, 2, 3 and then 5, which passes the end,
    // so only 'a' and 'b' are added; a trailing separator adds nothing.
    while (begin <= all.size()) {
        size_t end = all.find(kPathSeparator, begin);
        if (end == std::string::npos) end = all.size();
        if (end > begin) folders.append(all.substr(begin, end - begin).c_str());
        begin = end + 1;
    }
}

// api is the version times 100, so 8.5 is 850, the form passed to setApiVersion.
struct Options {
    std::vector<Item> items;
    int api = 850;
    bool echo = true;
};

// 0 to go on, -1 after --help, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value, error;
        int used = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (arg == "--no-echo") {
            o.echo = false;
        } else if (arg == "-c") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fraskel run: -c needs a value\n");
                return 2;
            }
            o.items.push_back(Item{true, argv[++i]});
        } else if ((used = parseOptionValue(argc, argv, i, "--api", value, error)) != 0) {
            if (used < 0) {
                std::fprintf(stderr, "fraskel run: %s\n", error.c_str());
                return 2;
            }
            // The count from parseOptionValue includes the option itself, and the for loop adds
            // one more, hence used - 1.
            i += used - 1;
            if (value == "8.5" || value == "850") {
                o.api = 850;
            } else if (value == "8.0" || value == "8" || value == "800") {
                o.api = 800;
            } else if (value == "7.0" || value == "7" || value == "700") {
                o.api = 700;
            } else {
                std::fprintf(stderr, "fraskel run: --api takes 7.0, 8.0 or 8.5, got '%s'\n",
                             value.c_str());
                return 2;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "fraskel run: unknown option '%s'\n\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            o.items.push_back(Item{false, arg});
        }
    }
    // Having nothing to run is a usage error with status 2.
    if (o.items.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}

// The program's folder comes before the folders of FRASKEL_PLUGIN_PATH in the plugin path. Both
// callbacks receive the same RunState, and a new scene starts before any item runs.
void setUpHost(const std::string& binDir, RunState& state) {
    MStringArray pluginPath;
    pluginPath.append(binDir.c_str());
    appendSearchPath(std::getenv("FRASKEL_PLUGIN_PATH"), pluginPath);
    fhost::setPluginPath(pluginPath);
    fhost::setMessageSink(&hostMessage, &state);
    fhost::setStatementHook(&statementHook, &state);
    fhost::newScene();
}

// 0 when every item ran without an error; the first that fails stops the run.
int runItems(const std::vector<Item>& items, const std::string& binDir, RunState& state) {
    for (const Item& item : items) {
        MStringArray scriptPath;
        MString text;
        if (item.inlineText) {
            text = item.value.c_str();
            scriptPath.append(".");
            state.source = "-c";
        } else {
            MString problem;
            if (!fhost::readScript(item.value.c_str(), text, problem)) {
                std::fprintf(stderr, "fraskel run: cannot read %s: %s\n", item.value.c_str(),
                             problem.asChar());
                return 1;
            }
            const fs::path folder = fs::path(item.value).parent_path();
            scriptPath.append(folder.empty() ? "." : folder.string().c_str());
            state.source = item.value;
        }
        scriptPath.append(binDir.c_str());
        fhost::setScriptPath(scriptPath);
        const int errorsBefore = state.errors;
        const bool ok = MGlobal::executeCommand(text, false, false);
        std::fflush(stdout);
        // An item fails when executeCommand returns false or when any error message arrived while
        // it ran, so an error reported inside a command that still returns success also stops the
        // run.
        if (!ok || state.errors != errorsBefore) return 1;
    }
    return 0;
}

// Clears source and line first, so messages during teardown carry no prefix. The statement hook is
// removed before the scene reset and plugin unloading, but the message sink stays until after
// them, so errors there are still counted and can turn the status to 1.
int tearDown(RunState& state, int status) {
    std::fflush(stdout);
    state.source.clear();
    state.line = 0;
    fhost::setStatementHook(nullptr, nullptr);
    // Leave no plug-in loaded: unloading runs its uninitialize.
    fhost::newScene();
    const MStringArray loaded = fhost::loadedPlugins();
    for (unsigned i = 0; i < loaded.length(); ++i)
        fhost::unloadPlugin(loaded[i]);
    fhost::setMessageSink(nullptr, nullptr);
    if (state.errors > 0) status = 1;
    // A final flush failure or stream error on standard output fails the run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "fraskel run: cannot write the output\n");
        status = 1;
    }
    return status;
}

} // namespace

// parseOptions gives 0 to go on, -1 after --help (exit 0), or an exit status. An API version the
// host refuses exits with 2 before the host is set up.
int cmdRun(int argc, char** argv) {
    Options o;
    if (const int status = parseOptions(argc, argv, o)) return status < 0 ? 0 : status;

    // set up the host
    if (!fhost::setApiVersion(o.api)) return 2;
    const std::string binDir = executableDir();
    RunState state;
    state.echo = o.echo;
    setUpHost(binDir, state);

    // run the scripts and commands in order, then let go of the host
    const int status = runItems(o.items, binDir, state);
    return tearDown(state, status);
}
