// Which file a scene time shows, and how its name is built from the pattern.
#include "kvt_frameNaming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

struct WindowCase {
    double time;
    int32_t start, stop, display;
    int32_t frame;
};

class FrameForTime : public ::testing::TestWithParam<WindowCase> {};

TEST_P(FrameForTime, MapsSceneTimeIntoTheWindow) {
    const WindowCase& c = GetParam();
    EXPECT_EQ(kvt::frameForTime(c.time, c.start, c.stop, c.display), c.frame)
        << "time " << c.time << " window " << c.start << ".." << c.stop << " at " << c.display;
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Table, FrameForTime,
    ::testing::Values(
        // Window 1..100 shown from scene frame 10.
        WindowCase{12, 1, 100, 10, 3}, WindowCase{10, 1, 100, 10, 1},
        WindowCase{109, 1, 100, 10, 100}, WindowCase{9, 1, 100, 10, -1},
        WindowCase{110, 1, 100, 10, -1},
        // Fractions truncate toward zero before the test.
        WindowCase{12.7, 1, 100, 10, 3}, WindowCase{9.9, 1, 100, 10, -1},
        WindowCase{-0.7, 5, 9, 0, 5},
        // Defaults: only frame 0 at times in (-1, 1).
        WindowCase{0, 0, 0, 0, 0}, WindowCase{0.9, 0, 0, 0, 0}, WindowCase{1.0, 0, 0, 0, -1},
        WindowCase{-1.0, 0, 0, 0, -1},
        // Stop below start: nothing is shown.
        WindowCase{10, 20, 10, 10, -1},
        // A negative start maps to negative numbers; the caller rejects them.
        WindowCase{0, -5, 5, 0, -5},
        // 32-bit extremes: e - s + d and t - d + s must not wrap.
        WindowCase{0, kMin, kMax, 0, kMin}, WindowCase{2147483647.0, kMin, kMax, 0, -1},
        WindowCase{2147483647.0, 0, kMax, 0, kMax}, WindowCase{-2147483648.0, 0, 10, kMin, 0},
        WindowCase{-2147483648.0, kMax, kMax, kMax, -1}, WindowCase{5, kMax, kMin, 0, -1},
        // Times that are no 32-bit frame.
        WindowCase{3.0e9, 0, kMax, 0, -1}, WindowCase{-3.0e9, kMin, kMax, kMin, -1},
        WindowCase{std::nan(""), 0, 10, 0, -1},
        WindowCase{std::numeric_limits<double>::infinity(), 0, kMax, 0, -1}));

TEST(FrameText, PadsOnlyWhenAskedAndNeverCuts) {
    EXPECT_EQ(kvt::frameText(3, true, 4), "0003");
    EXPECT_EQ(kvt::frameText(7, false, 4), "7");
    EXPECT_EQ(kvt::frameText(12345, true, 4), "12345");
    EXPECT_EQ(kvt::frameText(0, true, 0), "0");
    EXPECT_EQ(kvt::frameText(5, true, -3), "5");
    // Ten digits: no fixed-size buffer limit.
    EXPECT_EQ(kvt::frameText(2147483647, false, 0), "2147483647");
    EXPECT_EQ(kvt::frameText(1000000000, true, 12), "001000000000");
    // A huge padding from an attribute is capped instead of allocating gigabytes.
    EXPECT_EQ(kvt::frameText(1, true, kMax).size(), size_t(kvt::kMaxPaddingSize));
}

struct PatternCase {
    const char* pattern;
    char placeholder;
    const char* text;
    const char* name;
};

class SubstituteFrame : public ::testing::TestWithParam<PatternCase> {};

TEST_P(SubstituteFrame, ReplacesEachRunOnce) {
    const PatternCase& c = GetParam();
    const std::string pattern(c.pattern);
    EXPECT_EQ(kvt::substituteFrame(pattern.data(), pattern.size(), c.placeholder, c.text), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SubstituteFrame,
    ::testing::Values(
        PatternCase{"C:/seq/walk_#.obj", '#', "0003", "C:/seq/walk_0003.obj"},
        PatternCase{"walk_####.obj", '#', "0003", "walk_0003.obj"},
        PatternCase{"#.obj", '#', "7", "7.obj"}, PatternCase{"shot.#", '#', "7", "shot.7"},
        PatternCase{"##", '#', "7", "7"}, PatternCase{"a#b#c", '#', "7", "a7b7c"},
        PatternCase{"#a##b#", '#', "12", "12a12b12"}, PatternCase{"walk.obj", '#', "7", "walk.obj"},
        PatternCase{"walk_#.obj", '\0', "7", "walk_#.obj"},
        PatternCase{"f_%%.obj", '%', "0042", "f_0042.obj"}, PatternCase{"", '#', "7", ""}));

} // namespace
