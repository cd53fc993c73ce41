/*
 * Advances a raw CRC value over a buffer by one of two routes that give the same result. The entry
 * point gives the longest multiple of 16 bytes to the folding code when the processor supports it
 * and there are at least 64, and the table code takes the rest. Neither route inverts the value,
 * so a message can be fed in pieces, each call starting from the last result.
 */
#include "engine/net/transport/crc32.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qv::net {

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// tables[k][b]: the value of byte b followed by k zero bytes.
constexpr Tables makeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch. For i = 128 the bit reaches the bottom after seven
    // shifts, and the eighth step leaves 0xEDB88320.
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    t[0][i] = c;
  }
  // Each table feeds one more zero byte through the one before it, so k must rise from 1.
  for (size_t k = 1; k < t.size(); ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = makeTables();

uint32_t load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t crc32Table(uint32_t crc, const uint8_t* data, size_t size) {
  const auto& t = kTables;
  for (; size >= 8; data += 8, size -= 8) {
    // The running value affects only the first four bytes. Byte 0 has seven bytes after it in the
    // step and so uses t[7]; byte 7 uses t[0].
    uint32_t low = load32(data) ^ crc;
    uint32_t high = load32(data + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; size > 0; ++data, --size) crc = (crc >> 8) ^ t[0][(crc ^ *data) & 0xFF];
  return crc;
}

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes a step, then 16, into 128 bits,
// reduced to 32 at the end (Intel's folding for the reflected polynomial;
// the constants are powers of x modulo it). size: a multiple of 16, >= 64.
#define QV_FOLDING __attribute__((target("pclmul,sse4.1")))
QV_FOLDING inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Multiplies each half of x by the matching half of k, which moves x forward past the data in
// between, and adds next by xor.
QV_FOLDING inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

QV_FOLDING uint32_t crc32Folded(uint32_t crc, const uint8_t* data, size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);  // u' and P'
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(crc)));
  // The first 64 bytes are loaded before any size check, and a smaller size would also wrap in the
  // subtraction below.
  __m128i x2 = load(data + 16), x3 = load(data + 32), x4 = load(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    x1 = fold(x1, k1k2, load(data));
    x2 = fold(x2, k1k2, load(data + 16));
    x3 = fold(x3, k1k2, load(data + 32));
    x4 = fold(x4, k1k2, load(data + 48));
  }
  // The four lanes lie 16 bytes apart, so merging them uses the same constants as the 16-byte
  // steps.
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  for (; size >= 16; data += 16, size -= 16) x1 = fold(x1, k3k4, load(data));
  // 128 bits to 64, then to 32 (both add 32 zero bits), then Barrett's reduction.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), x2);
  x2 = x1;
  // The high half of poly gives the quotient; multiplying it back by the low half cancels the low
  // 32 bits, so the remainder sits in the second 32-bit lane.
  x1 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10), mask32);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, poly, 0x00), x2);
  return uint32_t(_mm_extract_epi32(x1, 1));
}

#undef QV_FOLDING

const bool kFolding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

}  // namespace

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size) {
#if defined(__x86_64__)
  if (kFolding && size >= 64) {
    // For 100 bytes this is 96: 64 loaded at the start, two steps of 16, and 4 bytes left for the
    // tables.
    size_t folded = size & ~size_t(15);
    crc = crc32Folded(crc, data, folded);
    data += folded;
    size -= folded;
  }
#endif
  return crc32Table(crc, data, size);
}

}  // namespace qv::net
