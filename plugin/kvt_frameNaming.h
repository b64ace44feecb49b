#pragma once
// Which sequence file belongs to a scene time, and its name. Free of the host and header-only, so
// that the fraskel tool names frames by exactly the node's rules.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvt {

// The sequence frame shown at a scene time: scene frames display .. display + (stop - start) show
// files start .. stop; every other time, a time that is no 32-bit frame and a NaN give -1. The
// time is truncated toward zero; the window is computed in 64 bits, so no value overflows.
inline int32_t frameForTime(double sceneTime, int32_t start, int32_t stop, int32_t display) {
    const double whole = std::trunc(sceneTime);
    // Also false for NaN.
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return -1;
    const int64_t t = static_cast<int64_t>(whole);
    const int64_t s = start, e = stop, d = display;
    if (t < d) return -1;
    if (t > e - s + d) return -1;
    // Within the window the result lies between start and stop, both 32-bit values.
    return static_cast<int32_t>(t - d + s);
}

// Longest zero padding honoured: a longer one could not name a file on any file system, and a
// padding read from an attribute must not make us allocate gigabytes.
constexpr int32_t kMaxPaddingSize = 4096;

// Decimal digits of a frame number (0 or more), zero-padded to paddingSize digits when asked.
inline std::string frameText(int32_t frame, bool leadingZeros, int32_t paddingSize) {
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

// The pattern with every maximal run of the placeholder replaced by the frame text once
// ("walk_####.obj" -> "walk_0003.obj", "a#b#c" -> "a7b7c", "#.obj" -> "7.obj").
// A placeholder of '\0' (no placeholder) leaves the pattern as it is.
inline std::string substituteFrame(const char* pattern, size_t length, char placeholder,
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
