/*
 * Checks the text written for floats, by floatText and by the printf-based portableFloatText,
 * against fixed strings, against strtof and against std::to_chars. The table test holds both
 * writers to the same literals, signed zeros, infinities and NaN included. The two sweep tests
 * share the inputs of spread and look at portableFloatText alone: one reads the text back, the
 * other compares it with to_chars where the standard library has it for floats.
 */
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>
#include <version>

#include <gtest/gtest.h>

#include "engine/platform/float_text.h"

namespace qv {
namespace {

// Copying the bytes is the defined way to reinterpret them; a pointer cast would break the
// aliasing rules. fromBits(1) is the smallest subnormal.
float fromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Both paths, the one this library uses and the printf one, must write these.
TEST(FloatText, WritesWhatToCharsWrites) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    const char* shortest;
    const char* general;
  };
  // Shortest takes the form with fewer characters, so 1e5 gives "1e+05" (5) rather than "100000"
  // (6). General goes by the exponent instead: 999999 has exponent 5 and stays plain, 1234567 has
  // 6 and ends in e+06.
  const Case cases[] = {
      {0.f, "0", "0"},
      {-0.f, "-0", "-0"},
      {1.f, "1", "1"},
      {0.1f, "0.1", "0.1"},
      {-2.5f, "-2.5", "-2.5"},
      {1e5f, "1e+05", "100000"},
      {999999.f, "999999", "999999"},
      {1234567.f, "1234567", "1.234567e+06"},
      {123456792.f, "123456792", "1.2345679e+08"},  // whole numbers are written exactly
      {16777216.f, "16777216", "1.6777216e+07"},
      {1e20f, "1e+20", "1e+20"},
      {0.0001f, "1e-04", "0.0001"},
      {0.00025f, "0.00025", "0.00025"},
      {1e-5f, "1e-05", "1e-05"},
      {std::numeric_limits<float>::max(), "3.4028235e+38", "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45", "1e-45"},
      {std::numeric_limits<float>::min(), "1.1754944e-38", "1.1754944e-38"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {std::nanf(""), "nan", "nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortest);
    EXPECT_EQ(floatText(c.value), c.shortest);
    EXPECT_EQ(floatText(c.value, FloatFormat::General), c.general);
    EXPECT_EQ(detail::portableFloatText(c.value, FloatFormat::Shortest), c.shortest);
    EXPECT_EQ(detail::portableFloatText(c.value, FloatFormat::General), c.general);
  }
}

// Floats across every exponent, and the lopsided ones at the powers of two,
// where the nearest decimal of a length can miss and its neighbour hit.
std::vector<float> spread() {
  std::vector<float> out;
  // Infinity has the pattern 0x7f800000, so stopping below it keeps these values positive and
  // finite.
  for (uint64_t bits = 1; bits < 0x7f800000u; bits += 199999) out.push_back(fromBits(uint32_t(bits)));
  for (uint32_t exponent = 0; exponent < 255; ++exponent)
    for (uint32_t mantissa : {0u, 1u, 2u, 0x7fffffu})
      if (exponent || mantissa) out.push_back(fromBits(exponent << 23 | mantissa));
  return out;
}

TEST(FloatText, PortableTextReadsBackAsTheSameFloat) {
  for (float v : spread()) {
    for (FloatFormat format : {FloatFormat::Shortest, FloatFormat::General}) {
      std::string text = detail::portableFloatText(v, format);
      ASSERT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
      ASSERT_EQ(detail::portableFloatText(-v, format), "-" + text);
    }
  }
}

TEST(FloatText, PortableTextEqualsTheLibrarysToChars) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  for (float v : spread()) {
    char a[64], b[64];
    // to_chars writes no closing null, so the strings below are cut at the returned ptr.
    auto shortest = std::to_chars(a, a + sizeof a, v);
    auto general = std::to_chars(b, b + sizeof b, v, std::chars_format::general);
    ASSERT_EQ(detail::portableFloatText(v, FloatFormat::Shortest), std::string(a, shortest.ptr));
    ASSERT_EQ(detail::portableFloatText(v, FloatFormat::General), std::string(b, general.ptr));
  }
#else
  GTEST_SKIP() << "this standard library has no float to_chars to compare with";
#endif
}

}  // namespace
}  // namespace qv
