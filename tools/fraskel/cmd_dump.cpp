/*
 * Converts one OBJ file with convertFrame and writes the result to standard output as a single
 * JSON object. The writing goes through Out, a 64 KiB buffer that formats numbers with
 * std::to_chars and flushes whenever the next piece would not fit. cmdDump writes vertexCount,
 * then each array through Out::list, and relies on finish() to report a failed write as exit
 * status 1.
 */
#include "commands.h"

#include "convert_frame.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: fraskel dump FILE.obj\n\n"
                 "Converts one OBJ frame as the plug-in does and writes it to standard output\n"
                 "as one JSON object: vertexCount, indices, positions, normals, tangents,\n"
                 "binormals (3 floats per vertex) and texCoords (u, v per vertex). Floats carry\n"
                 "9 significant digits, so they read back exactly; a value that is not a\n"
                 "finite number is written as null.\n\n"
                 "Exit status: 0 converted, 1 the file could not be converted (reason on\n"
                 "standard error), 2 bad arguments.\n");
}

// Buffered writer for long number lists.
class Out {
public:
    // Leftover bytes are flushed here too, but the destructor drops the result. Only finish()
    // tells the caller about a failed write.
    ~Out() { flush(); }
    void text(const char* s) {
        const size_t n = std::strlen(s);
        reserve(n);
        std::memcpy(m_buf + m_used, s, n);
        m_used += n;
    }
    void number(float v) {
        // 32 bytes is ample for one number. A float with 9 significant digits, such as
        // "-1.23456789e-38", takes 15 characters, and an int64_t at most 20. So to_chars always
        // has room after reserve.
        reserve(32);
        if (!std::isfinite(v)) {
            std::memcpy(m_buf + m_used, "null", 4);
            m_used += 4;
            return;
        }
        const auto r =
            std::to_chars(m_buf + m_used, m_buf + sizeof m_buf, v, std::chars_format::general, 9);
        m_used = static_cast<size_t>(r.ptr - m_buf);
    }
    void number(int64_t v) {
        reserve(32);
        const auto r = std::to_chars(m_buf + m_used, m_buf + sizeof m_buf, v);
        m_used = static_cast<size_t>(r.ptr - m_buf);
    }
    // Integral element types are written through int64_t, all others through float. last leaves
    // the trailing comma off the final array so the object stays valid JSON.
    template <class T> void list(const char* name, const std::vector<T>& values, bool last) {
        text("  \"");
        text(name);
        text("\": [");
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) text(",");
            number(
                static_cast<std::conditional_t<std::is_integral_v<T>, int64_t, float>>(values[i]));
        }
        text(last ? "]\n" : "],\n");
    }
    // m_failed is sticky. After one short fwrite, later flushes still empty the buffer but keep
    // returning false.
    bool flush() {
        if (m_used && std::fwrite(m_buf, 1, m_used, stdout) != m_used) m_failed = true;
        m_used = 0;
        return !m_failed;
    }
    bool finish() { return flush() && std::fflush(stdout) == 0 && !m_failed; }

private:
    // Flushes when writing n more bytes would run past the end of m_buf.
    void reserve(size_t n) {
        if (m_used + n > sizeof m_buf) flush();
    }
    char m_buf[1 << 16];
    size_t m_used = 0;
    bool m_failed = false;
};

} // namespace

int cmdDump(int argc, char** argv) {
    const char* file = nullptr;
    const int status = parseFileArgument("dump", argc, argv, usage, &file);
    if (status >= 0) return status;

    SingleFrame frame;
    if (!convertFrame("dump", file, frame)) return 1;

    Out out;
    out.text("{\n  \"vertexCount\": ");
    out.number(static_cast<int64_t>(frame.numVertices));
    out.text(",\n");
    out.list("indices", frame.indices, false);
    out.list("positions", frame.positions, false);
    out.list("normals", frame.normals, false);
    out.list("tangents", frame.tangents, false);
    out.list("binormals", frame.binormals, false);
    out.list("texCoords", frame.texCoords, true);
    out.text("}\n");
    if (!out.finish()) {
        std::fprintf(stderr, "fraskel dump: cannot write to standard output\n");
        return 1;
    }
    return 0;
}
