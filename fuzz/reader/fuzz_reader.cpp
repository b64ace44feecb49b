// The whole conversion of one frame on arbitrary bytes: parse, preprocess, mend, finish. Beyond
// memory safety it checks what the node relies on: a failed read names the file and leaves every
// output as it was; a successful one describes one consistent mesh whose normals, tangents and
// binormals are unit vectors wherever the file's numbers are finite and of sane size.

#include "fuzz_input.h"
#include "nvio/nvobjio.h"
#include "nvio/nvobjreader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using fuzz::check;

// Whether every number the file gives is finite and small enough that the mender's sums and
// cross products cannot overflow single precision.
bool saneNumbers(const char* path) {
    nvObjIO io;
    if (!io.load(path)) return false;
    uint32_t unused1 = 0, unused2 = 0;
    for (const char* key : {VERTEX_POSITION, VERTEX_NORMAL, TEX_COORD0}) {
        std::vector<float> v;
        io.getAttribute(key, v, unused1, unused2);
        for (float x : v)
            if (!(std::fabs(x) <= 1.0e4f)) return false;
    }
    return true;
}

bool isUnit(const float* p) {
    const double length =
        std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
    return std::fabs(length - 1.0) < 1.0e-3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::InputFile input("fuzz_reader");
    if (!input.write(data, size)) return 0;
    const std::string& path = input.path();

    // Outputs pre-filled, so that a failed read can be seen to leave them alone.
    uint32_t numVertices = 7;
    std::vector<int32_t> indices{-7};
    std::vector<float> positions{-7}, normals{-7}, tangents{-7}, binormals{-7};
    std::vector<float> texCoords{5.0f, 6.0f};

    nvObjReader reader;
    const bool ok = reader.read(path.c_str(), numVertices, indices, positions, normals, tangents,
                                binormals, texCoords);
    if (!ok) {
        const std::string& error = reader.getLastError();
        check(error.compare(0, path.size(), path) == 0);
        check(error.size() > path.size() + 2);
        check(numVertices == 7 && indices == std::vector<int32_t>{-7});
        check(positions == std::vector<float>{-7} && normals == std::vector<float>{-7});
        check(tangents == std::vector<float>{-7} && binormals == std::vector<float>{-7});
        check(texCoords == (std::vector<float>{5.0f, 6.0f}));
        return 0;
    }

    check(reader.getLastError().empty());
    const size_t n = numVertices;
    check(n > 0);
    check(positions.size() == 3 * n && normals.size() == 3 * n);
    check(tangents.size() == 3 * n && binormals.size() == 3 * n);
    check(texCoords.size() == 2 + 2 * n && texCoords[0] == 5.0f && texCoords[1] == 6.0f);
    check(!indices.empty() && indices.size() % 3 == 0);
    for (int32_t i : indices)
        check(i >= 0 && size_t(i) < n);

    if (saneNumbers(path.c_str())) {
        for (const std::vector<float>* v : {&normals, &tangents, &binormals})
            for (size_t k = 0; k < n; ++k)
                check(isUnit(&(*v)[3 * k]));
        for (size_t k = 2; k < texCoords.size(); ++k)
            check(std::isfinite(texCoords[k]));
    }
    return 0;
}
