#pragma once
// What the file-reading fuzz targets share: the input goes to a file of this process's own, since
// the code under test reads paths, and a broken invariant aborts so the fuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

class InputFile {
public:
    // Named after `stem` and the process id, so fuzzers running side by side do not collide.
    explicit InputFile(const char* stem) {
        const char* dir = std::getenv("TMPDIR");
        path_ =
            std::string(dir ? dir : "/tmp") + "/" + stem + "_" + std::to_string(getpid()) + ".obj";
    }

    // False where the file cannot be written; the input is then skipped.
    bool write(const uint8_t* data, size_t size) const {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f) return false;
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
        return true;
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace fuzz
