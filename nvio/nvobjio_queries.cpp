// What a loaded OBJ file gives: attribute streams, triangle records, groups and the last error;
// copies by default, or the parser's own lists handed over once.

#include "nvio/nvobjio.h"

#include <cstring>
#include <exception>
#include <utility>

nvObjIO::nvObjIO() {
    m_extensions.push_back("obj");
    m_extensions.push_back("OBJ");
    reset();
}

// Closes a file left open by the object; a null m_file means nothing is open.
nvObjIO::~nvObjIO() {
    if (m_file) std::fclose(m_file);
}

const std::vector<const char*>& nvObjIO::getFileExtensions() const {
    return m_extensions;
}

// Appends to names rather than replacing them, and gives nothing before a successful load.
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

// Flattens each record's three position indices in order, so two triangles give six ints. Once
// takeTriInfos has run, m_triangles is empty and so is the result. On an allocation failure the
// list is cleared rather than left half filled.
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

// Appends a kind only when it has at least one group. An allocation failure is swallowed, so
// entries can be missing while nothing reports it.
void nvObjIO::getGroupTypes(std::vector<const char*>& out) {
    try {
        if (!m_smoothingGroups.byId.empty()) out.push_back(SMOOTHING_GROUP);
        if (!m_texCoordGroups.byId.empty()) out.push_back(TEXCOORD_GROUP);
    } catch (const std::exception&) {
    }
}

namespace {
// A null first argument never matches, so a null kind or key falls through to the caller's
// "unknown" case; the second argument is always one of the fixed names.
bool same(const char* a, const char* b) {
    return a && std::strcmp(a, b) == 0;
}
} // namespace

// Names come back sorted by name, not in creation order. They point into the groups' own strings,
// so they stay valid only while those groups exist.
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

// hasAttrib tells whether the group collected attribute indices; when it is false, attribIndices
// is left untouched.
bool nvObjIO::getGroup(const char* kind, const char* name, std::vector<int32_t>& positions,
                       bool& hasAttrib, std::vector<int32_t>& attribIndices,
                       std::vector<int32_t>& triangleNumbers) {
    const GroupSet* set = same(kind, SMOOTHING_GROUP)  ? &m_smoothingGroups
                          : same(kind, TEXCOORD_GROUP) ? &m_texCoordGroups
                                                       : nullptr;
    if (!set || !name) return false;
    const nvObjGroup* found = set->find(name, std::strlen(name));
    if (!found) return false;
    // The lists are rebuilt from m_triangles, so once the records have been handed over there is
    // nothing to rebuild them from.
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
    // Positions are always a row, and each optional stream adds one: positions plus normals
    // without texture coordinates gives 2.
    const size_t rows = 1 + (m_normalCount > 0) + (m_texCoordCount > 0);
    try {
        // Room first: a copy may still fail, but nothing is appended after the first row unless
        // all rows fit, and a move never fails.
        keys.reserve(keys.size() + rows);
        data.reserve(data.size() + rows);
        elementSizes.reserve(elementSizes.size() + rows);
        elementCounts.reserve(elementCounts.size() + rows);
        // The float row goes in first, because it is the only push whose copy can still throw. The
        // other three vectors were reserved, so their pushes cannot fail halfway.
        auto add = [&](const char* key, std::vector<float>& stream, uint32_t size, uint32_t count) {
            if (take)
                data.push_back(std::move(stream));
            else
                data.push_back(stream);
            keys.push_back(key);
            elementSizes.push_back(size);
            elementCounts.push_back(count);
        };
        // Sizes are in bytes, 4 per float: 12 for three components, and 8 for two-component
        // texture coordinates.
        add(VERTEX_POSITION, m_positionData, 12, m_positionCount);
        if (m_normalCount > 0) add(VERTEX_NORMAL, m_normalData, 12, m_normalCount);
        if (m_texCoordCount > 0)
            add(TEX_COORD0, m_texCoordData, 4 * m_texCoordSize, m_texCoordCount);
    } catch (const std::exception&) {
        return false;
    }
    // After a move the members are valid but unspecified, so swapping with empty vectors makes
    // them empty and frees their memory. m_streamsTaken then refuses every later get, take or
    // getAttribute.
    if (take) {
        m_streamsTaken = true;
        std::vector<float>().swap(m_positionData);
        std::vector<float>().swap(m_normalData);
        std::vector<float>().swap(m_texCoordData);
    }
    return true;
}

// Only the floats are returned; the two count outputs are never written.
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

// out is cleared first, so a false return leaves it empty.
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

// The swap hands over the records without copying. out was only cleared, so it kept its capacity,
// and the first swap gives that buffer to m_triangles. The second swap frees it. After this,
// getTriInfos and getGroup return false.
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
