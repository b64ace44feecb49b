// The frame list: lookup, insertion order, sharing between copies, far-off frame numbers.
#include "kvt_frameCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The tag goes into positions[0], so a lookup can show which geometry it returned.
kvt_frameGeometry triangle(float tag) {
    kvt_frameGeometry g;
    g.vertexCount = 3;
    g.indices = {0, 1, 2};
    g.positions = {tag, 0, 0, 1, 0, 0, 0, 1, 0};
    // Chained assignment gives all three streams the same unit +z vectors.
    g.normals = g.binormals = g.tangents = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    g.texCoords = {0, 0, 1, 0, 0, 1};
    return g;
}

// Lists frame numbers in the order that frames() yields them, which the tests expect to be
// insertion order.
std::vector<int32_t> order(const kvt_frameCache& cache) {
    std::vector<int32_t> frames;
    for (const kvt_cacheDataSet& f : cache.frames())
        frames.push_back(f.getFrame());
    return frames;
}

TEST(FrameGeometry, ClearRestoresTheEmptyState) {
    kvt_frameGeometry g = triangle(1);
    g.clear();
    EXPECT_EQ(g.vertexCount, 0u);
    EXPECT_TRUE(g.indices.empty() && g.positions.empty() && g.normals.empty() &&
                g.binormals.empty() && g.tangents.empty() && g.texCoords.empty());
}

TEST(FrameCache, EmptyListFindsNothing) {
    kvt_frameCache cache;
    // Includes -1, 0 and the largest int32_t, so an empty cache must handle the edge values
    // without indexing.
    for (int32_t f : {-1, 0, 1, 5, 2147483647}) {
        EXPECT_FALSE(cache.contains(f));
        EXPECT_EQ(cache.find(f), nullptr);
    }
}

TEST(FrameCache, DirectIndexAndInsertionOrder) {
    kvt_frameCache cache;
    ASSERT_TRUE(cache.add(kvt_cacheDataSet(triangle(5), 5)));
    // The test pins the direct-index length at 7 after frame 5; adding frame 2, which is lower,
    // leaves it unchanged.
    EXPECT_EQ(cache.denseIndexLength(), 7u);
    EXPECT_TRUE(cache.contains(5));
    EXPECT_FALSE(cache.contains(6));
    EXPECT_FALSE(cache.contains(4));
    ASSERT_NE(cache.find(5), nullptr);
    EXPECT_EQ(cache.find(5)->positions[0], 5.0f);

    ASSERT_TRUE(cache.add(kvt_cacheDataSet(triangle(2), 2)));
    EXPECT_EQ(cache.denseIndexLength(), 7u);
    EXPECT_EQ(order(cache), (std::vector<int32_t>{5, 2}));
    EXPECT_EQ(cache.find(2)->positions[0], 2.0f);
    EXPECT_EQ(cache.find(5)->positions[0], 5.0f);

    // Negative and repeated numbers are refused and change nothing.
    EXPECT_FALSE(cache.add(kvt_cacheDataSet(triangle(9), -1)));
    EXPECT_FALSE(cache.add(kvt_cacheDataSet(triangle(9), 5)));
    EXPECT_EQ(order(cache), (std::vector<int32_t>{5, 2}));
    EXPECT_EQ(cache.find(5)->positions[0], 5.0f);

    // clear also drops the direct index, not just the entries.
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.contains(5));
    EXPECT_EQ(cache.denseIndexLength(), 0u);
}

TEST(FrameCache, FarFrameNumbersNeedNoHugeIndex) {
    kvt_frameCache cache;
    const int32_t far[] = {2147483647, 2147483646, 1000000, 3, 99999999};
    for (int32_t f : far)
        ASSERT_TRUE(cache.add(kvt_cacheDataSet(triangle(float(f)), f)));
    // Frames near the int32_t maximum must not make the direct index cover them; it stays at most
    // 4096 entries.
    EXPECT_LE(cache.denseIndexLength(), 4096u);
    for (int32_t f : far) {
        ASSERT_TRUE(cache.contains(f)) << f;
        EXPECT_EQ(cache.find(f)->positions[0], float(f));
    }
    for (int32_t f : {2147483645, 1000001, 4, 0})
        EXPECT_FALSE(cache.contains(f)) << f;
    EXPECT_EQ(order(cache), (std::vector<int32_t>(std::begin(far), std::end(far))));

    // The direct index growing past a far frame must not hide it.
    for (int32_t f = 100; f < 1400; ++f)
        ASSERT_TRUE(cache.add(kvt_cacheDataSet(triangle(0), f)));
    ASSERT_TRUE(cache.add(kvt_cacheDataSet(triangle(0), 5000)));
    EXPECT_TRUE(cache.contains(3));
    EXPECT_TRUE(cache.contains(5000));
    EXPECT_TRUE(cache.contains(1000000));
    // 1400 is one past the last frame added in the loop.
    EXPECT_FALSE(cache.contains(1400));
}

