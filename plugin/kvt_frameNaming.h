#pragma once
// Which sequence file belongs to a scene time, and its name. Free of the host so that the tool
// and the tests can use the same rules.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvt {

// The sequence frame shown at a scene time: scene frames display .. display + (stop - start) show
// files start .. stop; every other time, a time that is no 32-bit frame and a NaN give -1. The
// time is truncated toward zero; the window is computed in 64 bits, so no value overflows.
int32_t frameForTime(double sceneTime, int32_t start, int32_t stop, int32_t display);

// Longest zero padding honoured: a longer one could not name a file on any file system, and a
// padding read from an attribute must not make us allocate gigabytes.
constexpr int32_t kMaxPaddingSize = 4096;

// Decimal digits of a frame number (0 or more), zero-padded to paddingSize digits when asked.
std::string frameText(int32_t frame, bool leadingZeros, int32_t paddingSize);

// The pattern with every maximal run of the placeholder replaced by the frame text once
// ("walk_####.obj" -> "walk_0003.obj", "a#b#c" -> "a7b7c", "#.obj" -> "7.obj").
// A placeholder of '\0' (no placeholder) leaves the pattern as it is.
std::string substituteFrame(const char* pattern, size_t length, char placeholder,
                            const std::string& text);

} // namespace kvt
