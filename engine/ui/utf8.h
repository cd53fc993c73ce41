#pragma once
// UTF-8 to code points and back. Broken sequences read as U+FFFD, so any
// bytes from a file, the network or a keyboard become printable text.
#include <string>
#include <string_view>

namespace qv::ui {

std::u32string decodeUtf8(std::string_view bytes);
void appendUtf8(std::string& out, char32_t codepoint);
std::string encodeUtf8(std::u32string_view codepoints);

}  // namespace qv::ui
