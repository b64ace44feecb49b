// Smoothing and texture-coordinate groups: the groups of one kind by creation order and by name
// (an open-addressing hash index over owned records, so a file with a group per face stays
// linear), and their corner lists, built from the triangle records when asked for.

#include "nvio/nvobjio.h"

#include <algorithm>
#include <string_view>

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
