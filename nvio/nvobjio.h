#pragma once
// Wavefront OBJ parser: raw attribute streams, fan-triangulated faces, per-triangle records and
// smoothing / texture-coordinate groups of one file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace objscan {
class TextReader;
}

// Attribute and group-kind keys. Receivers compare them by content, never by address.
extern const char VERTEX_POSITION[];
extern const char VERTEX_NORMAL[];
extern const char TEX_COORD0[];
extern const char TRIANGLE_INDICES[];
extern const char SMOOTHING_GROUP[];
extern const char TEXCOORD_GROUP[];

// One triangle of the file; all indices 0-based, -1 where the corner gives none.
struct nvTriInfo {
    int32_t triIndex;
    int32_t groupId;
    int32_t positionIndices[3];
    int32_t smoothingGroupId;
    int32_t normalIndices[3];
    int32_t texCoordGroupId;
    int32_t texCoordIndices[3];
};

struct nvObjGroup {
    std::string m_name;
    int32_t m_id = 0;                       // groups of this kind that existed when it was created
    std::vector<int32_t> m_positionIndices; // every corner stored in the group
    std::vector<int32_t> m_attribIndices;   // normal (smoothing) or texture-coordinate index
    std::vector<int32_t> m_triangleNumbers; // triangles completed while the group was current
};

class nvObjIO {
public:
    nvObjIO();
    nvObjIO(const nvObjIO&) = delete;
    nvObjIO& operator=(const nvObjIO&) = delete;

    virtual ~nvObjIO();
    virtual const std::vector<const char*>& getFileExtensions() const;
    virtual bool load(const char* fileName);
    virtual bool getAttributeNames(std::vector<const char*>& names);
    virtual uint32_t getNumTriangles();
    virtual void getTriangleIndices(std::vector<int32_t>& out);
    virtual void getGroupTypes(std::vector<const char*>& out);
    virtual bool getGroupNames(const char* kind, std::vector<const char*>& out);
    virtual bool getGroup(const char* kind, const char* name, std::vector<int32_t>& positions,
                          bool& hasAttrib, std::vector<int32_t>& attribIndices,
                          std::vector<int32_t>& triangleNumbers);
    virtual bool getAttributeStreams(std::vector<const char*>& keys,
                                     std::vector<std::vector<float>>& data,
                                     std::vector<uint32_t>& elementSizes,
                                     std::vector<uint32_t>& elementCounts);
    virtual bool getAttribute(const char* key, std::vector<float>& out, uint32_t& unused1,
                              uint32_t& unused2);
    virtual bool getTriInfos(std::vector<nvTriInfo>& out);

    // Like getTriInfos / getAttributeStreams, but hand the parser's own lists over instead of
    // copying them, for a consumer that is done with the parser. Once taken, the queries of
    // those lists return false (getAttribute, getAttributeStreams, getTriInfos; getGroup too,
    // as the groups' lists derive from the records) and getTriangleIndices gives an empty list.
    bool takeTriInfos(std::vector<nvTriInfo>& out);
    bool takeAttributeStreams(std::vector<const char*>& keys, std::vector<std::vector<float>>& data,
                              std::vector<uint32_t>& elementSizes,
                              std::vector<uint32_t>& elementCounts);

    // Empty after a successful load; otherwise "FILE:LINE: reason", or "FILE: reason" when no
    // line applies.
    const std::string& getLastError() const;

private:
    using TextReader = objscan::TextReader;
    // Groups of one kind: owned records in creation order (m_id is the position) plus a hash
    // index by name, so a file with a group per face stays linear; name order is made on demand.
    struct GroupSet {
        std::vector<std::unique_ptr<nvObjGroup>> byId;
        std::vector<uint32_t> slots; // open addressing: id + 1, 0 for a free slot
        nvObjGroup* find(const char* name, size_t length) const;
        nvObjGroup* findOrCreate(const char* name, size_t length);
        std::vector<const nvObjGroup*> sortedByName() const;
        void clear();
    };

    void reset();
    bool loadFile(const char* fileName);
    bool checkTextFormat(TextReader& in);
    bool scanCounts(TextReader& in);
    void countTexCoordWidth(TextReader& in);
    bool countPlainStatements(TextReader& in);
    bool readData(TextReader& in);
    bool readPlainStatements(TextReader& in);
    bool readVector(TextReader& in, uint32_t line, bool position);
    bool readTexCoord(TextReader& in);
    bool readFace(TextReader& in);
    void readSmoothingName(TextReader& in);
    void setSmoothingGroup(const char* name, size_t length);
    nvObjGroup* findOrCreateSmoothingGroup(const char* name, size_t length);
    nvObjGroup* findOrCreateTexCoordGroup(const char* name, size_t length);
    void addCorner(int32_t p, int32_t r, int32_t q);
    void addTriangleToGroups(int32_t n);
    void addTriangle(const int32_t* a, const int32_t* b, const int32_t* c);
    void buildGroupLists();
    bool attributeStreams(std::vector<const char*>& keys, std::vector<std::vector<float>>& data,
                          std::vector<uint32_t>& elementSizes, std::vector<uint32_t>& elementCounts,
                          bool take);
    // Record "FILE: reason" or "FILE:LINE: reason" as the last error and return false.
    bool fail(std::string reason);
    bool fail(uint32_t line, std::string reason);
    void discardContent();

    std::FILE* m_file = nullptr;
    bool m_loaded = false;
    std::vector<const char*> m_extensions;
    std::vector<const char*> m_attributeNames;
    uint32_t m_positionCount = 0;
    uint32_t m_normalCount = 0;
    uint32_t m_texCoordCount = 0;
    uint32_t m_triangleCount = 0;
    uint32_t m_texCoordSize = 2;
    int32_t m_texCoordsRead = 0;
    int32_t m_positionsRead = 0;
    int32_t m_normalsRead = 0;
    std::vector<float> m_positionData;
    std::vector<float> m_normalData;
    std::vector<float> m_texCoordData;
    nvObjGroup* m_smoothingGroup = nullptr;
    GroupSet m_smoothingGroups;
    nvObjGroup* m_texCoordGroup = nullptr;
    GroupSet m_texCoordGroups;
    std::vector<nvTriInfo> m_triangles;

    // The triangle list and the groups' lists follow from the records, so they are only built
    // when asked for: a load writes nothing but the streams and the records.
    bool m_groupListsBuilt = false;
    bool m_triInfosTaken = false;
    bool m_streamsTaken = false;
    // Whether the first corner stored had a texture coordinate (-1: no corner yet); the first
    // corner of the other kind moves every later corner to the second texture-coordinate group.
    int8_t m_firstCornerHasTexCoord = -1;
    std::string m_fileName;
    std::string m_lastError;
};
