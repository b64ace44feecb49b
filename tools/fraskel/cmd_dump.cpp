#include "commands.h"

#include <cstdio>

int cmdDump(int, char**) {
    std::fprintf(stderr, "fraskel dump: not available in this build\n");
    return 2;
}
