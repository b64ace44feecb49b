// Loads arbitrary bytes as an OBJ file and checks that whatever loads is self-consistent: every
// index the parser hands out addresses its own streams.

#include "fuzz_input.h"
#include "nvio/nvobjio.h"

#include <cstddef>
#include <cstdint>
#include <string>

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::InputFile input("fuzz_parser");
    // An input whose file cannot be written is skipped.
    if (!input.write(data, size)) return 0;
    const std::string& path = input.path();

    nvObjIO io;
    const bool loaded = io.load(path.c_str());
    // Load success and an empty error message must always go together.
    check(loaded == io.getLastError().empty());
    check(io.getLastError().find("internal error") == std::string::npos);

    std::vector<const char*> keys;
    std::vector<std::vector<float>> streams;
    std::vector<uint32_t> sizes, counts;
    const bool haveStreams = io.getAttributeStreams(keys, streams, sizes, counts);
    // Attribute streams may only be present after a successful load.
    check(!haveStreams || loaded);

    std::vector<nvTriInfo> tris;
    io.getTriInfos(tris);
    std::vector<int32_t> indices;
    io.getTriangleIndices(indices);
    // There are three indices per triangle whether or not the load succeeded.
    check(indices.size() == tris.size() * 3);
    if (loaded) check(tris.size() == io.getNumTriangles());

    uint32_t nPos = 0, nNor = 0, nTex = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        // For example, a size of 12 and a count of 5 require 15 floats.
        check(streams[i].size() == size_t(sizes[i] / 4) * counts[i]);
        // Any key other than position or normal is counted as texture coordinates.
        const std::string key = keys[i];
        (key == "VERTEX_POSITION" ? nPos : key == "VERTEX_NORMAL" ? nNor : nTex) = counts[i];
    }
    for (size_t t = 0; t < tris.size(); ++t) {
        const nvTriInfo& tri = tris[t];
        // Each triangle carries its own position in the list, and all of them are in group 0.
        check(tri.triIndex == int32_t(t) && tri.groupId == 0);
        for (int c = 0; c < 3; ++c) {
            check(tri.positionIndices[c] >= 0 && uint32_t(tri.positionIndices[c]) < nPos);
            check(tri.positionIndices[c] == indices[3 * t + size_t(c)]);
            // -1 marks a missing normal or texture index; any other value must fall inside its
            // stream.
            check(tri.normalIndices[c] == -1 ||
                  (tri.normalIndices[c] >= 0 && uint32_t(tri.normalIndices[c]) < nNor));
            check(tri.texCoordIndices[c] == -1 ||
                  (tri.texCoordIndices[c] >= 0 && uint32_t(tri.texCoordIndices[c]) < nTex));
        }
    }

    std::vector<const char*> types;
    io.getGroupTypes(types);
    for (const char* kind : types) {
        std::vector<const char*> names;
        // Every group type that is listed must yield its names, and every named group must be
        // readable.
        check(io.getGroupNames(kind, names));
        for (const char* name : names) {
            std::vector<int32_t> positions, attribs, triangles;
            bool hasAttrib = false;
            check(io.getGroup(kind, name, positions, hasAttrib, attribs, triangles));
            // The triangles of a group must all be triangles that exist.
            for (int32_t tri : triangles)
                check(tri >= 0 && size_t(tri) < tris.size());
        }
    }
    return 0;
}
