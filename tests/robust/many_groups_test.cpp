// A smoothing group per face, the way some exporters write them: every group is kept, found and
// listed in name order, and such a file converts (bench/robust shows the time growing with its
// size).
#include "temp_files.h"
#include "nvio/nvobjio.h"
#include "nvio/nvobjreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(ManyGroups, EveryGroupIsKeptFoundAndListedInNameOrder) {
    std::mt19937 random(7);
    std::vector<std::string> names;
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 5000; ++i) {
        // Names are random numbers below 100000000, with "_b" added to every third one (i = 0, 3,
        // 6, ...). Two faces can draw the same name, and that group then holds several faces.
        // Every face is the same triangle 1 2 3.
        names.push_back(std::to_string(random() % 100000000) + (i % 3 ? "" : "_b"));
        text += "s " + names.back() + "\nf 1 2 3\n";
    }
    nvObjIO io;
    {
        const fraskel_test::TempFile file(text);
        ASSERT_TRUE(io.load(file.path().c_str())) << io.getLastError();
    }

    // The reader also lists "default". std::sort orders by characters, so "10" comes before "9".
    // unique drops names drawn twice, which appear once in the list.
    std::vector<std::string> expected = names;
    expected.push_back("default");
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<const char*> listed;
    ASSERT_TRUE(io.getGroupNames(SMOOTHING_GROUP, listed));
    ASSERT_EQ(listed.size(), expected.size());
    for (size_t i = 0; i < listed.size(); ++i)
        ASSERT_STREQ(listed[i], expected[i].c_str()) << i;

    // Each face's triangle is in the group named before it, whichever came first in the file.
    std::vector<nvTriInfo> tris;
    io.getTriInfos(tris);
    ASSERT_EQ(tris.size(), names.size());
    // Only every 97th face is looked up: t = 0, 97, ..., 4947, which is 52 lookups. Face t is
    // triangle t because each face gives exactly one triangle, as the size check above shows.
    for (size_t t = 0; t < names.size(); t += 97) {
        std::vector<int32_t> positions, attribs, triangles;
        bool hasAttrib = true;
        ASSERT_TRUE(io.getGroup(SMOOTHING_GROUP, names[t].c_str(), positions, hasAttrib, attribs,
                                triangles));
        EXPECT_NE(std::find(triangles.begin(), triangles.end(), int32_t(t)), triangles.end());
    }
    std::vector<int32_t> positions, attribs, triangles;
    bool hasAttrib = false;
    // An unknown group name makes getGroup return false rather than an empty group.
    EXPECT_FALSE(
        io.getGroup(SMOOTHING_GROUP, "no such group", positions, hasAttrib, attribs, triangles));
}

TEST(ManyGroups, AGroupPerFaceOfAHundredThousandFacesConverts) {
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";
    for (int i = 0; i < 100000; ++i)
        text += "s " + std::to_string(i) + "\nf 1 2 3 4\n";
    const fraskel_test::TempFile file(text);
    uint32_t n = 0;
    std::vector<int32_t> indices;
    std::vector<float> positions, normals, tangents, binormals, texCoords;
    nvObjReader reader;
    // Anything the reader writes to stderr during the read is captured and dropped.
    testing::internal::CaptureStderr();
    const bool ok = reader.read(file.path().c_str(), n, indices, positions, normals, tangents,
                                binormals, texCoords);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok) << reader.getLastError();
    // Each quad "f 1 2 3 4" splits into two triangles, so 100000 faces give 200000 triangles, or
    // 600000 indices.
    EXPECT_EQ(indices.size(), 3u * 200000u);
}

} // namespace
