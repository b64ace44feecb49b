#pragma once
// Shared helpers for tests that drive the plug-in module through the stand-in host.

#include <fraskelhost/Host.h>
#include <maya/MString.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fraskel_test {

// Every line the host shows, as it was shown.
class MessageLog {
public:
    struct Line {
        fhost::MessageKind kind;
        std::string text;
    };

    void attach() { fhost::setMessageSink(&MessageLog::sink, this); }
    static void detach() { fhost::setMessageSink(nullptr, nullptr); }
    void clear() { lines.clear(); }

    std::vector<std::string> of(fhost::MessageKind kind) const {
        std::vector<std::string> texts;
        for (const Line& l : lines)
            if (l.kind == kind) texts.push_back(l.text);
        return texts;
    }
    std::vector<std::string> errors() const { return of(fhost::MessageKind::Error); }
    std::vector<std::string> warnings() const { return of(fhost::MessageKind::Warning); }
    bool contains(const std::string& piece) const {
        for (const Line& l : lines)
            if (l.text.find(piece) != std::string::npos) return true;
        return false;
    }

    std::vector<Line> lines;

private:
    static void sink(fhost::MessageKind kind, const char* text, void* user) {
        static_cast<MessageLog*>(user)->lines.push_back(Line{kind, text ? text : ""});
    }
};

inline std::string binDir() {
    return FRASKEL_BIN_DIR;
}

inline std::string modulePath(const char* name) {
    return binDir() + "/" + name + fhost::moduleSuffix().asChar();
}

inline std::string dataPath(const char* name) {
    return std::string(FRASKEL_TEST_DATA) + "/plugin/" + name;
}

// A fresh folder for one test's files, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        // Unique across processes that run tests side by side.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("fraskel_plugin_" + std::to_string(stamp) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Copies a fixture from the test data under a new name.
    void put(const char* fixture, const std::string& name) const {
        std::filesystem::copy_file(dataPath(fixture), path_ / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void remove(const std::string& name) const { std::filesystem::remove(path_ / name); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace fraskel_test
