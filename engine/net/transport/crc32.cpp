/*
 * Builds eight lookup tables at compile time, then folds eight input bytes into the running CRC
 * per turn and finishes a tail of up to seven one by one. The value is never inverted here, so a
 * message may be fed in pieces.
 */
#include "engine/net/transport/crc32.h"

#include <array>

namespace qv::net {

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// tables[k][b]: the value of byte b followed by k zero bytes.
constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    t[0][i] = c;
  }
  for (size_t k = 1; k < t.size(); ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = makeTables();

uint32_t load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = kTables;
  for (; size >= 8; data += 8, size -= 8) {
    uint32_t low = load32(data) ^ crc;
    uint32_t high = load32(data + 4);
    // The first byte has seven more after it, hence t[7]; the last has none, hence t[0].
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; size > 0; ++data, --size) crc = (crc >> 8) ^ t[0][(crc ^ *data) & 0xFF];
  return crc;
}

}  // namespace qv::net
