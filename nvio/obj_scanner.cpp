/*
 * Implements the out-of-line parts of the OBJ byte scanner: a locale-independent float parse that
 * the inline parseFloat and skipFloat fall back to, message helpers that quote file bytes and add
 * errno's reason, a guess at UTF-16 or UTF-32 text from its first bytes, and checking and opening
 * files by name. parseFloatGeneral builds on std::from_chars and hands out-of-range results to
 * beyondFloatRange. On Windows, notRegularFile and openForReading share one retry: a non-ASCII
 * name that fails is converted from UTF-8 to UTF-16 with utf8ToUtf16 and tried again, so both look
 * at the same file.
 */
#include "nvio/obj_scanner.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

namespace objscan {

namespace {
// The magnitude of a number [p, e) beyond float range: rounded through double like strtof, and
// inf or 0 beyond that, as the sign of its exponent (after `letter`, e or p) says.
float beyondFloatRange(const char* p, const char* e, std::chars_format format, char letter) {
    double d = 0;
    if (std::from_chars(p, e, d, format).ec == std::errc()) return static_cast<float>(d);
    // Double overflowed too, so the exponent's sign decides; the letter is matched case-folded.
    // "1e-400" finds '-' after 'e' and gives 0, "1e400" gives inf.
    const char* x = p;
    while (x < e && (*x | 0x20) != letter)
        ++x;
    const bool tiny = x + 1 < e && x[1] == '-';
    return tiny ? 0.0f : std::numeric_limits<float>::infinity();
}
} // namespace

const char* parseFloatGeneral(const char* p, const char* end, float& out) {
    const char* s = p;
    // from_chars refuses a leading '+', so it is stepped over by hand, and "+-1" is refused as
    // strtof does.
    if (s < end && *s == '+') {
        ++s;
        if (s < end && *s == '-') return nullptr;
    }
    // t skips the minus as well: the hex branch and beyondFloatRange work on the magnitude and the
    // sign is put back afterwards.
    const char* t = s;
    bool negative = false;
    if (t < end && *t == '-') {
        negative = true;
        ++t;
    }
    if (end - t >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        // from_chars takes no "0x" prefix and would accept a sign after it, so "0x-1" is kept from
        // reaching it.
        if (end - t > 2 && t[2] != '-' && t[2] != '+') {
            float v = 0;
            auto r = std::from_chars(t + 2, end, v, std::chars_format::hex);
            if (r.ec == std::errc::result_out_of_range)
                v = beyondFloatRange(t + 2, r.ptr, std::chars_format::hex, 'p');
            if (r.ec == std::errc() || r.ec == std::errc::result_out_of_range) {
                out = negative ? -v : v;
                return r.ptr;
            }
        }
        // "0x" without hex digits, e.g. "0xg", reads as 0 and stops after the '0', as strtof does.
        out = negative ? -0.0f : 0.0f; // only the leading 0 is a number
        return t + 1;
    }
    // s may still start with '-', which from_chars handles itself, so out is already signed here.
    auto r = std::from_chars(s, end, out);
    if (r.ec == std::errc()) return r.ptr;
    if (r.ec != std::errc::result_out_of_range) return nullptr;
    // The magnitude starts at t, so "-1e400" becomes -inf once the sign is put back.
    const float v = beyondFloatRange(t, r.ptr, std::chars_format::general, 'e');
    out = negative ? -v : v;
    return r.ptr;
}

void appendPrintable(std::string& out, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // Byte 0x1B is written as the four characters \x1b.
            const char hex[] = "0123456789abcdef";
            const char escaped[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            out.append(escaped, 4);
        }
    }
}

std::string withSystemReason(const char* what) {
    // Read first so that nothing below can change errno before it is used; 0 adds no reason.
    const int code = errno;
    std::string text = what;
    if (code != 0) {
        text += " (";
        text += std::strerror(code);
        text += ')';
    }
    return text;
}

