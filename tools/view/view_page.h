#pragma once
// The page of `fraskel view`: one self-contained HTML file that plays a glb. The page code and the
// 3-D library are bundled at build time (page/); the glb goes into it as base64, so the file opens
// from disk in a browser without a server or a network.

#include <cstdint>
#include <string>

// The page before and after the glb's base64 (generated at build time).
extern const char kViewerPageHead[];
extern const char kViewerPageTail[];

// Largest page written: browsers slow down badly on larger documents, and the glb decoded from it
// needs memory again.
constexpr uint64_t kMaxViewerPageBytes = 512ull << 20;

// Bytes of the page that holds a glb of glbBytes bytes.
uint64_t viewerPageSize(uint64_t glbBytes);

// Writes the page holding the glb file glbPath to outPath, through a temporary file that is
// renamed at the end, so a failure leaves no page behind. False with a message naming the file.
bool writeViewerPage(const std::string& glbPath, const std::string& outPath, std::string& error);
