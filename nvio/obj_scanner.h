#pragma once
// Byte scanning of OBJ text, apart from its grammar: character classes, number parsing and the
// line-end search as functions of a byte range [p, end), and the block reader that feeds them
// from a file. Internal to nvObjIO; the hot functions are inline so the grammar's loops keep them
// in registers.

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define NVOBJIO_SSE2 1
#endif

namespace objscan {

// Character classes: 1 blank, 2 line end (both white space for formatted input).
struct CharClasses {
    unsigned char of[256];
};
constexpr CharClasses makeCharClasses() {
    CharClasses c{};
    for (unsigned char b : {' ', '\t', '\r', '\v', '\f'})
        c.of[b] = 1;
    c.of[static_cast<unsigned char>('\n')] = 2;
    return c;
}
inline constexpr CharClasses kCharClasses = makeCharClasses();

inline bool isBlank(char c) {
    return kCharClasses.of[static_cast<unsigned char>(c)] == 1;
}
inline bool isSpace(char c) {
    return kCharClasses.of[static_cast<unsigned char>(c)] != 0;
}
inline bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// An optional sign then a digit: the start of a face corner.
inline bool startsInteger(const char* p, const char* end) {
    if (p < end && (*p == '+' || *p == '-')) ++p;
    return p < end && isDigit(*p);
}

// Eight bytes at p as one little-endian word: the first byte is the lowest.
inline uint64_t load8(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// How many of the eight bytes of `word` (see load8) are decimal digits before the first other
// byte: 0 to 8. A byte below '0' wraps to a top bit set, one above '9' reaches it when 0x76 is
// added; borrows and carries only travel towards later bytes, which the count never looks at.
inline unsigned digitRun(uint64_t word) {
    const uint64_t x = word - 0x3030303030303030ull;
    const uint64_t other = (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
    if (!other) return 8;
#if defined(__GNUC__)
    return unsigned(__builtin_ctzll(other)) / 8;
#else
    unsigned n = 0;
    while (!(other & (0x80ull << (8 * n))))
        ++n;
    return n;
#endif
}

// The value of the first n (1 to 8) bytes of `word`, all decimal digits: the digits move to the
// top, zeros fill in below them as leading digits, and three multiplications combine pairs,
// quads and the two halves.
inline uint32_t digitsValue(uint64_t word, unsigned n) {
    uint64_t x = (word - 0x3030303030303030ull) << (8 * (8 - n));
    x = x * 10 + (x >> 8);
    x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return uint32_t(x);
}

inline constexpr uint32_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Parses a decimal integer with optional sign at [p, end). Returns the end of the number, or null
// when none is there; `overflow` is set when it does not fit in 32 bits.
inline const char* parseInt(const char* p, const char* end, int32_t& out, bool& overflow) {
    // Face indices are mostly short and unsigned: up to seven digits in one word.
    if (end - p >= 8) {
        const uint64_t word = load8(p);
        const unsigned n = digitRun(word);
        if (n - 1 < 7) {
            out = int32_t(digitsValue(word, n));
            return p + n;
        }
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* digits = p;
    uint64_t v = 0;
    for (; p < end && isDigit(*p); ++p)
        if (v <= 0xFFFFFFFFu) v = v * 10 + uint64_t(*p - '0');
    if (p == digits) return nullptr;
    if (v > (negative ? 0x80000000u : 0x7FFFFFFFu))
        overflow = true;
    else
        out = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return p;
}

// The indices of a face corner as written: 1-based or relative, not yet resolved.
struct FaceCorner {
    int32_t position = 0, texCoord = 0, normal = 0;
    bool hasTexCoord = false, hasNormal = false;
};

// Parses a face corner "p", "p/t", "p//n" or "p/t/n" at [p, end). Returns the end of the corner,
// or null when its syntax does not hold; `overflow` is set when an index does not fit in 32 bits.
inline const char* parseCorner(const char* p, const char* end, FaceCorner& corner, bool& overflow) {
    p = parseInt(p, end, corner.position, overflow);
    if (!p || p == end || *p != '/') return p;
    ++p;
    if (p < end && *p == '/') {
        corner.hasNormal = true;
        return parseInt(p + 1, end, corner.normal, overflow);
    }
    corner.hasTexCoord = true;
    p = parseInt(p, end, corner.texCoord, overflow);
    if (!p || p == end || *p != '/') return p;
    corner.hasNormal = true;
    return parseInt(p + 1, end, corner.normal, overflow);
}

// Parses what a C "%f" conversion accepts (sign, decimal or hexadecimal, inf, nan) at [p, end),
// independent of the locale. Returns the end of the number or null when none is there. A number
// beyond float range becomes inf or 0, in decimal and hexadecimal notation alike.
const char* parseFloatGeneral(const char* p, const char* end, float& out);

#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
inline constexpr bool kExcessPrecision = false;
#else
inline constexpr bool kExcessPrecision = true;
#endif
inline constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                   1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The common short decimals ("-0.123456") are converted directly: a mantissa below 2^24 and a
// power of ten up to 1e10 are both exact in single precision, so one division rounds correctly.
// Everything else takes the general path.
inline const char* parseFloat(const char* p, const char* end, float& out) {
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    uint64_t m = 0;
    int digits = 0, fraction = 0;
    // Up to seven digits before the point and seven after, a word each, give the same mantissa
    // and counts as the byte loops below.
    bool done = false;
    if (end - q >= 16) {
        uint64_t word = load8(q);
        const unsigned n = digitRun(word);
        if (n < 8) {
            if (n) m = digitsValue(word, n);
            digits = int(n);
            q += n;
            done = *q != '.';
            if (!done) {
                word = load8(q + 1);
                const unsigned f = digitRun(word);
                if (f < 8) {
                    if (f) m = m * kPow10Int[f] + digitsValue(word, f);
                    digits += int(f);
                    fraction = int(f);
                    q += 1 + f;
                    done = true;
                }
            }
        }
    }
    if (!done) {
        for (; q < end && isDigit(*q); ++q, ++digits)
            m = m * 10 + uint64_t(*q - '0');
        if (q < end && *q == '.') {
            for (++q; q < end && isDigit(*q); ++q, ++digits, ++fraction)
                m = m * 10 + uint64_t(*q - '0');
        }
    }
    // Excess-precision arithmetic (x87) would round twice; such builds take the general path.
    if (kExcessPrecision || digits == 0 || digits > 19 || m > (1u << 24) || fraction > 10 ||
        (q < end && ((*q | 0x20) == 'e' || (*q | 0x20) == 'x')))
        return parseFloatGeneral(p, end, out);
    float v = static_cast<float>(m);
    if (fraction) v /= kPow10[fraction];
    out = negative ? -v : v;
    return q;
}

// Where parseFloat would stop, without converting: the counting pass only counts numbers.
inline const char* skipFloat(const char* p, const char* end) {
    const char* q = p;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    int digits = 0;
    for (; q < end && isDigit(*q); ++q)
        ++digits;
    if (q < end && *q == '.')
        for (++q; q < end && isDigit(*q); ++q)
            ++digits;
    if (digits == 0 || (q < end && ((*q | 0x20) == 'e' || (*q | 0x20) == 'x'))) {
        float unused;
        return parseFloatGeneral(p, end, unused);
    }
    return q;
}

// Index of the lowest set bit of a non-zero mask.
inline unsigned lowestBit(unsigned m) {
#if defined(__GNUC__)
    return unsigned(__builtin_ctz(m));
#else
    unsigned k = 0;
    while (!(m & (1u << k)))
        ++k;
    return k;
#endif
}

// The first line end in [p, end), or null. Lines are short, so an inline scan beats a library
// call per line; long ones go to memchr.
inline const char* findNewline(const char* p, const char* end) {
    if (p < end && *p == '\n') return p;
#ifdef NVOBJIO_SSE2
    const __m128i nl = _mm_set1_epi8('\n');
    for (int i = 0; i < 8 && end - p >= 16; ++i, p += 16) {
        const unsigned m = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), nl)));
        if (m) return p + lowestBit(m);
    }
#endif
    return static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
}

