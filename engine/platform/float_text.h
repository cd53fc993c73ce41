#pragma once
// A float as the shortest text that reads back as the same float, written as
// std::to_chars writes it. Standard libraries without float to_chars (libc++
// 13, as the browser toolchain ships) get the same text from printf and strtof.
#include <string>

namespace qv {

enum class FloatFormat {
  Shortest,  // fixed or scientific, whichever is shorter ("0.1", "1e+20", "123456792")
  General,   // printf's %g choice: scientific below 1e-4 and from 1e6 on ("1.234567e+06")
};

std::string floatText(float value, FloatFormat format = FloatFormat::Shortest);

namespace detail {
// The printf and strtof path, whatever the library; floatText uses it only
// where std::to_chars has no float overload.
std::string portableFloatText(float value, FloatFormat format);
}  // namespace detail

}  // namespace qv
