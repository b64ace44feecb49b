#pragma once
// Temporary files and folders for tests, removed with everything in them afterwards. Names are
// unique across the processes ctest runs side by side.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace fraskel_test {

inline std::filesystem::path uniqueTempPath(const std::string& prefix, const std::string& suffix) {
    static int counter = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::filesystem::temp_directory_path() /
           (prefix + std::to_string(stamp) + "_" + std::to_string(++counter) + suffix);
}

// Writes `content` byte for byte; false when the file could not be written.
inline bool writeFile(const std::string& path, const std::string& content) {
    // Names are UTF-8 on every system, as the tool takes them.
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary);
    out << content;
    return out.good();
}

// A fresh folder for one test's files; `fixtures` is the folder put() copies from.
class TempDirBase {
public:
    explicit TempDirBase(std::string fixtures = {}, const std::string& prefix = "fraskel_test_")
        : fixtures_(std::move(fixtures)), path_(uniqueTempPath(prefix, "")) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDirBase() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirBase(const TempDirBase&) = delete;
    TempDirBase& operator=(const TempDirBase&) = delete;

    std::string file(const std::string& name) const {
        return (path_ / std::filesystem::u8path(name)).u8string();
    }
    // Copies a fixture from the folder given at construction under a new name.
    void put(const char* fixture, const std::string& name) const {
        std::filesystem::copy_file(std::filesystem::path(fixtures_) / fixture, path_ / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string write(const std::string& name, const std::string& content) const {
        const std::string path = file(name);
        writeFile(path, content);
        return path;
    }
    void remove(const std::string& name) const { std::filesystem::remove(path_ / name); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::string fixtures_;
    std::filesystem::path path_;
};

// One file holding `content`.
class TempFile {
public:
    explicit TempFile(const std::string& content, const std::string& prefix = "fraskel_test_",
                      const std::string& suffix = ".obj")
        : path_(uniqueTempPath(prefix, suffix).string()) {
        writeFile(path_, content);
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace fraskel_test
