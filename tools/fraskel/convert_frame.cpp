/*
 * Handles the argument and conversion steps shared by the single-file commands. parseFileArgument
 * accepts exactly one FILE.obj and returns -1 to go on. convertFrame then fills every SingleFrame
 * stream through the frame's own nvObjReader.
 */
#include "convert_frame.h"

#include <cstring>

int parseFileArgument(const char* name, int argc, char** argv, void (*usage)(std::FILE*),
                      const char** file) {
    *file = nullptr;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            usage(stdout);
            return 0;
        }
        // A lone "-" is not treated as an option, so it is taken as the file argument.
        if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "fraskel %s: unknown option '%s'\n", name, a);
            usage(stderr);
            return 2;
        }
        if (*file) {
            std::fprintf(stderr, "fraskel %s: unexpected argument '%s' (one file only)\n", name, a);
            return 2;
        }
        *file = a;
    }
    if (!*file) {
        std::fprintf(stderr, "fraskel %s: missing argument FILE.obj\n", name);
        usage(stderr);
        return 2;
    }
    // -1 is the go-on value because 0 and 2 are both real exit statuses.
    return -1;
}

bool convertFrame(const char* name, const char* file, SingleFrame& f) {
    if (!f.reader.read(file, f.numVertices, f.indices, f.positions, f.normals, f.tangents,
                       f.binormals, f.texCoords)) {
        std::fprintf(stderr, "fraskel %s: %s\n", name, f.reader.getLastError().c_str());
        return false;
    }
    // The reader writes a dot per zero-length vector; end that line before anything else.
    if (f.reader.getStats().numZeroLengthVectors) std::fputc('\n', stderr);
    return true;
}
