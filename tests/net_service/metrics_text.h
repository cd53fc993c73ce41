#pragma once
// Reads what /metrics serves, for tests.
#include <map>
#include <sstream>
#include <string>

namespace qv::net::testing {

// "name{labels} value" lines, by "name{labels}".
inline std::map<std::string, double> parseMetrics(const std::string& text) {
  std::map<std::string, double> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.rfind(' ');
    out[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return out;
}

}  // namespace qv::net::testing
