#include "nvio/nvobjio.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>
#include <system_error>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define NVOBJIO_SSE2 1
#endif

const char VERTEX_POSITION[] = "VERTEX_POSITION";
const char VERTEX_NORMAL[] = "VERTEX_NORMAL";
const char TEX_COORD0[] = "TEX_COORD0";
const char TRIANGLE_INDICES[] = "TRIANGLE_INDICES";
const char SMOOTHING_GROUP[] = "SMOOTHING_GROUP";
const char TEXCOORD_GROUP[] = "TEXCOORD_GROUP";

namespace {

// Longest smoothing-group name kept; longer names are cut.
constexpr size_t kMaxNameLength = 127;
// Statement and triangle counts stay addressable by signed 32-bit indices.
constexpr uint32_t kMaxCount = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());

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
constexpr CharClasses kCharClasses = makeCharClasses();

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

// Parses a decimal integer with optional sign at [p, end). Returns the end of the number, or null
// when none is there; `overflow` is set when it does not fit in 32 bits.
inline const char* parseInt(const char* p, const char* end, int32_t& out, bool& overflow) {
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

// Parses what a C "%f" conversion accepts (sign, decimal or hexadecimal, inf, nan) at [p, end),
// independent of the locale. Returns the end of the number or null when none is there.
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

#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
constexpr bool kExcessPrecision = false;
#else
constexpr bool kExcessPrecision = true;
#endif
constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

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
    for (; q < end && isDigit(*q); ++q, ++digits)
        m = m * 10 + uint64_t(*q - '0');
    if (q < end && *q == '.') {
        for (++q; q < end && isDigit(*q); ++q, ++digits, ++fraction)
            m = m * 10 + uint64_t(*q - '0');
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
bool countPlainCorners(const char* q, const char* e, const char* dataEnd, uint32_t& corners) {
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

// "what (the system's reason)", from errno as the failed call left it.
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

// Opens a file for binary reading. On Windows a name the system's code page cannot open is tried
// again as UTF-8, the form in which hosts with Unicode names pass it.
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

} // namespace

// Reads the file in large blocks; a token is always whole in the window, because the window is
// topped up whenever fewer than kLookahead bytes remain (tokens longer than that are refused).
class nvObjIO::TextReader {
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
        eof = false;
        line = 1;
        refill();
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        return !error;
    }

    void refill() {
        size_t keep = size_t(end - p);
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
    // input) up to the first word that does not begin with a number.
    uint32_t countFace() {
        uint32_t corners = 0;
        while (skipSpace() && startsInteger(p, end)) {
            const char* nl = findNewline(p, end);
            if (nl || eof) {
                const char* lineEnd = nl ? nl : end;
                if (countPlainCorners(p, lineEnd, end, corners)) {
                    p = lineEnd;
                    continue;
                }
            }
            ++corners;
            skipToken();
        }
        return corners;
    }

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
};

// ---------------------------------------------------------------------------------------------
// Groups

namespace {
uint32_t hashName(const char* name, size_t length) {
    uint32_t h = 2166136261u; // FNV-1a
    for (size_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
}
} // namespace

nvObjGroup* nvObjIO::GroupSet::find(const char* name, size_t length) const {
    if (slots.empty()) return nullptr;
    const std::string_view key(name, length);
    const size_t mask = slots.size() - 1;
    for (size_t i = hashName(name, length) & mask; slots[i] != 0; i = (i + 1) & mask) {
        nvObjGroup* g = byId[slots[i] - 1].get();
        if (std::string_view(g->m_name) == key) return g;
    }
    return nullptr;
}

nvObjGroup* nvObjIO::GroupSet::findOrCreate(const char* name, size_t length) {
    if (nvObjGroup* g = find(name, length)) return g;
    auto group = std::make_unique<nvObjGroup>();
    group->m_name.assign(name, length);
    group->m_id = static_cast<int32_t>(byId.size());
    // Room first, so nothing can throw once the group is owned; the table stays at most half
    // full.
    if (byId.size() == byId.capacity()) byId.reserve(2 * byId.size() + 8);
    if (2 * (byId.size() + 1) > slots.size()) {
        std::vector<uint32_t> grown(std::max<size_t>(16, 2 * slots.size()), 0);
        const size_t mask = grown.size() - 1;
        for (uint32_t id = 0; id < byId.size(); ++id) {
            const std::string& n = byId[id]->m_name;
            size_t k = hashName(n.data(), n.size()) & mask;
            while (grown[k] != 0)
                k = (k + 1) & mask;
            grown[k] = id + 1;
        }
        slots.swap(grown);
    }
    nvObjGroup* raw = group.get();
    byId.push_back(std::move(group));
    const size_t mask = slots.size() - 1;
    size_t k = hashName(name, length) & mask;
    while (slots[k] != 0)
        k = (k + 1) & mask;
    slots[k] = static_cast<uint32_t>(byId.size());
    return raw;
}

std::vector<const nvObjGroup*> nvObjIO::GroupSet::sortedByName() const {
    std::vector<const nvObjGroup*> sorted;
    sorted.reserve(byId.size());
    for (const auto& g : byId)
        sorted.push_back(g.get());
    std::sort(sorted.begin(), sorted.end(),
              [](const nvObjGroup* a, const nvObjGroup* b) { return a->m_name < b->m_name; });
    return sorted;
}

void nvObjIO::GroupSet::clear() {
    slots.clear();
    byId.clear();
}

nvObjGroup* nvObjIO::findOrCreateSmoothingGroup(const char* name, size_t length) {
    return m_smoothingGroups.findOrCreate(name, length);
}

nvObjGroup* nvObjIO::findOrCreateTexCoordGroup(const char* name, size_t length) {
    return m_texCoordGroups.findOrCreate(name, length);
}

void nvObjIO::setSmoothingGroup(const char* name, size_t length) {
    std::string_view key(name, length);
    if (key == "off") key = "default";
    if (std::string_view(m_smoothingGroup->m_name) == key) return;
    m_smoothingGroup = findOrCreateSmoothingGroup(key.data(), key.size());
}

// ---------------------------------------------------------------------------------------------
// Construction and queries

nvObjIO::nvObjIO() {
    m_extensions.push_back("obj");
    m_extensions.push_back("OBJ");
    reset();
}

nvObjIO::~nvObjIO() {
    if (m_file) std::fclose(m_file);
}

const std::vector<const char*>& nvObjIO::getFileExtensions() const {
    return m_extensions;
}

bool nvObjIO::getAttributeNames(std::vector<const char*>& names) {
    if (!m_loaded) return false;
    try {
        names.insert(names.end(), m_attributeNames.begin(), m_attributeNames.end());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

uint32_t nvObjIO::getNumTriangles() {
    return m_triangleCount;
}

void nvObjIO::getTriangleIndices(std::vector<int32_t>& out) {
    out.clear();
    try {
        out.reserve(m_triangles.size() * 3);
        for (const nvTriInfo& t : m_triangles)
            out.insert(out.end(), t.positionIndices, t.positionIndices + 3);
    } catch (const std::exception&) {
        out.clear();
    }
}

void nvObjIO::getGroupTypes(std::vector<const char*>& out) {
    try {
        if (!m_smoothingGroups.byId.empty()) out.push_back(SMOOTHING_GROUP);
        if (!m_texCoordGroups.byId.empty()) out.push_back(TEXCOORD_GROUP);
    } catch (const std::exception&) {
    }
}

namespace {
bool same(const char* a, const char* b) {
    return a && std::strcmp(a, b) == 0;
}
} // namespace

bool nvObjIO::getGroupNames(const char* kind, std::vector<const char*>& out) {
    const GroupSet* set = same(kind, SMOOTHING_GROUP)  ? &m_smoothingGroups
                          : same(kind, TEXCOORD_GROUP) ? &m_texCoordGroups
                                                       : nullptr;
    if (!set) return false;
    try {
        const std::vector<const nvObjGroup*> sorted = set->sortedByName();
        out.reserve(out.size() + sorted.size());
        for (const nvObjGroup* g : sorted)
            out.push_back(g->m_name.c_str());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool nvObjIO::getGroup(const char* kind, const char* name, std::vector<int32_t>& positions,
                       bool& hasAttrib, std::vector<int32_t>& attribIndices,
                       std::vector<int32_t>& triangleNumbers) {
    const GroupSet* set = same(kind, SMOOTHING_GROUP)  ? &m_smoothingGroups
                          : same(kind, TEXCOORD_GROUP) ? &m_texCoordGroups
                                                       : nullptr;
    if (!set || !name) return false;
    const nvObjGroup* found = set->find(name, std::strlen(name));
    if (!found) return false;
    if (m_triInfosTaken) return false;
    const nvObjGroup& g = *found;
    try {
        buildGroupLists();
        hasAttrib = !g.m_attribIndices.empty();
        if (hasAttrib) attribIndices = g.m_attribIndices;
        positions = g.m_positionIndices;
        triangleNumbers = g.m_triangleNumbers;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool nvObjIO::getAttributeStreams(std::vector<const char*>& keys,
                                  std::vector<std::vector<float>>& data,
                                  std::vector<uint32_t>& elementSizes,
                                  std::vector<uint32_t>& elementCounts) {
    return attributeStreams(keys, data, elementSizes, elementCounts, false);
}

bool nvObjIO::takeAttributeStreams(std::vector<const char*>& keys,
                                   std::vector<std::vector<float>>& data,
                                   std::vector<uint32_t>& elementSizes,
                                   std::vector<uint32_t>& elementCounts) {
    return attributeStreams(keys, data, elementSizes, elementCounts, true);
}

bool nvObjIO::attributeStreams(std::vector<const char*>& keys,
                               std::vector<std::vector<float>>& data,
                               std::vector<uint32_t>& elementSizes,
                               std::vector<uint32_t>& elementCounts, bool take) {
    // Counts survive a failed load while the streams do not; never hand out short arrays.
    if (!m_loaded || m_streamsTaken || m_positionCount == 0 || m_triangleCount == 0) return false;
    const size_t rows = 1 + (m_normalCount > 0) + (m_texCoordCount > 0);
    try {
        // Room first: a copy may still fail, but nothing is appended after the first row unless
        // all rows fit, and a move never fails.
        keys.reserve(keys.size() + rows);
        data.reserve(data.size() + rows);
        elementSizes.reserve(elementSizes.size() + rows);
        elementCounts.reserve(elementCounts.size() + rows);
        auto add = [&](const char* key, std::vector<float>& stream, uint32_t size, uint32_t count) {
            if (take)
                data.push_back(std::move(stream));
            else
                data.push_back(stream);
            keys.push_back(key);
            elementSizes.push_back(size);
            elementCounts.push_back(count);
        };
        add(VERTEX_POSITION, m_positionData, 12, m_positionCount);
        if (m_normalCount > 0) add(VERTEX_NORMAL, m_normalData, 12, m_normalCount);
        if (m_texCoordCount > 0)
            add(TEX_COORD0, m_texCoordData, 4 * m_texCoordSize, m_texCoordCount);
    } catch (const std::exception&) {
        return false;
    }
    if (take) {
        m_streamsTaken = true;
        std::vector<float>().swap(m_positionData);
        std::vector<float>().swap(m_normalData);
        std::vector<float>().swap(m_texCoordData);
    }
    return true;
}

bool nvObjIO::getAttribute(const char* key, std::vector<float>& out, uint32_t&, uint32_t&) {
    const std::vector<float>* src = same(key, VERTEX_POSITION) ? &m_positionData
                                    : same(key, VERTEX_NORMAL) ? &m_normalData
                                    : same(key, TEX_COORD0)    ? &m_texCoordData
                                                               : nullptr;
    if (!src || m_streamsTaken) return false;
    try {
        out = *src;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool nvObjIO::getTriInfos(std::vector<nvTriInfo>& out) {
    out.clear();
    if (m_triInfosTaken) return false;
    try {
        out = m_triangles;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool nvObjIO::takeTriInfos(std::vector<nvTriInfo>& out) {
    out.clear();
    if (m_triInfosTaken) return false;
    out.swap(m_triangles);
    std::vector<nvTriInfo>().swap(m_triangles);
    m_triInfosTaken = true;
    return true;
}

const std::string& nvObjIO::getLastError() const {
    return m_lastError;
}

// ---------------------------------------------------------------------------------------------
// Loading

void nvObjIO::reset() {
    m_loaded = false;
    m_positionCount = m_normalCount = m_texCoordCount = m_triangleCount = 0;
    m_texCoordSize = 2;
    m_texCoordsRead = m_positionsRead = m_normalsRead = 0;
    m_attributeNames.clear();
    m_smoothingGroups.clear();
    m_texCoordGroups.clear();
    m_smoothingGroup = findOrCreateSmoothingGroup("default", 7);
    m_texCoordGroup = findOrCreateTexCoordGroup("default", 7);
    m_triangles.clear();
    // A parser may be asked to load again: earlier content must not leak into the new result.
    m_positionData.clear();
    m_normalData.clear();
    m_texCoordData.clear();
    m_groupListsBuilt = m_triInfosTaken = m_streamsTaken = false;
    m_firstCornerHasTexCoord = -1;
    m_lastError.clear();
}

bool nvObjIO::fail(uint32_t line, const char* reason) {
    m_lastError = m_fileName;
    if (line) {
        m_lastError += ':';
        m_lastError += std::to_string(line);
    }
    m_lastError += ": ";
    m_lastError += reason;
    return false;
}

void nvObjIO::discardContent() {
    std::vector<float>().swap(m_positionData);
    std::vector<float>().swap(m_normalData);
    std::vector<float>().swap(m_texCoordData);
    std::vector<nvTriInfo>().swap(m_triangles);
    m_attributeNames.clear();
    for (GroupSet* set : {&m_smoothingGroups, &m_texCoordGroups})
        for (auto& g : set->byId) {
            std::vector<int32_t>().swap(g->m_positionIndices);
            std::vector<int32_t>().swap(g->m_attribIndices);
            std::vector<int32_t>().swap(g->m_triangleNumbers);
        }
}

bool nvObjIO::load(const char* fileName) {
    bool ok = false;
    try {
        reset();
        m_fileName = fileName ? fileName : "";
        ok = loadFile(fileName);
    } catch (const std::exception&) {
        ok = fail(0, "out of memory");
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!ok) {
        discardContent();
        m_loaded = false;
    }
    return ok;
}

bool nvObjIO::loadFile(const char* fileName) {
    if (!fileName) return fail(0, "cannot open file");
    if (!(m_file = openForReading(fileName)))
        return fail(0, withSystemReason("cannot open file").c_str());
    std::setvbuf(m_file, nullptr, _IONBF, 0); // the reader's own block is the only buffer
    errno = 0;
    TextReader in(m_file);
    // A folder or a device opens but cannot be read; the system says which.
    if (in.error) return fail(0, withSystemReason(in.error).c_str());
    if (!scanCounts(in)) {
        // What was counted stays visible; the content lists stay empty.
        m_attributeNames.clear();
        return false;
    }
    if (!in.start()) return fail(0, in.error);
    if (!readData(in)) return false;
    // Both passes consume statements alike; a difference would leave indices checked against
    // the wrong counts, so it is refused rather than handed on.
    if (uint32_t(m_positionsRead) != m_positionCount || uint32_t(m_normalsRead) != m_normalCount ||
        uint32_t(m_texCoordsRead) != m_texCoordCount || m_triangles.size() != m_triangleCount)
        return fail(0, "internal error: passes disagree on the statement counts");
    m_loaded = true;
    return true;
}

// The counting pass's common case in one tight loop: from a statement word on, consecutive v, vn
// and (once their width is settled) vt statements, and faces of plain corners on one line, are
// counted exactly as the general loop would count them. Stops, leaving the statement at p to the
// general loop, at anything else: other statements, a face that might go on past its line end,
// the end of the window, or a count at its limit. True if anything was counted.
bool nvObjIO::countPlainStatements(TextReader& in) {
    const char* p = in.p;
    const char* const end = in.end;
    uint32_t lines = 0;
    while (end - p >= 64) {
        const char c0 = p[0], c1 = p[1];
        const char* nl;
        if (c0 == 'v') {
            uint32_t* count = c1 == ' '                          ? &m_positionCount
                              : c1 == 'n'                        ? &m_normalCount
                              : c1 == 't' && m_texCoordSize == 3 ? &m_texCoordCount
                                                                 : nullptr;
            if (!count || *count == kMaxCount || !(nl = findNewline(p + 2, end))) break;
            ++*count;
        } else if (c0 == 'f' && isBlank(c1)) {
            const char* q = p + 2;
            while (q < end && isBlank(*q))
                ++q;
            uint32_t corners = 0;
            if (q == end || !isDigit(*q) || !(nl = findNewline(q, end)) || end - nl < 2 ||
                !countPlainCorners(q, nl, end, corners))
                break;
            // Formatted input would carry on with corners on the next line.
            const char next = nl[1];
            if (!(next == '#' || ((next | 0x20) >= 'a' && (next | 0x20) <= 'z'))) break;
            if (corners >= 3) {
                if (corners - 2 > kMaxCount - m_triangleCount) break;
                m_triangleCount += corners - 2;
            }
        } else {
            break;
        }
        p = nl + 1;
        ++lines;
    }
    if (!lines) return false;
    in.p = p;
    in.line += lines;
    return true;
}

bool nvObjIO::scanCounts(TextReader& in) {
    while (in.skipSpace()) {
        if (countPlainStatements(in)) continue;
        const char c0 = *in.p;
        const char c1 = in.end - in.p > 1 ? in.p[1] : ' ';
        const uint32_t line = in.line;
        if (c0 == 'v' && !isSpace(c1) && c1 != 'n' && c1 != 't') {
            std::string reason = "unsupported statement '";
            appendPrintable(reason, in.p, std::min<size_t>(in.tokenLength(), 32));
            reason += '\'';
            return fail(line, reason.c_str());
        }
        in.skipToken();
        switch (c0) {
        case 'v':
            if (isSpace(c1)) {
                if (++m_positionCount > kMaxCount) return fail(line, "too many positions");
                in.skipLine();
            } else if (c1 == 'n') {
                if (++m_normalCount > kMaxCount) return fail(line, "too many normals");
                in.skipLine();
            } else {
                if (++m_texCoordCount > kMaxCount)
                    return fail(line, "too many texture coordinates");
                // Width of the texture coordinates: the most numbers on any vt line, 2 to 3.
                uint32_t n = 0;
                while (m_texCoordSize < 3 && in.skipBlanks()) {
                    const char* r = skipFloat(in.p, in.end);
                    if (!r || TextReader::tooLong(in.p, r)) break;
                    in.p = r;
                    if (++n > m_texCoordSize) m_texCoordSize = n;
                }
                if (m_texCoordSize > 3) m_texCoordSize = 3;
                in.skipLine();
            }
            break;
        case 'f': {
            const uint32_t corners = in.countFace();
            if (corners >= 3) {
                if (corners - 2 > kMaxCount - m_triangleCount)
                    return fail(line, "too many triangles");
                m_triangleCount += corners - 2;
            }
            break;
        }
        case 's':
            readSmoothingName(in);
            break;
        default:
            in.skipLine();
            break;
        }
        if (in.error) return fail(in.line, in.error);
    }
    if (in.error) return fail(0, in.error);
    if (m_positionCount > 0) m_attributeNames.push_back(VERTEX_POSITION);
    if (m_triangleCount > 0) m_attributeNames.push_back(TRIANGLE_INDICES);
    if (m_normalCount > 0) m_attributeNames.push_back(VERTEX_NORMAL);
    if (m_texCoordCount > 0) m_attributeNames.push_back(TEX_COORD0);
    return true;
}

void nvObjIO::readSmoothingName(TextReader& in) {
    char name[kMaxNameLength];
    size_t length = 0;
    if (in.skipBlanks()) {
        const char* q = in.p;
        while (q < in.end && !isSpace(*q) && *q != '\0' && length < kMaxNameLength)
            name[length++] = *q++;
        in.p = q;
    }
    in.skipLine();
    // Names leave as zero-terminated strings, so a NUL byte ends one. A bare "s" names no group:
    // it ends smoothing like "s off".
    if (length == 0)
        setSmoothingGroup("off", 3);
    else
        setSmoothingGroup(name, length);
}

namespace {
size_t checkedProduct(uint32_t count, uint32_t width) {
    uint64_t n = uint64_t(count) * width;
    if (n > std::numeric_limits<size_t>::max() / 16) throw std::bad_alloc();
    return size_t(n);
}
} // namespace

bool nvObjIO::readData(TextReader& in) {
    m_texCoordsRead = m_positionsRead = m_normalsRead = 0;
    m_smoothingGroup = findOrCreateSmoothingGroup("default", 7);

    // Every list is sized from the counting pass, so reading never reallocates in the usual case.
    m_positionData.reserve(checkedProduct(m_positionCount, 3));
    m_normalData.reserve(checkedProduct(m_normalCount, 3));
    m_texCoordData.reserve(checkedProduct(m_texCoordCount, m_texCoordSize));
    m_triangles.reserve(checkedProduct(m_triangleCount, 1));

    while (in.skipSpace()) {
        const char c0 = *in.p;
        const char c1 = in.end - in.p > 1 ? in.p[1] : ' ';
        const uint32_t line = in.line;
        in.skipToken();
        switch (c0) {
        case 'v': {
            float v[3] = {0, 0, 0};
            if (isSpace(c1) || c1 == 'n') {
                for (float& x : v)
                    if (!in.readFloat(x)) {
                        if (in.error) return fail(in.line, in.error);
                        return fail(line, isSpace(c1) ? "a position needs three numbers"
                                                      : "a normal needs three numbers");
                    }
                std::vector<float>& data = isSpace(c1) ? m_positionData : m_normalData;
                data.push_back(v[0]);
                data.push_back(v[1]);
                data.push_back(v[2]);
                ++(isSpace(c1) ? m_positionsRead : m_normalsRead);
            } else {
                // Missing trailing components of a texture coordinate are 0.
                for (uint32_t i = 0; i < m_texCoordSize; ++i)
                    if (!in.readFloat(v[i])) {
                        v[i] = 0;
                        if (in.error) return fail(in.line, in.error);
                    }
                for (uint32_t i = 0; i < m_texCoordSize; ++i)
                    m_texCoordData.push_back(v[i]);
                ++m_texCoordsRead;
            }
            // Vertex data is one statement per line: whatever follows the numbers (a weight, a
            // comment) goes with the line, in both passes alike.
            in.skipLine();
            break;
        }
        case 'f':
            if (!readFace(in)) return false;
            break;
        case 's':
            readSmoothingName(in);
            break;
        default:
            in.skipLine();
            break;
        }
        if (in.error) return fail(in.line, in.error);
    }
    if (in.error) return fail(0, in.error);
    return true;
}

// Records one corner in the current groups.
void nvObjIO::addCorner(int32_t p, int32_t r, int32_t q) {
    if (p < 0) return;
    m_smoothingGroup->m_positionIndices.push_back(p);
    if (q >= 0) m_smoothingGroup->m_attribIndices.push_back(q);
    // A texture-coordinate group holds corners either with or without texture coordinates; a
    // change of kind moves to the one second group.
    nvObjGroup* g = m_texCoordGroup;
    const bool holdsCorners = !g->m_positionIndices.empty();
    if (holdsCorners && (r >= 0) == g->m_attribIndices.empty())
        g = m_texCoordGroup = findOrCreateTexCoordGroup("", 0);
    if (r >= 0) g->m_attribIndices.push_back(r);
    g->m_positionIndices.push_back(p);
}

void nvObjIO::addTriangleToGroups(int32_t n) {
    m_smoothingGroup->m_triangleNumbers.push_back(n);
    m_texCoordGroup->m_triangleNumbers.push_back(n);
}

// Fills the groups' lists from the records, storing the corners of every triangle in turn as the
// reading pass met them.
void nvObjIO::buildGroupLists() {
    if (m_groupListsBuilt) return;
    for (GroupSet* set : {&m_smoothingGroups, &m_texCoordGroups})
        for (auto& g : set->byId) {
            g->m_positionIndices.clear();
            g->m_attribIndices.clear();
            g->m_triangleNumbers.clear();
        }
    nvObjGroup* const smoothing = m_smoothingGroup;
    nvObjGroup* const texCoord = m_texCoordGroup;
    m_texCoordGroup = m_texCoordGroups.byId.front().get();
    for (const nvTriInfo& t : m_triangles) {
        m_smoothingGroup = m_smoothingGroups.byId[size_t(t.smoothingGroupId)].get();
        for (int k = 0; k < 3; ++k)
            addCorner(t.positionIndices[k], t.texCoordIndices[k], t.normalIndices[k]);
        addTriangleToGroups(t.triIndex);
    }
    m_smoothingGroup = smoothing;
    m_texCoordGroup = texCoord;
    m_groupListsBuilt = true;
}

namespace {
// Resolves a 1-based or relative (negative) file index against `read` statements so far and
// `total` in the file; -1 for an index that cannot be resolved.
inline int32_t resolveIndex(int32_t index, int32_t read, uint32_t total) {
    if (index > 0) return uint32_t(index) <= total ? index - 1 : -1;
    if (index < 0 && index >= -read) return read + index;
    return -1;
}
} // namespace

// Stores the record of one triangle of corners {p, r, q}. Only the texture-coordinate group it
// ends in is decided here; the groups' lists are built from the records when asked for.
inline void nvObjIO::addTriangle(const int32_t* a, const int32_t* b, const int32_t* c) {
    nvTriInfo tri;
    tri.triIndex = static_cast<int32_t>(m_triangles.size());
    tri.groupId = 0;
    const int32_t* corner[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        tri.positionIndices[k] = corner[k][0];
        tri.texCoordIndices[k] = corner[k][1];
        tri.normalIndices[k] = corner[k][2];
    }
    tri.smoothingGroupId = m_smoothingGroup->m_id;
    if (m_texCoordGroup->m_id == 0) {
        // The default group takes corners of the first corner's kind until one of the other
        // kind comes; from there on every corner goes to the second group.
        if (m_firstCornerHasTexCoord < 0) m_firstCornerHasTexCoord = a[1] >= 0;
        const int32_t kinds = (a[1] >= 0) + (b[1] >= 0) + (c[1] >= 0);
        if (kinds != (m_firstCornerHasTexCoord ? 3 : 0))
            m_texCoordGroup = findOrCreateTexCoordGroup("", 0);
    }
    tri.texCoordGroupId = m_texCoordGroup->m_id;
    m_triangles.push_back(tri);
}

bool nvObjIO::readFace(TextReader& in) {
    // Fan triangulation needs only the first and the previous corner.
    int32_t first[3] = {0, 0, 0}, previous[3] = {0, 0, 0};
    uint32_t corners = 0;
    while (in.skipSpace() && startsInteger(in.p, in.end)) {
        const char* q = in.p;
        const char* e = in.end;
        int32_t pos = 0, tex = 0, nor = 0;
        bool hasTex = false, hasNor = false, overflow = false;
        q = parseInt(q, e, pos, overflow);
        if (q && q < e && *q == '/') {
            ++q;
            if (q < e && *q == '/') {
                q = parseInt(q + 1, e, nor, overflow);
                hasNor = true;
            } else {
                q = parseInt(q, e, tex, overflow);
                hasTex = true;
                if (q && q < e && *q == '/') {
                    q = parseInt(q + 1, e, nor, overflow);
                    hasNor = true;
                }
            }
        }
        if (!q || (q < e && !isSpace(*q)) || TextReader::tooLong(in.p, q) || overflow) {
            std::string reason =
                overflow ? "face corner index out of range '" : "malformed face corner '";
            appendPrintable(reason, in.p, std::min<size_t>(in.tokenLength(), 32));
            reason += '\'';
            return fail(in.line, reason.c_str());
        }
        in.p = q;

        int32_t c[3];
        c[0] = resolveIndex(pos, m_positionsRead, m_positionCount);
        if (c[0] < 0) {
            return fail(in.line, ("position index " + std::to_string(pos) + " out of range (" +
                                  std::to_string(m_positionCount) + " positions)")
                                     .c_str());
        }
        c[1] = -1;
        if (hasTex && m_texCoordCount > 0) {
            c[1] = resolveIndex(tex, m_texCoordsRead, m_texCoordCount);
            if (c[1] < 0)
                return fail(in.line,
                            ("texture coordinate index " + std::to_string(tex) + " out of range (" +
                             std::to_string(m_texCoordCount) + " texture coordinates)")
                                .c_str());
        }
        c[2] = -1;
        if (hasNor && m_normalCount > 0) {
            c[2] = resolveIndex(nor, m_normalsRead, m_normalCount);
            if (c[2] < 0)
                return fail(in.line, ("normal index " + std::to_string(nor) + " out of range (" +
                                      std::to_string(m_normalCount) + " normals)")
                                         .c_str());
        }

        if (corners == 0) {
            std::copy(c, c + 3, first);
        } else if (corners >= 2) {
            addTriangle(first, previous, c);
        }
        std::copy(c, c + 3, previous);
        ++corners;
    }
    return true;
}