// Set bits of a 16-bit mask.
inline unsigned bitCount(unsigned v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return (v + (v >> 8)) & 0x1Fu;
}

// Counts the corners of a line remainder [q, e) that starts at a word and holds only digits,
// slashes and blanks, words starting with a digit; bytes up to dataEnd may be read. False, with
// nothing counted, for anything else: the caller then goes word by word.
inline bool countPlainCorners(const char* q, const char* e, const char* dataEnd,
                              uint32_t& corners) {
    (void)dataEnd;
    uint32_t words = 0;
    bool prevBlank = true;
#ifdef NVOBJIO_SSE2
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
    const __m128i slash = _mm_set1_epi8('/'), ten = _mm_set1_epi8(10);
    unsigned carryBlank = 1;
    for (; q < e && dataEnd - q >= 16; q += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const unsigned valid = e - q >= 16 ? 0xFFFFu : (1u << (e - q)) - 1;
        const __m128i t = _mm_sub_epi8(x, tab);   // \t \n \v \f \r -> 0..4
        const __m128i d = _mm_sub_epi8(x, slash); // / 0-9 -> 0..10
        const unsigned blank = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(x, space), _mm_cmpeq_epi8(_mm_min_epu8(t, four), t))));
        const unsigned digitOrSlash =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, ten), d)));
        const unsigned slashes16 = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, slash)));
        if (((blank | digitOrSlash) & valid) != valid) return false;
        const unsigned starts = ~blank & ((blank << 1) | carryBlank) & valid;
        if (starts & slashes16) return false;
        words += bitCount(starts);
        carryBlank = blank >> 15;
    }
    if (q >= e) q = e;
    prevBlank = carryBlank != 0;
