#pragma once
// Runs the fraskel tool as a user does, through a POSIX shell; the tool tests are native-only.

#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "temp_files.h"

namespace fraskel_test {

struct ToolRun {
    int status = -1; // exit status, -1 when the tool did not exit normally
    std::string out, err;
};

inline std::string readWhole(std::FILE* f) {
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    return text;
}

// `args` is a shell command line after the tool's name.
inline ToolRun fraskel(const std::string& args) {
    const std::string errFile =
        uniqueTempPath("fraskel_stderr_" + std::to_string(getpid()) + "_", ".txt").string();
    const std::string command = std::string(FRASKEL_BIN_DIR "/fraskel ") + args + " 2>" + errFile;
    ToolRun r;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    r.out = readWhole(p);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (std::FILE* e = std::fopen(errFile.c_str(), "r")) {
        r.err = readWhole(e);
        std::fclose(e);
    }
    std::remove(errFile.c_str());
    return r;
}

// Single quotes for the shell.
inline std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

} // namespace fraskel_test