namespace {
// Whether the first units (up to 8, at least 2) of `width` bytes each hold one ASCII character
// other than NUL in their lowest byte and zeros in the others.
bool paddedAscii(const unsigned char* b, size_t n, size_t width, bool bigEndian) {
    // At most 32 bytes are looked at; fewer than two units cannot show a pattern.
    const size_t units = std::min<size_t>(n / width, 8);
    if (units < 2) return false;
    for (size_t u = 0; u < units; ++u)
        for (size_t k = 0; k < width; ++k) {
            const unsigned char c = b[u * width + k];
            // The character sits in the last byte of a big-endian unit and the first byte of a
            // little-endian one.
            const bool low = bigEndian ? k == width - 1 : k == 0;
            if (low ? (c == 0 || c >= 0x80) : c != 0) return false;
        }
    return true;
}
} // namespace

const char* wideEncoding(const char* p, const char* end) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    const size_t n = size_t(end - p);
    auto startsWith = [&](const char* mark, size_t length) {
        return n >= length && std::memcmp(p, mark, length) == 0;
    };
    // UTF-32 goes first because its little-endian mark FF FE 00 00 begins with UTF-16's FF FE.
    if (startsWith("\xFF\xFE\0\0", 4) || startsWith("\0\0\xFE\xFF", 4) ||
        paddedAscii(b, n, 4, false) || paddedAscii(b, n, 4, true))
        return "UTF-32";
    if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2) || paddedAscii(b, n, 2, false) ||
        paddedAscii(b, n, 2, true))
        return "UTF-16";
    return nullptr;
}

#if defined(_WIN32)
// UTF-16 of a UTF-8 text; false when it is not well-formed UTF-8.
bool utf8ToUtf16(const char* text, std::wstring& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        // Lead bytes 110xxxxx, 1110xxxx and 11110xxx take 1, 2 or 3 continuation bytes; any other
        // byte of 0x80 or more is refused.
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0) return false;
        // Keeps the lead byte's 5, 4 or 3 payload bits.
        if (more) c &= 0x3Fu >> more;
        for (int i = 0; i < more; ++i, ++p) {
            // The terminating NUL fails this test, so a cut-off sequence never reads past the
            // string.
            if ((*p & 0xC0) != 0x80) return false;
            c = (c << 6) | (*p & 0x3Fu);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and
        // surrogates.
        if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        // U+1F600: 0xF600 >> 10 is 0x3D giving 0xD83D, and 0xF600 & 0x3FF is 0x200 giving 0xDE00.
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

#if defined(_WIN32)
bool isAscii(const char* text) {
    for (const char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) >= 0x80) return false;
    return true;
}
#endif

const char* notRegularFile(const char* fileName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status;
    try {
        status = fs::status(fs::path(fileName), ec);
#if defined(_WIN32)
        // As in opening: a name the code page cannot hold is looked at again as UTF-8.
        std::wstring wide;
        // A not-found result from the narrow name may only mean a UTF-8 name, so it is looked at
        // once more.
        if ((ec || status.type() == fs::file_type::not_found) && !isAscii(fileName) &&
            utf8ToUtf16(fileName, wide))
            status = fs::status(fs::path(wide), ec);
#endif
    } catch (const std::exception&) {
        return nullptr; // a name the library cannot convert: opening it says what is wrong
    }
    if (ec) return nullptr;
    switch (status.type()) {
    case fs::file_type::regular:
    // A missing file is left to opening, which reports it with the system's reason.
    case fs::file_type::not_found:
        return nullptr;
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::character:
    case fs::file_type::block:
        return "a device";
    case fs::file_type::socket:
        return "a socket";
    default:
        return "a special file";
    }
}

std::FILE* openForReading(const char* fileName) {
    std::FILE* f = std::fopen(fileName, "rb");
#if defined(_WIN32)
    std::wstring wide;
    if (!f && !isAscii(fileName) && utf8ToUtf16(fileName, wide)) {
        // Keeps the first failure's errno for withSystemReason if the UTF-16 attempt fails too.
        const int reason = errno;
        f = _wfopen(wide.c_str(), L"rb");
        if (!f) errno = reason;
    }
#endif
    return f;
}

} // namespace objscan
