/*
 * Drops blanks from both ends of a key by moving two byte offsets inward, then copies what lies
 * between; blanks inside the key stay.
 */
#include "src/net/room_key.h"

std::string TrimmedRoomKey(std::string_view typed) {
  // ASCII white space and the no-break space (U+00A0) that pasted text brings.
  auto blankAt = [&](size_t i, bool fromEnd) -> size_t {
    const unsigned char c = static_cast<unsigned char>(typed[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (!fromEnd && c == 0xC2 && i + 1 < typed.size() && static_cast<unsigned char>(typed[i + 1]) == 0xA0) return 2;
    // A lone 0xA0 stays, since it can end another UTF-8 character, such as à (C3 A0).
    if (fromEnd && c == 0xA0 && i > 0 && static_cast<unsigned char>(typed[i - 1]) == 0xC2) return 2;
    return 0;
  };
  size_t begin = 0, end = typed.size();
  while (begin < end)
    if (size_t n = blankAt(begin, false)) begin += n;
    else break;
  while (end > begin)
    if (size_t n = blankAt(end - 1, true); n && end - n >= begin) end -= n;
    else break;
  return std::string(typed.substr(begin, end - begin));
}
