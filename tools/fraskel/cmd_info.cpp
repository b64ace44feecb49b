#include "commands.h"

#include <cstdio>

int cmdInfo(int, char**) {
    std::fprintf(stderr, "fraskel info: not available in this build\n");
    return 2;
}
