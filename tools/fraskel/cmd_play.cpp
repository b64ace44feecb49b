#include "commands.h"

#include <cstdio>

int cmdPlay(int, char**) {
    std::fprintf(stderr, "fraskel play: not available in this build\n");
    return 2;
}
