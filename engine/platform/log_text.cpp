/*
 * Escapes text for log lines in two ways: quoted() cuts short and leaves pure ASCII, while
 * printable() keeps well-formed UTF-8 and escapes only control characters and broken bytes.
 */
#include "engine/platform/log_text.h"

#include <cstdint>
#include <cstdio>

#include "engine/platform/files.h"

namespace qv {

namespace {

// Byte 0x0a becomes the four characters \x0a, which fit the buffer with their terminator.
void escapeByte(std::string& out, unsigned char byte) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
  out += escaped;
}

}  // namespace

std::string quoted(std::string_view text, size_t maxBytes) {
  std::string out = "\"";
  // The limit counts bytes of the input, so the escaped result can be longer.
  for (size_t i = 0; i < text.size() && i < maxBytes; ++i) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += char(ch);
    } else if (ch < 0x20 || ch >= 0x7f) {
      escapeByte(out, ch);
    } else {
      out += char(ch);
    }
  }
  if (text.size() > maxBytes) out += "...";
  return out + "\"";
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t length = utf8SequenceAt(text, i, &cp);
    bool control = cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp <= 0x9f);
    // A C1 control such as U+0085 is two bytes long and comes out as \xc2\x85.
    if (length == 0 || control) {
      // Ill-formed and control sequences go byte by byte, so nothing of them survives raw.
      size_t bytes = length == 0 ? 1 : length;
      for (size_t k = 0; k < bytes; ++k) escapeByte(out, static_cast<unsigned char>(text[i + k]));
      i += bytes;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace qv
