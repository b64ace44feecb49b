/*
 * Maps scene time to a sequence frame number and builds that frame's file name. frameForTime
 * applies the frame window, frameText formats the number with optional zero padding, and
 * substituteFrame writes the text into the name pattern.
 */
#include "kvt_frameNaming.h"

#include <charconv>
#include <cmath>

namespace kvt {

int32_t frameForTime(double sceneTime, int32_t start, int32_t stop, int32_t display) {
    // Truncation goes toward zero, so 12.9 gives 12 and -0.5 gives 0.
    const double whole = std::trunc(sceneTime);
    // Also false for NaN.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return -1;
    // 64-bit arithmetic keeps e - s + d from overflowing. Times d through d + (e - s) map to
    // frames s through e.
    const int64_t t = static_cast<int64_t>(whole);
    const int64_t s = start, e = stop, d = display;
    if (t < d) return -1;
    if (t > e - s + d) return -1;
    // Within the window the result lies between start and stop, both 32-bit values.
    return static_cast<int32_t>(t - d + s);
}

// Padding applies only with leadingZeros set and a positive size, capped at kMaxPaddingSize. For
// example, 7 with size 4 gives "0007", and 12345 with size 4 stays "12345".
std::string frameText(int32_t frame, bool leadingZeros, int32_t paddingSize) {
    char digits[16];
    const auto res = std::to_chars(digits, digits + sizeof digits, frame);
    std::string text(digits, res.ptr);
    if (leadingZeros && paddingSize > 0) {
        const size_t want =
            static_cast<size_t>(paddingSize < kMaxPaddingSize ? paddingSize : kMaxPaddingSize);
        if (text.size() < want) text.insert(0, want - text.size(), '0');
    }
    return text;
}

// Each maximal run of the placeholder is replaced once by the text, whatever the run's length. For
// example, "a##b#" with '#' and "7" gives "a7b7".
std::string substituteFrame(const char* pattern, size_t length, char placeholder,
                            const std::string& text) {
    std::string name;
    if (placeholder == '\0') return name.assign(pattern, length);
    name.reserve(length + text.size());
    size_t i = 0;
    while (i < length) {
        if (pattern[i] != placeholder) {
            const size_t begin = i;
            while (i < length && pattern[i] != placeholder)
                ++i;
            name.append(pattern + begin, i - begin);
        } else {
            while (i < length && pattern[i] == placeholder)
                ++i;
            name += text;
        }
    }
    return name;
}

} // namespace kvt
