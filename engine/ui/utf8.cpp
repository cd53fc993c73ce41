/*
 * Converts between UTF-8 and code points, putting U+FFFD wherever the input has no valid form.
 * After an error the decoder moves on by a single byte, so it reaches the end of any input and can
 * pick up at the next valid sequence.
 */
#include "engine/ui/utf8.h"

namespace qv::ui {

namespace {
constexpr char32_t replacement = 0xFFFD;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::u32string decodeUtf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // i + extra is the index of the sequence's last byte, so one cut off by the end fails here,
    // before the loop below reads past it.
    if (extra < 0 || i + size_t(extra) >= bytes.size()) {
      out.push_back(replacement);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. E2 82 AC: 2, then 0x82, then 0x20AC.
    char32_t cp = c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(bytes[i + size_t(k)]);
      if (!continuation(n)) { ok = false; break; }
      cp = (cp << 6) | (n & 0x3F);
    }
    // Overlong forms, surrogates and values past the last plane are not text.
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the least value 0x80 for two bytes, and so becomes two
    // replacements, one per byte.
    if (!ok || cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(replacement);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return out;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = replacement;
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

std::string encodeUtf8(std::u32string_view codepoints) {
  std::string out;
  out.reserve(codepoints.size());
  for (char32_t cp : codepoints) appendUtf8(out, cp);
  return out;
}

}  // namespace qv::ui
