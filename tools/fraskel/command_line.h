#pragma once
// How the commands refuse bad arguments: one line on stderr naming the command, exit status 2.

#include <cstdio>
#include <string>

inline int badArguments(const char* command, const std::string& message) {
    std::fprintf(stderr, "fraskel %s: %s\n", command, message.c_str());
    return 2;
}

// The message, a blank line and the command's usage.
inline int badArgumentsWithUsage(const char* command, const std::string& message,
                                 void (*usage)(std::FILE*)) {
    std::fprintf(stderr, "fraskel %s: %s\n\n", command, message.c_str());
    usage(stderr);
    return 2;
}
