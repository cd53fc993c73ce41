#include "engine/platform/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <version>

namespace qv {

namespace {

// digits × 10^(exponent - digitCount + 1): exponent is the scientific one,
// so 1.25e3 is {125, 3, 3}.
struct Decimal {
  uint64_t digits = 0;
  int digitCount = 0;
  int exponent = 0;
};

uint64_t powerOfTen(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The same count of significant digits one step up or down, across a decade
// if need be: 1.0e3 steps down to 9.9e2, 9.9e2 up to 1.0e3.
Decimal neighbour(Decimal d, int step) {
  uint64_t low = powerOfTen(d.digitCount - 1), high = powerOfTen(d.digitCount);
  if (step < 0 && d.digits == low) return {high - 1, d.digitCount, d.exponent - 1};
  if (step > 0 && d.digits == high - 1) return {low, d.digitCount, d.exponent + 1};
  d.digits = step < 0 ? d.digits - 1 : d.digits + 1;
  return d;
}

// Written without a decimal point, so that no locale can change how it reads.
float readBack(const Decimal& d) {
  char text[48];
  std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(d.digits),
                d.exponent - d.digitCount + 1);
  return std::strtof(text, nullptr);
}

// The correctly rounded decimal of `count` significant digits.
Decimal rounded(float magnitude, int count) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*e", count - 1, double(magnitude));
  Decimal d;
  d.digitCount = count;
  const char* p = text;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits = d.digits * 10 + uint64_t(*p - '0');
  if (*p == 'e') d.exponent = std::atoi(p + 1);
  return d;
}

// The fewest digits that read back as the value and, among those, the nearest
// to it. Where the nearest decimal of a length misses, its neighbour may still
// hit: around a power of two the float's interval is lopsided.
Decimal shortest(float magnitude) {
  for (int count = 1;; ++count) {
    Decimal nearest = rounded(magnitude, count);
    if (readBack(nearest) == magnitude || count == 9) return nearest;
    for (int step : {-1, 1}) {
      Decimal other = neighbour(nearest, step);
      if (readBack(other) == magnitude) return other;
    }
  }
}

std::string scientific(const Decimal& d) {
  std::string digits = std::to_string(d.digits);
  std::string text(1, digits[0]);
  if (digits.size() > 1) text += "." + digits.substr(1);
  int e = d.exponent;
  text += e < 0 ? "e-" : "e+";
  if (std::abs(e) < 10) text += '0';
  return text + std::to_string(std::abs(e));
}

std::string fixed(const Decimal& d, float magnitude) {
  std::string digits = std::to_string(d.digits);
  int e = d.exponent;
  if (e >= d.digitCount - 1) {
    // A whole number: its exact digits, as printf("%.0f") writes them, not the
    // shortest digits padded with zeros (123456792, not 123456790).
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", double(magnitude));
    return text;
  }
  if (e >= 0) return digits.substr(0, size_t(e) + 1) + "." + digits.substr(size_t(e) + 1);
  return "0." + std::string(size_t(-e - 1), '0') + digits;
}

}  // namespace

namespace detail {

std::string portableFloatText(float value, FloatFormat format) {
  std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return sign + "nan";
  if (std::isinf(value)) return sign + "inf";
  if (value == 0) return sign + "0";
  float magnitude = std::fabs(value);
  Decimal d = shortest(magnitude);
  if (format == FloatFormat::General) {
    bool useFixed = d.exponent >= -4 && d.exponent < 6;
    return sign + (useFixed ? fixed(d, magnitude) : scientific(d));
  }
  std::string f = fixed(d, magnitude), s = scientific(d);
  return sign + (f.size() <= s.size() ? f : s);
}

}  // namespace detail

std::string floatText(float value, FloatFormat format) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  char buffer[64];
  auto result = format == FloatFormat::General
                    ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general)
                    : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
#else
  return detail::portableFloatText(value, format);
#endif
}

}  // namespace qv
