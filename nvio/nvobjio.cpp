// The OBJ grammar: a counting pass sizes every list, a reading pass fills them; statements, faces
// and their fan triangulation, smoothing and texture-coordinate groups, and the queries. The
// bytes are scanned by obj_scanner.h.

#include "nvio/nvobjio.h"

#include "nvio/obj_scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>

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
// The two passes read different bytes: the file was truncated, grown or rewritten meanwhile.
constexpr char kFileChanged[] = "the file changed while it was read";

} // namespace

// The grammar below reads through the byte scanner.
using namespace objscan;

namespace {

enum class Statement : uint8_t { Position, Normal, TexCoord, BadVertex, Face, Smoothing, Other };

// What the statement at p is, by its whole keyword, for both passes alike: "f" and "fo" are
// faces, "s" a smoothing group, and other words that begin with f or s (shadow_obj, surf, stech)
// are skipped like any statement not read. Vertex data goes by its first two letters: v, vn, vt;
// any other word that begins with v is refused.
inline Statement classifyStatement(const char* p, const char* end) {
    const char c1 = end - p > 1 ? p[1] : ' ';
    switch (p[0]) {
    case 'v':
        return isSpace(c1) ? Statement::Position
               : c1 == 'n' ? Statement::Normal
               : c1 == 't' ? Statement::TexCoord
                           : Statement::BadVertex;
    case 'f':
        if (isSpace(c1)) return Statement::Face;
        return c1 == 'o' && (end - p <= 2 || isSpace(p[2])) ? Statement::Face : Statement::Other;
    case 's':
        return isSpace(c1) ? Statement::Smoothing : Statement::Other;
    default:
        return Statement::Other;
    }
}

} // namespace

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

bool nvObjIO::fail(std::string reason) {
    m_lastError = m_fileName + ": " + reason;
    return false;
}

bool nvObjIO::fail(uint32_t line, std::string reason) {
    m_lastError = m_fileName + ':' + std::to_string(line) + ": " + reason;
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
        ok = fail("out of memory");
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
    if (!fileName) return fail("cannot open file");
    // A FIFO would block and a device never end: look before opening.
    if (const char* kind = notRegularFile(fileName))
        return fail(std::string("not a regular file (") + kind + ')');
    if (!(m_file = openForReading(fileName))) return fail(withSystemReason("cannot open file"));
    std::setvbuf(m_file, nullptr, _IONBF, 0); // the reader's own block is the only buffer
    errno = 0;
    TextReader in(m_file);
    // Something that opens but cannot be read; the system says what.
    if (in.error) return fail(withSystemReason(in.error));
    if (!checkTextFormat(in)) return false;
    if (!scanCounts(in)) {
        // What was counted stays visible; the content lists stay empty.
        m_attributeNames.clear();
        return false;
    }
    const uint64_t countedBytes = in.offset(in.end);
    if (!in.start()) return fail(in.error);
    if (!readData(in)) return false;
    // Both passes classify statements alike, so a difference in what they met means the bytes
    // differed; indices checked against the wrong counts are refused rather than handed on.
    if (uint32_t(m_positionsRead) != m_positionCount || uint32_t(m_normalsRead) != m_normalCount ||
        uint32_t(m_texCoordsRead) != m_texCoordCount || m_triangles.size() != m_triangleCount ||
        in.offset(in.end) != countedBytes)
        return fail(kFileChanged);
    m_loaded = true;
    return true;
}

// Text that is not UTF-8 (or ASCII) with line feeds would otherwise read as statements nobody
// wrote, typically none at all.
bool nvObjIO::checkTextFormat(TextReader& in) {
    if (const char* encoding = wideEncoding(in.p, in.end))
        return fail(std::string(encoding) + " text is not supported; save as UTF-8");
    if (in.crOnlyLineEnds()) return fail("lines end in CR only");
    if (in.error) return fail(in.error);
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
        const Statement statement = classifyStatement(in.p, in.end);
        const uint32_t line = in.line;
        if (statement == Statement::BadVertex) {
            std::string reason = "unsupported statement '";
            appendPrintable(reason, in.p, std::min<size_t>(in.tokenLength(), 32));
            reason += '\'';
            return fail(line, reason);
        }
        in.skipToken();
        switch (statement) {
        case Statement::Position:
            if (++m_positionCount > kMaxCount) return fail(line, "too many positions");
            in.skipLine();
            break;
        case Statement::Normal:
            if (++m_normalCount > kMaxCount) return fail(line, "too many normals");
            in.skipLine();
            break;
        case Statement::TexCoord:
            if (++m_texCoordCount > kMaxCount) return fail(line, "too many texture coordinates");
            countTexCoordWidth(in);
            in.skipLine();
            break;
        case Statement::Face: {
            const uint32_t corners = in.countFace();
            if (corners >= 3) {
                if (corners - 2 > kMaxCount - m_triangleCount)
                    return fail(line, "too many triangles");
                m_triangleCount += corners - 2;
            }
            break;
        }
        case Statement::Smoothing:
            readSmoothingName(in);
            break;
        default:
            in.skipLine();
            break;
        }
        if (in.error) return fail(in.line, in.error);
    }
    if (in.error) return fail(in.error);
    if (m_positionCount > 0) m_attributeNames.push_back(VERTEX_POSITION);
    if (m_triangleCount > 0) m_attributeNames.push_back(TRIANGLE_INDICES);
    if (m_normalCount > 0) m_attributeNames.push_back(VERTEX_NORMAL);
    if (m_texCoordCount > 0) m_attributeNames.push_back(TEX_COORD0);
    return true;
}

