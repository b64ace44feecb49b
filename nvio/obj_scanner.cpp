#include "nvio/obj_scanner.h"

#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

namespace objscan {

const char* parseFloatGeneral(const char* p, const char* end, float& out) {
    const char* s = p;
    if (s < end && *s == '+') {
        ++s;
        if (s < end && *s == '-') return nullptr;
    }
    const char* t = s;
    bool negative = false;
    if (t < end && *t == '-') {
        negative = true;
        ++t;
    }
    if (end - t >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        if (end - t > 2 && t[2] != '-' && t[2] != '+') {
            float v = 0;
            auto r = std::from_chars(t + 2, end, v, std::chars_format::hex);
            if (r.ec == std::errc()) {
                out = negative ? -v : v;
                return r.ptr;
            }
        }
        out = negative ? -0.0f : 0.0f; // only the leading 0 is a number
        return t + 1;
    }
    auto r = std::from_chars(s, end, out);
    if (r.ec == std::errc()) return r.ptr;
    if (r.ec != std::errc::result_out_of_range) return nullptr;
    // Beyond float range: round through double like strtof, saturating to inf or 0.
    double d = 0;
    auto rd = std::from_chars(s, r.ptr, d);
    if (rd.ec == std::errc()) {
        out = static_cast<float>(d);
    } else {
        const char* e = s;
        while (e < r.ptr && *e != 'e' && *e != 'E')
            ++e;
        bool tiny = e + 1 < r.ptr && e[1] == '-';
        float mag = tiny ? 0.0f : std::numeric_limits<float>::infinity();
        out = negative ? -mag : mag;
    }
    return r.ptr;
}

void appendPrintable(std::string& out, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            const char hex[] = "0123456789abcdef";
            const char escaped[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            out.append(escaped, 4);
        }
    }
}

std::string withSystemReason(const char* what) {
    const int code = errno;
    std::string text = what;
    if (code != 0) {
        text += " (";
        text += std::strerror(code);
        text += ')';
    }
    return text;
}

#if defined(_WIN32)
// UTF-16 of a UTF-8 text; false when it is not well-formed UTF-8.
bool utf8ToUtf16(const char* text, std::wstring& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0) return false;
        if (more) c &= 0x3Fu >> more;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) return false;
            c = (c << 6) | (*p & 0x3Fu);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return true;
}
#endif

std::FILE* openForReading(const char* fileName) {
    std::FILE* f = std::fopen(fileName, "rb");
#if defined(_WIN32)
    bool ascii = true;
    for (const char* c = fileName; *c; ++c)
        ascii &= static_cast<unsigned char>(*c) < 0x80;
    std::wstring wide;
    if (!f && !ascii && utf8ToUtf16(fileName, wide)) {
        const int reason = errno;
        f = _wfopen(wide.c_str(), L"rb");
        if (!f) errno = reason;
    }
#endif
    return f;
}

} // namespace objscan
