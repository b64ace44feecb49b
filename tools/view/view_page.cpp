// The page writer: the bundled page with the glb streamed into it as base64.
#include "view_page.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes n bytes; n must be a multiple of 3 except for the last block of a file.
size_t encodeBase64(const unsigned char* in, size_t n, char* out) {
    char* o = out;
    size_t i = 0;
    // Each group of 3 input bytes packs into a 24-bit value, which is read as four 6-bit indices
    // into kBase64.
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        *o++ = kBase64[(v >> 18) & 63];
        *o++ = kBase64[(v >> 12) & 63];
        *o++ = kBase64[(v >> 6) & 63];
        *o++ = kBase64[v & 63];
    }
    // One or two bytes remain. Two remaining bytes produce one '=', and one remaining byte
    // produces two. For example, 4 input bytes give 8 characters ending in "==".
    if (i < n) {
        const unsigned v = (in[i] << 16) | (i + 1 < n ? in[i + 1] << 8 : 0);
        *o++ = kBase64[(v >> 18) & 63];
        *o++ = kBase64[(v >> 12) & 63];
        *o++ = i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    return static_cast<size_t>(o - out);
}

// Closes the held stream on every early return, including unwinding from bad_alloc. A caller that
// needs fclose's result clears f first.
struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f)
            std::fclose(f);
    }
};

bool copyAsBase64(std::FILE* in, std::FILE* out) {
    // The block size is a multiple of 3, so each full read encodes with no padding and only the
    // final short block can end in '='. The text buffer holds exactly 4 characters per 3 bytes of
    // a full block.
    std::vector<unsigned char> block(3 * 65536);
    std::vector<char> text(4 * 65536);
    for (;;) {
        size_t n = std::fread(block.data(), 1, block.size(), in);
        if (n == 0)
            return !std::ferror(in);
        const size_t len = encodeBase64(block.data(), n, text.data());
        if (std::fwrite(text.data(), 1, len, out) != len)
            return false;
        // A short read means end of file or an error, so the loop ends here. A file whose size is
        // an exact multiple of the block size ends instead on the next read, which returns 0.
        if (n < block.size())
            return !std::ferror(in);
    }
}

bool writePage(std::FILE* glb, const std::string& glbPath, const std::string& tmp,
               std::string& error) {
    File out;
    out.f = std::fopen(tmp.c_str(), "wb");
    if (!out.f) {
        error = tmp + ": cannot create: " + std::strerror(errno);
        return false;
    }
    const size_t headLen = std::strlen(kViewerPageHead);
    const size_t tailLen = std::strlen(kViewerPageTail);
    if (std::fwrite(kViewerPageHead, 1, headLen, out.f) != headLen) {
        error = tmp + ": write failed";
        return false;
    }
    if (!copyAsBase64(glb, out.f)) {
        // copyAsBase64 returns false for both read and write failures, so the input's error flag
        // decides which file the message names.
        error = std::ferror(glb) ? glbPath + ": read failed" : tmp + ": write failed";
        return false;
    }
    if (std::fwrite(kViewerPageTail, 1, tailLen, out.f) != tailLen) {
        error = tmp + ": write failed";
        return false;
    }
    // Closing by hand reports a failed final flush, which the destructor would ignore. Clearing
    // out.f first keeps the destructor from closing the stream a second time.
    std::FILE* f = out.f;
    out.f = nullptr;
    if (std::fclose(f) != 0) {
        error = tmp + ": write failed";
        return false;
    }
    return true;
}

} // namespace

// The base64 text takes four characters per started group of three bytes, padding included. For
// example, 10 bytes give (10+2)/3*4 = 16 characters.
uint64_t viewerPageSize(uint64_t glbBytes) {
    return std::strlen(kViewerPageHead) + (glbBytes + 2) / 3 * 4 + std::strlen(kViewerPageTail);
}

bool writeViewerPage(const std::string& glbPath, const std::string& outPath, std::string& error) {
    try {
        File glb;
        glb.f = std::fopen(glbPath.c_str(), "rb");
        if (!glb.f) {
            error = glbPath + ": cannot open: " + std::strerror(errno);
            return false;
        }
        // The page is first written to outPath with ".part" appended, so outPath itself is
        // replaced only by the final rename.
        const std::string tmp = outPath + ".part";
        if (!writePage(glb.f, glbPath, tmp, error)) {
            // Removes a partly written temporary file. If it was never created, the call fails and
            // its result is ignored.
            std::remove(tmp.c_str());
            return false;
        }
        std::error_code ec;
        std::filesystem::rename(tmp, outPath, ec);
        if (ec) {
            std::remove(tmp.c_str());
            error = outPath + ": cannot write: " + ec.message();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        error = outPath + ": out of memory";
        return false;
    }
}