// Width of the texture coordinates: the most numbers on any vt line, 2 to 3.
void nvObjIO::countTexCoordWidth(TextReader& in) {
    uint32_t n = 0;
    while (m_texCoordSize < 3 && in.skipBlanks()) {
        const char* r = skipFloat(in.p, in.end);
        if (!r || TextReader::tooLong(in.p, r)) break;
        in.p = r;
        if (++n > m_texCoordSize) m_texCoordSize = n;
    }
    if (m_texCoordSize > 3) m_texCoordSize = 3;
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

// Vertex data is one statement per line: whatever follows the numbers (a weight, a comment) goes
// with the line, in both passes alike.
inline bool nvObjIO::readVector(TextReader& in, uint32_t line, bool position) {
    float v[3] = {0, 0, 0};
    for (float& x : v)
        if (!in.readFloat(x)) {
            if (in.error) return fail(in.line, in.error);
            return fail(line, position ? "a position needs three numbers"
                                       : "a normal needs three numbers");
        }
    std::vector<float>& data = position ? m_positionData : m_normalData;
    data.push_back(v[0]);
    data.push_back(v[1]);
    data.push_back(v[2]);
    ++(position ? m_positionsRead : m_normalsRead);
    in.skipLine();
    return true;
}

inline bool nvObjIO::readTexCoord(TextReader& in) {
    // Missing trailing components of a texture coordinate are 0.
    float v[3] = {0, 0, 0};
    for (uint32_t i = 0; i < m_texCoordSize; ++i)
        if (!in.readFloat(v[i])) {
            v[i] = 0;
            if (in.error) return fail(in.line, in.error);
        }
    for (uint32_t i = 0; i < m_texCoordSize; ++i)
        m_texCoordData.push_back(v[i]);
    ++m_texCoordsRead;
    in.skipLine();
    return true;
}
bool nvObjIO::readData(TextReader& in) {
    m_texCoordsRead = m_positionsRead = m_normalsRead = 0;
    m_smoothingGroup = findOrCreateSmoothingGroup("default", 7);

    // Every list is sized from the counting pass, so reading never reallocates in the usual case.
    m_positionData.reserve(checkedProduct(m_positionCount, 3));
    m_normalData.reserve(checkedProduct(m_normalCount, 3));
    m_texCoordData.reserve(checkedProduct(m_texCoordCount, m_texCoordSize));
    m_triangles.reserve(checkedProduct(m_triangleCount, 1));

    while (in.skipSpace()) {
        if (readPlainStatements(in)) continue;
        const Statement statement = classifyStatement(in.p, in.end);
        const uint32_t line = in.line;
        in.skipToken();
        switch (statement) {
        case Statement::Position:
        case Statement::Normal:
            if (!readVector(in, line, statement == Statement::Position)) return false;
            break;
        case Statement::TexCoord:
            if (!readTexCoord(in)) return false;
            break;
        case Statement::BadVertex:
            // The counting pass refused this statement, so it was not there then.
            return fail(kFileChanged);
        case Statement::Face:
            if (!readFace(in)) return false;
            break;
        case Statement::Smoothing:
            readSmoothingName(in);
            break;
        default:
            in.skipLine();
            break;
        }
        if (in.error) return fail(in.line, in.error);
    }
    if (in.error) return fail(in.error);
    return true;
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

// The reading pass's common case in one tight loop, as countPlainStatements is the counting
// pass's: v and vn statements of three numbers, vt statements of as many numbers as their width,
// and faces whose corners are all well formed, resolve and sit on one line, are read exactly as
// the general loop would read them. A statement is taken whole or not at all: at anything else
// (other statements, a number or corner the general loop would refuse or read differently, a face
// that might go on past its line end, the end of the window) the loop stops and leaves that
// statement to the general loop. True if anything was read.
bool nvObjIO::readPlainStatements(TextReader& in) {
    constexpr uint32_t kMaxPlainCorners = 16;
    const char* p = in.p;
    const char* const end = in.end;
    uint32_t lines = 0;
    while (end - p >= 64) {
        const char c0 = p[0], c1 = p[1];
        const char* nl;
        if (c0 == 'v') {
            const bool plain = isBlank(c1);
            if (!plain && !((c1 == 'n' || c1 == 't') && isBlank(p[2]))) break;
            if (!(nl = findNewline(p + 2, end)) || nl - p >= ptrdiff_t(TextReader::kLookahead))
                break;
            const uint32_t width = c1 == 't' ? m_texCoordSize : 3;
            float v[3];
            const char* q = p + (plain ? 1 : 2);
            uint32_t i = 0;
            for (; i < width; ++i) {
                while (isBlank(*q))
                    ++q;
                const char* r = q == nl ? nullptr : parseFloat(q, end, v[i]);
                if (!r) break;
                q = r;
            }
            if (i < width) break;
            std::vector<float>& data = plain       ? m_positionData
                                       : c1 == 'n' ? m_normalData
                                                   : m_texCoordData;
            for (uint32_t k = 0; k < width; ++k)
                data.push_back(v[k]);
            ++(plain ? m_positionsRead : c1 == 'n' ? m_normalsRead : m_texCoordsRead);
        } else if (c0 == 'f' && isBlank(c1)) {
            // Formatted input would carry on with corners on the next line.
            if (!(nl = findNewline(p + 2, end)) || end - nl < 2 ||
                nl - p >= ptrdiff_t(TextReader::kLookahead))
                break;
            const char next = nl[1];
            if (!(next == '#' || ((next | 0x20) >= 'a' && (next | 0x20) <= 'z'))) break;
            int32_t corner[kMaxPlainCorners][3];
            uint32_t corners = 0;
            const char* q = p + 2;
            for (;;) {
                while (isBlank(*q))
                    ++q;
                if (q == nl || corners == kMaxPlainCorners || !startsInteger(q, end)) break;
                FaceCorner read;
                bool overflow = false;
                q = parseCorner(q, end, read, overflow);
                if (!q || !isSpace(*q) || overflow) break;
                const int32_t pos = read.position, tex = read.texCoord, nor = read.normal;
                const bool hasTex = read.hasTexCoord, hasNor = read.hasNormal;
                int32_t* c = corner[corners];
                c[0] = resolveIndex(pos, m_positionsRead, m_positionCount);
                c[1] = hasTex && m_texCoordCount > 0
                           ? resolveIndex(tex, m_texCoordsRead, m_texCoordCount)
                           : 0;
                c[2] = hasNor && m_normalCount > 0 ? resolveIndex(nor, m_normalsRead, m_normalCount)
                                                   : 0;
                if (c[0] < 0 || c[1] < 0 || c[2] < 0) break;
                if (!(hasTex && m_texCoordCount > 0)) c[1] = -1;
                if (!(hasNor && m_normalCount > 0)) c[2] = -1;
                ++corners;
            }
            if (q != nl) break;
            for (uint32_t k = 2; k < corners; ++k)
                addTriangle(corner[0], corner[k - 1], corner[k]);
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

bool nvObjIO::readFace(TextReader& in) {
    // Fan triangulation needs only the first and the previous corner.
    int32_t first[3] = {0, 0, 0}, previous[3] = {0, 0, 0};
    uint32_t corners = 0;
    while (in.skipSpace() && startsInteger(in.p, in.end)) {
        const char* e = in.end;
        FaceCorner corner;
        bool overflow = false;
        const char* q = parseCorner(in.p, e, corner, overflow);
        const int32_t pos = corner.position, tex = corner.texCoord, nor = corner.normal;
        const bool hasTex = corner.hasTexCoord, hasNor = corner.hasNormal;
        if (!q || (q < e && !isSpace(*q)) || TextReader::tooLong(in.p, q) || overflow) {
            std::string reason =
                overflow ? "face corner index out of range '" : "malformed face corner '";
            appendPrintable(reason, in.p, std::min<size_t>(in.tokenLength(), 32));
            reason += '\'';
            return fail(in.line, reason);
        }
        in.p = q;

        int32_t c[3];
        c[0] = resolveIndex(pos, m_positionsRead, m_positionCount);
        if (c[0] < 0) {
            return fail(in.line, ("position index " + std::to_string(pos) + " out of range (" +
                                  std::to_string(m_positionCount) + " positions)"));
        }
        c[1] = -1;
        if (hasTex && m_texCoordCount > 0) {
            c[1] = resolveIndex(tex, m_texCoordsRead, m_texCoordCount);
            if (c[1] < 0)
                return fail(in.line,
                            ("texture coordinate index " + std::to_string(tex) + " out of range (" +
                             std::to_string(m_texCoordCount) + " texture coordinates)"));
        }
        c[2] = -1;
        if (hasNor && m_normalCount > 0) {
            c[2] = resolveIndex(nor, m_normalsRead, m_normalCount);
            if (c[2] < 0)
                return fail(in.line, ("normal index " + std::to_string(nor) + " out of range (" +
                                      std::to_string(m_normalCount) + " normals)"));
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
