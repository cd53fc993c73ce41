#pragma once
// A picture read back from the screen or from a PNG, for the gui tests to
// look at: colours at points, means over squares, how many colours it has.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/math/types.h"

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows from the bottom
  qv::Color at(int x, int y) const;
  // The mean over a square of side 2r + 1 around (x, y), clipped to the picture.
  qv::Color mean(int x, int y, int r) const;
  // Distinct colours, quantised to 4 bits a channel.
  size_t distinctColours() const;
  // The root mean square difference of two pictures of one size, 0 to 1.
  double difference(const Picture& other) const;
};

bool readPng(const std::filesystem::path& file, Picture& out);
