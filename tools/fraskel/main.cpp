/*
 * Dispatches the fraskel command line. Version and help are handled first. Otherwise the first
 * argument picks a command from the table, which runs on the remaining arguments. A command's own
 * status passes through; an escaping exception or an unwritable stdout gives 1, and bad usage
 * gives 2.
 */
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* summary;
};

const Command kCommands[] = {
    {"check", cmdCheck, "convert every frame of a sequence and report gaps, failures and changes"},
    {"convert", cmdConvert, "convert an OBJ sequence into one binary glTF 2.0 file (.glb)"},
    {"dump", cmdDump, "convert one OBJ frame and write it as JSON"},
    {"info", cmdInfo, "summarise OBJ files: counts, splits, bounding box, what was left out"},
    {"play", cmdPlay, "load the plug-in into the stand-in host and play a sequence"},
    {"render", cmdRender, "draw converted frames as PNG pictures or a contact sheet"},
    {"run", cmdRun, "run host commands from a script file or -c TEXT"},
    {"view", cmdView, "write one HTML page that plays a sequence in a browser"},
};

void usage(std::FILE* out) {
    std::fprintf(out, "usage: fraskel COMMAND [ARGS...]\n\ncommands:\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  %-7s %s\n", c.name, c.summary);
    std::fprintf(out, "\n'fraskel help COMMAND' describes a command; 'fraskel --version' names "
                      "this build.\n");
}

// Output that could not be written (a full disk, say) fails the command, whatever it is.
int finished(const char* name, int status) {
    // Buffered write errors only surface at the flush. A command that already failed keeps its own
    // status rather than becoming 1.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == 0) {
        std::fprintf(stderr, "fraskel %s: cannot write to standard output\n", name);
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "version")) {
        std::printf("fraskel %s\n", FRASKEL_VERSION);
        return 0;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        if (argc == 2) {
            usage(stdout);
            return 0;
        }
        // help COMMAND: the command's own usage.
        for (const Command& c : kCommands) {
            if (!std::strcmp(argv[2], c.name)) {
                // The string is copied into a writable array because commands take char**.
                char help[] = "--help";
                char* args[] = {help, nullptr};
                // The command runs as if given only --help, so it prints its own usage and returns
                // its own status.
                return c.run(1, args);
            }
        }
        std::fprintf(stderr, "fraskel help: unknown command '%s'\n\n", argv[2]);
        usage(stderr);
        return 2;
    }
    for (const Command& c : kCommands) {
        if (!std::strcmp(argv[1], c.name)) {
            // An exception escaping a command becomes a one-line message and status 1. In that
            // case the output check in finished is skipped.
            try {
                return finished(c.name, c.run(argc - 2, argv + 2));
            } catch (const std::bad_alloc&) {
                std::fprintf(stderr, "fraskel %s: out of memory\n", c.name);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "fraskel %s: %s\n", c.name, e.what());
            }
            return 1;
        }
    }
    std::fprintf(stderr, "fraskel: unknown command '%s'\n\n", argv[1]);
    usage(stderr);
    return 2;
}