TEST(FrameCache, AnEntryCountsOnlyForTheFileItWasReadFrom) {
    kvt_frameCache cache;
    auto geometry = [](float tag) {
        return std::make_shared<const kvt_frameGeometry>(triangle(tag));
    };
    // Entries added with store carry a file name, and findShared matches the frame number and the
    // exact name together.
    ASSERT_TRUE(cache.store(kvt_cacheDataSet(geometry(1), 1, "a/walk_1.obj")));
    ASSERT_TRUE(cache.store(kvt_cacheDataSet(geometry(2), 2, "a/walk_2.obj")));
    ASSERT_NE(cache.findShared(1, "a/walk_1.obj"), nullptr);
    EXPECT_EQ(cache.findShared(1, "b/walk_1.obj"), nullptr);
    // A trailing space or an empty name counts as a different file.
    EXPECT_EQ(cache.findShared(1, "a/walk_1.obj "), nullptr);
    EXPECT_EQ(cache.findShared(1, ""), nullptr);
    EXPECT_EQ(cache.findShared(2, "a/walk_1.obj"), nullptr);
    EXPECT_EQ(cache.findShared(3, "a/walk_3.obj"), nullptr);

    // Another file's read replaces the entry where it stands.
    ASSERT_TRUE(cache.store(kvt_cacheDataSet(geometry(7), 1, "b/walk_1.obj")));
    EXPECT_EQ(order(cache), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(cache.findShared(1, "a/walk_1.obj"), nullptr);
    ASSERT_NE(cache.findShared(1, "b/walk_1.obj"), nullptr);
    EXPECT_EQ(cache.findShared(1, "b/walk_1.obj")->positions[0], 7.0f);
    EXPECT_EQ(cache.frames()[0].getFileName(), "b/walk_1.obj");
    EXPECT_EQ(cache.find(2)->positions[0], 2.0f);
    // store refuses negative frame numbers, just as add does.
    EXPECT_FALSE(cache.store(kvt_cacheDataSet(geometry(9), -1, "b/walk_-1.obj")));

    // A far-off frame number is replaced the same way; copies keep the name with the frame.
    ASSERT_TRUE(cache.store(kvt_cacheDataSet(geometry(5), 2000000000, "a/far.obj")));
    ASSERT_TRUE(cache.store(kvt_cacheDataSet(geometry(6), 2000000000, "b/far.obj")));
    const kvt_frameCache copy(cache);
    EXPECT_EQ(order(copy), (std::vector<int32_t>{1, 2, 2000000000}));
    EXPECT_EQ(copy.findShared(2000000000, "a/far.obj"), nullptr);
    ASSERT_NE(copy.findShared(2000000000, "b/far.obj"), nullptr);
    EXPECT_EQ(copy.findShared(2000000000, "b/far.obj")->positions[0], 6.0f);
}

TEST(FrameCache, CopiesShareFramesButAreIndependent) {
    kvt_frameCache source;
    for (int32_t f : {3, 1, 2})
        ASSERT_TRUE(source.add(kvt_cacheDataSet(triangle(float(f)), f)));

    // The copy shares each geometry with source, so find returns the same pointer from both.
    kvt_frameCache copy(source);
    // Shared, not duplicated: the same immutable geometry behind both lists.
    EXPECT_EQ(copy.find(1), source.find(1));
    EXPECT_EQ(copy.findShared(2).use_count(), 3); // source, copy and the handle above

    // Adding to the copy or clearing the source leaves the other list unchanged.
    copy.add(kvt_cacheDataSet(triangle(4), 4));
    EXPECT_TRUE(copy.contains(4));
    EXPECT_FALSE(source.contains(4));
    source.clear();
    EXPECT_EQ(order(copy), (std::vector<int32_t>{3, 1, 2, 4}));
    EXPECT_EQ(copy.find(3)->positions[0], 3.0f);

    kvt_frameCache assigned;
    // Copy assignment is independent in the same way: clearing `assigned` leaves all four of
    // copy's frames in place.
    assigned = copy;
    assigned.clear();
    EXPECT_EQ(copy.size(), 4u);
}

} // namespace
