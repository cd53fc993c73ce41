#pragma once
// The colour rich-text tags of text widgets: "<color=red>", "<color=#RRGGBB>"
// or "<color=#RRGGBBAA>" up to "</color>", nested. A tag that is not one of
// these (or a closing tag without its opening) is shown as written, so a
// stray "<" in a message stays visible text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/types.h"

namespace qv::ui {

// A text broken into code points, each with its colour.
struct StyledText {
  std::u32string codepoints;
  std::vector<Color> colors;  // one per code point
};

// A colour by name ("red", "lightblue") or as "#RGB", "#RGBA", "#RRGGBB" or
// "#RRGGBBAA"; none for anything else.
std::optional<Color> parseTagColor(std::string_view value);

// richText false shows the tags as text (what a player types is never markup).
StyledText parseRichText(std::string_view utf8, Color baseColor, bool richText = true);

// The text without its colour tags.
std::string stripRichText(std::string_view utf8);

}  // namespace qv::ui
