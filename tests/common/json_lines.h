#pragma once
// A tool's --json output: one JSON document per line.

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace fraskel_test {

inline std::vector<nlohmann::json> jsonLines(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        out.push_back(
            nlohmann::json::parse(line)); // throws, failing the test, on a line that is not JSON
    return out;
}

} // namespace fraskel_test
