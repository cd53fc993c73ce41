#pragma once
// The window sizes the picture benches take every screen at: a wide desktop
// window, a small one, and two held upright (a tablet's shape and a phone's),
// or those given as --size WxH (repeatable).
#include <cstdio>
#include <string>
#include <vector>

struct ShotSize {
  int width = 1280, height = 720;
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

inline const std::vector<ShotSize>& defaultShotSizes() {
  static const std::vector<ShotSize> sizes = {{1280, 720}, {800, 450}, {720, 1280}, {390, 844}};
  return sizes;
}

// The sizes named (all four when none is); false with a message for one that is no WxH of 240 to 4096.
inline bool shotSizes(const std::vector<std::string>& given, std::vector<ShotSize>& out, std::string& error) {
  if (given.empty()) {
    out = defaultShotSizes();
    return true;
  }
  out.clear();
  for (const std::string& s : given) {
    ShotSize size;
    char rest = 0;
    if (std::sscanf(s.c_str(), "%dx%d%c", &size.width, &size.height, &rest) != 2 || size.width < 240 ||
        size.height < 240 || size.width > 4096 || size.height > 4096) {
      error = "--size wants WIDTHxHEIGHT, each 240 to 4096, such as 390x844 (not \"" + s + "\")";
      return false;
    }
    out.push_back(size);
  }
  return true;
}
