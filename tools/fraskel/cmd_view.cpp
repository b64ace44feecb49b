// fraskel view: a sequence, or a glb, as one HTML page that plays it in a browser from disk.

#include "commands.h"
#include "sequence.h"
#include "view_page.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: fraskel view PATTERN|FILE.obj|FILE.glb -o OUT.html [options]\n"
    "\n"
    "Writes one self-contained HTML page that plays the converted sequence in a browser: open it\n"
    "from disk, no server or network needed. The page holds the page code, the 3-D library and\n"
    "the sequence as a glb (base64).\n"
    "\n"
    "options:\n"
    "  -o OUT.html       the page to write (required)\n";

bool endsWith(const std::string& s, const char* suffix) {
    const std::string t = suffix;
    if (s.size() < t.size())
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = s[s.size() - t.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != t[i])
            return false;
    }
    return true;
}

struct Options {
    std::string input;
    std::string out;
};

// 0 when parsed, else the exit status; `done` after --help.
int parseOptions(int argc, char** argv, Options& o, bool& done) {
    done = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            done = true;
            return 0;
        }
        if (arg == "-o") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fraskel view: -o needs a value\n");
                return 2;
            }
            o.out = argv[++i];
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "fraskel view: unknown option '%s'\n", arg.c_str());
            return 2;
        }
        if (!o.input.empty()) {
            std::fprintf(stderr, "fraskel view: more than one input ('%s', '%s')\n",
                         o.input.c_str(), arg.c_str());
            return 2;
        }
        o.input = arg;
    }
    if (o.input.empty() || o.out.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}

// Refuses before anything is written when the page would be too large to open.
bool pageFits(uint64_t glbBytes, const std::string& what) {
    const uint64_t page = viewerPageSize(glbBytes);
    if (page <= kMaxViewerPageBytes)
        return true;
    std::fprintf(stderr,
                 "fraskel view: %s would make a page of %.0f MB, more than browsers open well "
                 "(%.0f MB): view a part of the sequence with --frames A-B\n",
                 what.c_str(), page / 1048576.0, kMaxViewerPageBytes / 1048576.0);
    return false;
}

int viewGlb(const Options& o) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(o.input, ec);
    if (ec) {
        std::fprintf(stderr, "fraskel view: %s: %s\n", o.input.c_str(), ec.message().c_str());
        return 1;
    }
    if (!pageFits(size, o.input))
        return 1;
    std::string error;
    if (!writeViewerPage(o.input, o.out, error)) {
        std::fprintf(stderr, "fraskel view: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %.1f MB page\n", o.out.c_str(), viewerPageSize(size) / 1048576.0);
    return 0;
}

} // namespace

int cmdView(int argc, char** argv) {
    Options o;
    bool done = false;
    if (const int status = parseOptions(argc, argv, o, done); status != 0 || done)
        return status;
    if (endsWith(o.input, ".glb"))
        return viewGlb(o);
    std::fprintf(stderr, "fraskel view: %s: give a .glb file\n", o.input.c_str());
    return 2;
}
