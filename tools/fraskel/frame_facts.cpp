/*
 * Derives the per-frame facts that the reporting commands print. frameFacts scans a converted
 * frame's positions for a bounding box and for non-finite vertices, collects the withheld-stream
 * notes from the reader's statistics, and fingerprints the topology. frameJson then turns a frame
 * and its facts into one ordered JSON object, which jsonLine prints on a single line.
 */
#include "frame_facts.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

uint64_t fnv1a(uint64_t hash, const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The shortest text that reads back as the same float, as a JSON number.
double shortest(float v) {
    char text[32];
    // With no precision given, to_chars writes the shortest round-trip text. For example, 0.1f
    // gives "0.1", which reads back as the double 0.1 rather than 0.10000000149011612.
    const auto res = std::to_chars(text, text + sizeof text, v);
    *res.ptr = '\0';
    return std::strtod(text, nullptr);
}

} // namespace

FrameFacts frameFacts(const ConvertedFrame& frame) {
    FrameFacts f;
    // A missing or failed frame yields default facts: an invalid box, no counts and no notes.
    if (!frame.ok) return f;
    const kvt_frameGeometry& g = frame.geometry;
    const size_t vertices = g.positions.size() / 3;
    for (size_t v = 0; v < vertices; ++v) {
        const float* p = &g.positions[3 * v];
        // A vertex with any NaN or infinite coordinate is counted here and kept out of the box, so
        // it cannot stretch the bounds.
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            ++f.nonFinite;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            if (!f.box.valid || p[k] < f.box.min[k]) f.box.min[k] = p[k];
            if (!f.box.valid || p[k] > f.box.max[k]) f.box.max[k] = p[k];
        }
        f.box.valid = true;
    }
    f.withheld = withheldStreams(frame.stats);
    // This is the standard 64-bit FNV-1a offset basis. The vertex count is hashed first, so it
    // changes the fingerprint even when the index lists match.
    uint64_t hash = 14695981039346656037ull;
    hash = fnv1a(hash, &g.vertexCount, sizeof g.vertexCount);
    if (!g.indices.empty())
        hash = fnv1a(hash, g.indices.data(), g.indices.size() * sizeof g.indices[0]);
    f.convertedTopology = hash;
    return f;
}

namespace {

// Why a stream the file has (`statement`: vt or vn) was not used, and what took its place.
std::string withheldNote(const char* statement, uint32_t trianglesWithout, const char* index,
                         const char* instead) {
    const std::string present = std::string(statement) + " present but ";
    // When no triangle is counted as lacking the index, the note carries no count, e.g. "vt
    // present but not usable: coordinates projected".
    if (!trianglesWithout) return present + "not usable: " + instead;
    return present + groupDigits(trianglesWithout) +
           (trianglesWithout == 1 ? " triangle has" : " triangles have") + " no " + index +
           " index: " + instead;
}

} // namespace

std::vector<std::string> withheldStreams(const nvObjReaderStats& s) {
    std::vector<std::string> notes;
    if (s.numTexCoords > 0 && !s.texCoordsFromFile)
        notes.push_back(
            withheldNote("vt", s.numTrianglesWithoutTexCoords, "texture", "coordinates projected"));
    if (s.numNormals > 0 && !s.normalsFromFile)
        notes.push_back(
            withheldNote("vn", s.numTrianglesWithoutNormals, "normal", "normals computed"));
    return notes;
}

std::string zeroLengthKinds(const nvObjReaderStats& s) {
    std::string text;
    auto add = [&](const char* kind, uint32_t n) {
        if (!n) return;
        text += (text.empty() ? "" : ", ") + std::string(kind) + " " + groupDigits(n);
    };
    add("normals", s.numZeroLengthNormals);
    add("tangents", s.numZeroLengthTangents);
    add("binormals", s.numZeroLengthBinormals);
    return text;
}

nlohmann::ordered_json frameJson(const ConvertedFrame& frame, const FrameFacts& facts) {
    nlohmann::ordered_json j;
    j["type"] = "frame";
    j["frame"] = frame.number;
    j["file"] = frame.name;
    if (!frame.ok) {
        // A frame that did not convert is "failed" if its file exists and "missing" otherwise.
        // Beyond its number and name, it carries only the error.
        j["status"] = frame.exists ? "failed" : "missing";
        j["error"] = frame.error;
        return j;
    }
    const nvObjReaderStats& s = frame.stats;
    j["status"] = "ok";
    j["triangles"] = s.numTriangles;
    j["positions"] = s.numPositions;
    j["normals"] = s.numNormals;
    j["texCoords"] = s.numTexCoords;
    j["vertices"] = frame.geometry.vertexCount;
    j["zeroLength"] = {{"normals", s.numZeroLengthNormals},
                       {"tangents", s.numZeroLengthTangents},
                       {"binormals", s.numZeroLengthBinormals}};
    j["nonFinite"] = facts.nonFinite;
    j["withheld"] = facts.withheld;
    if (facts.box.valid)
        j["bbox"] = {
            {"min",
             {shortest(facts.box.min[0]), shortest(facts.box.min[1]), shortest(facts.box.min[2])}},
            {"max",
             {shortest(facts.box.max[0]), shortest(facts.box.max[1]), shortest(facts.box.max[2])}}};
    else
        j["bbox"] = nullptr;
    // Converts seconds to milliseconds with three decimals. For 0.0123456 s, round(12345.6) =
    // 12346, and dividing by 1000 gives 12.346.
    j["ms"] = std::round(frame.seconds * 1e6) / 1e3;
    return j;
}

std::string jsonLine(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string groupDigits(uint64_t value) {
    std::string digits = std::to_string(value), text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // (digits.size() - i) is the number of digits from i to the end. For 1234567 that is 6 at
        // i=1 and 3 at i=4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}
