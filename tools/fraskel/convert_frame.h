#pragma once
// What `dump` and `info` share: one FILE.obj argument, and the frame converted as the plug-in does.
#include "nvio/nvobjreader.h"

#include <cstdint>
#include <cstdio>
#include <vector>

// Named apart from the sequence library's ConvertedFrame: both live in one executable.
struct SingleFrame {
    uint32_t numVertices = 0;
    std::vector<int32_t> indices;
    std::vector<float> positions, normals, tangents, binormals, texCoords;
    nvObjReader reader;
};

// Reads the single FILE.obj argument of `fraskel NAME`. Returns -1 with *file set to go on, or
// the exit status to return at once (0 after --help, 2 for bad arguments).
int parseFileArgument(const char* name, int argc, char** argv, void (*usage)(std::FILE*),
                      const char** file);

// Converts the file into frame; on failure prints the reader's reason and returns false.
bool convertFrame(const char* name, const char* file, SingleFrame& frame);
