#include "commands.h"

#include <cstdio>

int cmdRun(int, char**) {
    std::fprintf(stderr, "fraskel run: not available in this build\n");
    return 2;
}
