/*
 * Copies a pattern from left to right and puts a value in place of its numbered field; inserted
 * values are not scanned again, so braces inside a value stay plain text.
 */
#include "src/localization/text_format.h"

#include <cctype>

namespace {

// "D2" pads with zeros to two digits; any other format leaves the value as it is.
std::string applyFormat(const std::string& value, std::string_view format) {
  if (format.size() < 2 || (format[0] != 'D' && format[0] != 'd')) return value;
  size_t width = 0;
  for (char c : format.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return value;
    width = width * 10 + size_t(c - '0');
    // Widths above 64 turn padding off, which also keeps width from overflowing on a long run of
    // digits.
    if (width > 64) return value;
  }
  // The sign stays in front of the zeros: "-7" with "D3" becomes "-007".
  bool negative = !value.empty() && value[0] == '-';
  std::string digits = negative ? value.substr(1) : value;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

}  // namespace

std::string FormatText(std::string_view pattern, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(pattern.size() + 16);
  size_t i = 0;
  while (i < pattern.size()) {
    size_t close = pattern[i] == '{' ? pattern.find('}', i + 1) : std::string_view::npos;
    if (close != std::string_view::npos) {
      std::string_view field = pattern.substr(i + 1, close - i - 1);
      std::string_view number = field.substr(0, field.find(':'));
      std::string_view format = number.size() < field.size() ? field.substr(number.size() + 1) : std::string_view{};
      size_t index = 0;
      // Longer numbers are refused here, so whatever index they add up to is not read below.
      bool valid = !number.empty() && number.size() <= 3;
      for (char c : number) {
        if (!std::isdigit(static_cast<unsigned char>(c))) valid = false;
        else index = index * 10 + size_t(c - '0');
      }
      if (valid && index < values.size()) {
        out += applyFormat(values[index], format);
        i = close + 1;
        continue;
      }
    }
    // Only one character is copied, so scanning resumes inside a rejected field: "{{0}" with the
    // value "5" gives "{5".
    out += pattern[i++];
  }
  return out;
}
