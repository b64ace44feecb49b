#pragma once
// Shared helpers for tests that drive the plug-in module through the stand-in host.

#include "temp_files.h"

#include <fraskelhost/Host.h>
#include <maya/MString.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

// A fresh folder for one test's files; fixtures come from the plug-in's test data.
class TempDir : public fraskel_test::TempDirBase {
public:
    TempDir() : TempDirBase(std::string(FRASKEL_TEST_DATA) + "/plugin", "fraskel_plugin_") {}
};

} // namespace fraskel_test
