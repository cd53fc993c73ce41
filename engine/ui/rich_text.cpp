/*
 * Splits UTF-8 text at its colour tags into pieces of one colour, then either decodes the pieces
 * into code points with a colour each or joins them into a plain string. Both results come from
 * walkTags, which keeps a stack of open colours and asks readTag at each '<' whether a tag starts
 * there. What readTag refuses stays in the running piece and comes out as ordinary text. Searching
 * the raw bytes works because '<' and '>' never occur inside a multi-byte UTF-8 sequence.
 */
#include "engine/ui/rich_text.h"

#include <algorithm>
#include <cctype>

#include "engine/ui/utf8.h"

namespace qv::ui {

namespace {

struct NamedColor {
  const char* name;
  // Red in the top byte, alpha in the lowest: 0xffa500ff is 255, 165, 0, 255.
  uint32_t rgba;
};

// The names the text tags of common engines know.
constexpr NamedColor namedColors[] = {
    {"aqua", 0x00ffffff},      {"black", 0x000000ff},   {"blue", 0x0000ffff},
    {"brown", 0xa52a2aff},     {"cyan", 0x00ffffff},    {"darkblue", 0x0000a0ff},
    {"fuchsia", 0xff00ffff},   {"green", 0x008000ff},   {"grey", 0x808080ff},
    {"gray", 0x808080ff},      {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},
    {"magenta", 0xff00ffff},   {"maroon", 0x800000ff},  {"navy", 0x000080ff},
    {"olive", 0x808000ff},     {"orange", 0xffa500ff},  {"purple", 0x800080ff},
    {"red", 0xff0000ff},       {"silver", 0xc0c0c0ff},  {"teal", 0x008080ff},
    {"white", 0xffffffff},     {"yellow", 0xffff00ff},
};

Color fromRgba(uint32_t v) {
  return {float((v >> 24) & 0xff) / 255.f, float((v >> 16) & 0xff) / 255.f, float((v >> 8) & 0xff) / 255.f,
          float(v & 0xff) / 255.f};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes the digits without the '#'. They are checked before the loop below, which uses hexDigit's
// result without testing for -1.
std::optional<Color> parseHex(std::string_view hex) {
  if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return std::nullopt;
  for (char c : hex)
    if (hexDigit(c) < 0) return std::nullopt;
  bool shortForm = hex.size() <= 4;
  size_t channels = shortForm ? hex.size() : hex.size() / 2;
  uint32_t v = 0;
  for (size_t ch = 0; ch < 4; ++ch) {
    // A missing alpha stays opaque: "f80" becomes 0xff8800ff.
    uint32_t byte = 0xff;
    if (ch < channels) {
      // Times 17 doubles a single digit: '8' gives 8 * 17 = 136 = 0x88.
      byte = shortForm ? uint32_t(hexDigit(hex[ch])) * 17
                       : uint32_t(hexDigit(hex[2 * ch]) * 16 + hexDigit(hex[2 * ch + 1]));
    }
    v = (v << 8) | byte;
  }
  return fromRgba(v);
}

// One tag found at the start of rest: its length in bytes, and for an opening
// tag its colour.
struct Tag {
  // Counts both '<' and '>', so adding it to the tag's position lands just after the tag.
  size_t length = 0;
  bool closing = false;
  Color color;
};

// Expects rest to begin with '<', which it skips unchecked. Names and keywords must match exactly,
// so "</color >" is no tag.
std::optional<Tag> readTag(std::string_view rest) {
  size_t end = rest.find('>');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view inside = rest.substr(1, end - 1);
  if (inside == "/color") return Tag{end + 1, true, {}};
  constexpr std::string_view opening = "color=";
  if (inside.substr(0, opening.size()) != opening) return std::nullopt;
  std::string_view value = inside.substr(opening.size());
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  std::optional<Color> color = parseTagColor(value);
  if (!color) return std::nullopt;
  return Tag{end + 1, false, *color};
}

// Walks utf8, calling text(bytes, colour) for the visible pieces.
template <class OnText>
void walkTags(std::string_view utf8, Color base, bool richText, OnText&& text) {
  // The base colour is never popped, so back() is valid throughout.
  std::vector<Color> stack{base};
  size_t start = 0;
  size_t i = 0;
  while (richText && i < utf8.size()) {
    if (utf8[i] != '<') {
      ++i;
      continue;
    }
    std::optional<Tag> tag = readTag(utf8.substr(i));
    // Steps over the '<' alone, so a tag right behind it is still found: "<<color=red>" shows one
    // '<' and then turns red.
    if (!tag || (tag->closing && stack.size() == 1)) {
      ++i;
      continue;
    }
    // The piece before the tag goes out first, while the top of the stack is still its colour.
    text(utf8.substr(start, i - start), stack.back());
    if (tag->closing) stack.pop_back();
    else stack.push_back(tag->color);
    i += tag->length;
    start = i;
  }
  // The tail after the last tag, or the whole text when richText is false.
  text(utf8.substr(start), stack.back());
}

}  // namespace

std::optional<Color> parseTagColor(std::string_view value) {
  if (!value.empty() && value.front() == '#') return parseHex(value.substr(1));
  std::string lower(value);
  // tolower is undefined for negative values, hence the unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const NamedColor& n : namedColors)
    if (lower == n.name) return fromRgba(n.rgba);
  return std::nullopt;
}

StyledText parseRichText(std::string_view utf8, Color baseColor, bool richText) {
  StyledText out;
  walkTags(utf8, baseColor, richText, [&](std::string_view piece, Color color) {
    std::u32string cps = decodeUtf8(piece);
    out.codepoints += cps;
    // Grows by the number of decoded code points, not bytes, to keep both arrays the same length.
    out.colors.insert(out.colors.end(), cps.size(), color);
  });
  return out;
}

std::string stripRichText(std::string_view utf8) {
  std::string out;
  walkTags(utf8, Color::white(), true, [&](std::string_view piece, Color) { out += piece; });
  return out;
}

}  // namespace qv::ui
