#include "commands.h"

#include "convert_frame.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: fraskel info FILE.obj\n\n"
                 "Converts one OBJ frame as the plug-in does and prints a summary: record and\n"
                 "triangle counts, vertices added by each kind of split, and the time of each\n"
                 "stage (parse, preprocess, mend, finish).\n\n"
                 "Exit status: 0 converted, 1 the file could not be converted (reason on\n"
                 "standard error), 2 bad arguments.\n");
}

double ms(double seconds) {
    return seconds * 1000.0;
}

} // namespace

int cmdInfo(int argc, char** argv) {
    const char* file = nullptr;
    const int status = parseFileArgument("info", argc, argv, usage, &file);
    if (status >= 0) return status;

    SingleFrame frame;
    if (!convertFrame("info", file, frame)) return 1;
    const nvObjReaderStats& s = frame.reader.getStats();
    const double total = s.parseSeconds + s.preprocessSeconds + s.mendSeconds + s.finishSeconds;
    std::printf("file                 %s\n", file);
    std::printf("records              %u v, %u vn, %u vt", s.numPositions, s.numNormals,
                s.numTexCoords);
    if (s.numTexCoords) std::printf(" (%u components)", s.texCoordComponents);
    std::printf("\ntriangles            %u\n", s.numTriangles);
    std::printf("input positions      %u\n", s.numPositions);
    std::printf("output vertices      %u\n", s.numOutputVertices);
    std::printf("  texture splits     +%u\n", s.numTexCoordSplits);
    std::printf("  group splits       +%u\n", s.numGroupSplits);
    std::printf("  seam/crease splits +%u\n", s.numMenderSplits);
    std::printf("normals              %s\n", s.normalsFromFile ? "from file" : "computed");
    std::printf("texture coordinates  %s\n", s.texCoordsFromFile ? "from file" : "projected");
    if (s.numZeroLengthVectors)
        std::printf("zero-length vectors  %u (set to 0, 0, 1)\n", s.numZeroLengthVectors);
    std::printf("time                 parse %.1f ms, preprocess %.1f ms, mend %.1f ms, "
                "finish %.1f ms, total %.1f ms\n",
                ms(s.parseSeconds), ms(s.preprocessSeconds), ms(s.mendSeconds), ms(s.finishSeconds),
                ms(total));
    return 0;
}
