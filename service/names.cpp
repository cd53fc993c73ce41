/*
 * Walks a text one UTF-8 code point at a time and answers with the first rule it breaks, worded as
 * a predicate such as "is empty" so that callers can put a subject in front.
 */
#include "service/names.h"

#include <cstdint>

namespace qv::net {

namespace {

// Decodes the code point at text[i], advancing i; -1 for a malformed sequence.
int32_t nextCodePoint(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) return text[i++];
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || i + size_t(length) > text.size()) return -1;
  int32_t cp = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    unsigned char cont = byte(i + size_t(k));
    if ((cont & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (cont & 0x3F);
  }
  // The smallest code point that needs each length, so a longer spelling of a smaller one is
  // refused: C0 80 decodes to 0, below the 0x80 that two bytes start at.
  static constexpr int32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += size_t(length);
  return cp;
}

bool isControl(int32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string_view nameProblem(std::string_view text, size_t maxBytes, bool allowEmpty) {
  if (text.empty()) return allowEmpty ? std::string_view() : "is empty";
  if (text.size() > maxBytes) return "is too long";
  for (size_t i = 0; i < text.size();) {
    int32_t cp = nextCodePoint(text, i);
    if (cp < 0) return "is not valid UTF-8";
    if (isControl(cp)) return "holds a control character";
  }
  return {};
}

}  // namespace qv::net