#endif
    for (; q < e; ++q) {
        const char c = *q;
        const bool blank = isBlank(c), isSlash = c == '/';
        if (!blank && !isSlash && !isDigit(c)) return false;
        if (!blank && prevBlank) {
            if (isSlash) return false;
            ++words;
        }
        prevBlank = blank;
    }
    corners += words;
    return true;
}

// Quotes file bytes in a message: anything but printable ASCII becomes \xNN, so binary garbage
// can neither cut the message short nor reach the user's console as control codes.
void appendPrintable(std::string& out, const char* p, size_t n);

// "what (the system's reason)", from errno as the failed call left it.
std::string withSystemReason(const char* what);

// "UTF-16" or "UTF-32" when the first bytes of a text [p, end) show that encoding (a byte-order
// mark, or ASCII characters padded with zero bytes); null otherwise.
const char* wideEncoding(const char* p, const char* end);

// What a file name that exists but is no regular file names ("a folder", "a FIFO", "a device",
// ...): such a file would block or never end. Null for a regular file, and for a name whose kind
// cannot be told (opening it then says why). Looks without opening.
const char* notRegularFile(const char* fileName);

// Opens a file for binary reading. On Windows a name the system's code page cannot open is tried
// again as UTF-8, the form in which hosts with Unicode names pass it.
std::FILE* openForReading(const char* fileName);

// Reads the file in large blocks; a token is always whole in the window, because the window is
// topped up whenever fewer than kLookahead bytes remain (tokens longer than that are refused).
class TextReader {
public:
    static constexpr size_t kBlock = size_t(1) << 20;
    static constexpr size_t kLookahead = 4096;

    explicit TextReader(std::FILE* file) : m_fileHandle(file), m_buffer(new char[kBlock]) {
        start();
    }

    // Back to the start of the file; a UTF-8 byte-order mark is skipped.
    bool start() {
        if (std::fseek(m_fileHandle, 0, SEEK_SET) != 0) {
            error = "cannot rewind the file";
            return false;
        }
        std::clearerr(m_fileHandle);
        p = end = m_buffer.get();
        m_base = 0;
        eof = false;
        line = 1;
        refill();
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        return !error;
    }

    void refill() {
        size_t keep = size_t(end - p);
        m_base += uint64_t(p - m_buffer.get());
        if (keep && p != m_buffer.get()) std::memmove(m_buffer.get(), p, keep);
        p = m_buffer.get();
        end = p + keep;
        if (eof) return;
        size_t n = std::fread(m_buffer.get() + keep, 1, kBlock - keep, m_fileHandle);
        end += n;
        if (n < kBlock - keep) {
            if (std::ferror(m_fileHandle)) error = "read error";
            eof = true;
        }
    }

    void ensure() {
        if (size_t(end - p) < kLookahead && !eof) refill();
    }

    // Skips white space, line ends included; false at the end of the file.
    bool skipSpace() {
        for (;;) {
            const char* q = p;
            uint32_t lines = 0;
            for (; q < end && isSpace(*q); ++q)
                lines += *q == '\n';
            p = q;
            line += lines;
            if (q < end) {
                ensure();
                return true;
            }
            if (eof || error) return false;
            refill();
        }
    }

