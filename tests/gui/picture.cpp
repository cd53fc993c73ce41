/*
 * Works on RGBA bytes whose first row is the bottom one, and leaves alpha out of every result.
 * readPng fills such a buffer from a file, and the other methods read it through the same
 * four-byte stride.
 */
#include "tests/gui/picture.h"

#include <algorithm>
#include <cmath>
#include <map>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

qv::Color Picture::at(int x, int y) const {
  // Nothing is clipped here: x and y must lie inside the picture, as mean's loop bounds ensure.
  const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
}

qv::Color Picture::mean(int x, int y, int r) const {
  qv::Color sum{0, 0, 0, 0};
  int n = 0;
  for (int j = std::max(0, y - r); j <= std::min(height - 1, y + r); ++j)
    for (int i = std::max(0, x - r); i <= std::min(width - 1, x + r); ++i) {
      qv::Color c = at(i, j);
      sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, 0};
      ++n;
    }
  // n is 0 when the square lies wholly outside the picture.
  return n ? qv::Color{sum.r / float(n), sum.g / float(n), sum.b / float(n), 1} : qv::Color{};
}

size_t Picture::distinctColours() const {
  std::map<int, int> seen;
  // The top four bits of each channel form one key: 255, 128, 0 gives 15, 8, 0 and so 3968.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) seen[(rgba[i] >> 4) << 8 | (rgba[i + 1] >> 4) << 4 | rgba[i + 2] >> 4]++;
  return seen.size();
}

double Picture::difference(const Picture& other) const {
  // Equal sizes let one index serve both buffers.
  if (other.width != width || other.height != height || rgba.empty()) return 1;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    for (size_t c = 0; c < 3; ++c) {
      double d = (double(rgba[i + c]) - double(other.rgba[i + c])) / 255.0;
      sum += d * d;
      ++n;
    }
  return std::sqrt(sum / double(n));
}

bool readPng(const std::filesystem::path& file, Picture& out) {
  int channels = 0;
  // stb keeps this flag between loads; it puts the bottom row first.
  stbi_set_flip_vertically_on_load(1);
  uint8_t* data = stbi_load(file.c_str(), &out.width, &out.height, &channels, 4);
  if (!data) return false;
  out.rgba.assign(data, data + size_t(out.width) * size_t(out.height) * 4);
  stbi_image_free(data);
  return true;
}