    // Skips blanks without leaving the line; false at a line end or the end of the file.
    bool skipBlanks() {
        for (;;) {
            const char* q = p;
            while (q < end && isBlank(*q))
                ++q;
            p = q;
            if (q < end) {
                ensure();
                return *p != '\n';
            }
            if (eof || error) return false;
            refill();
        }
    }

    // Length of the token at p within the window.
    size_t tokenLength() const {
        const char* q = p;
        while (q < end && !isSpace(*q))
            ++q;
        return size_t(q - p);
    }

    // Moves past the token at p, however long.
    void skipToken() {
        for (;;) {
            const char* q = p;
            while (q < end && !isSpace(*q))
                ++q;
            p = q;
            if (q < end || eof || error) return;
            refill();
        }
    }

    // Consumes everything up to and including the next line end.
    void skipLine() {
        for (;;) {
            const char* nl = findNewline(p, end);
            if (nl) {
                p = nl + 1;
                ++line;
                return;
            }
            p = end;
            if (eof || error) return;
            refill();
        }
    }

    // Counting-pass view of a face: the corner words from p on (across line ends, like formatted
    // input) up to the first word that does not begin with a number. Linear in the face's length:
    // each byte is searched for a line end once, and a line whose corners are not all plain is
    // counted word by word without trying the plain count again.
    uint32_t countFace() {
        uint32_t corners = 0;
        bool lineEndFound = false;
        uint64_t lineEndAt = 0;  // file offset of the line end found, while lineEndFound
        uint64_t searchedTo = 0; // no line end in the bytes searched before this file offset
        uint64_t notPlainAt = ~uint64_t(0); // the line end of a line that is not plain
        while (skipSpace() && startsInteger(p, end)) {
            const uint64_t at = offset(p);
            if (!lineEndFound || lineEndAt < at) {
                const char* from = !lineEndFound && searchedTo > at ? p + (searchedTo - at) : p;
                const char* nl = findNewline(from, end);
                lineEndFound = nl != nullptr;
                if (nl)
                    lineEndAt = offset(nl);
                else
                    searchedTo = offset(end);
            }
            if (lineEndFound || eof) {
                const char* lineEnd = lineEndFound ? p + (lineEndAt - at) : end;
                const uint64_t lineEndOffset = offset(lineEnd);
                if (lineEndOffset != notPlainAt && countPlainCorners(p, lineEnd, end, corners)) {
                    p = lineEnd;
                    continue;
                }
                notPlainAt = lineEndOffset;
            }
            ++corners;
            skipToken();
        }
        return corners;
    }

    // True when the text holds a carriage return but not a single line feed: lines that end in
    // CR only, which would read as one line. Reads on past the first window only in that case;
    // leaves the reader at the start.
    bool crOnlyLineEnds() {
        if (findNewline(p, end) || !std::memchr(p, '\r', size_t(end - p))) return false;
        bool lineFeed = false;
        while (!lineFeed && !eof && !error) {
            p = end;
            refill();
            lineFeed = findNewline(p, end) != nullptr;
        }
        return start() && !lineFeed;
    }

    // File offset of a place in the window; of `end` at the end of the file, the bytes read.
    uint64_t offset(const char* q) const { return m_base + uint64_t(q - m_buffer.get()); }

    // A "%f"-style read that stays on the line: blanks, then a number. A token that is not a
    // number stays in the stream.
    bool readFloat(float& out) {
        if (!skipBlanks()) return false;
        const char* r = parseFloat(p, end, out);
        if (!r) return false;
        if (tooLong(p, r)) {
            error = "number too long";
            return false;
        }
        p = r;
        return true;
    }

    // Numbers and corners are refused from kLookahead bytes on, wherever they sit in the file;
    // anything shorter is always whole in the window.
    static bool tooLong(const char* begin, const char* tokenEnd) {
        return size_t(tokenEnd - begin) >= kLookahead;
    }

    const char* p = nullptr;
    const char* end = nullptr;
    bool eof = false;
    uint32_t line = 1;
    const char* error = nullptr;

private:
    std::FILE* m_fileHandle;
    std::unique_ptr<char[]> m_buffer;
    uint64_t m_base = 0; // file offset of the window's first byte
};

} // namespace objscan
