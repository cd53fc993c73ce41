#pragma once
// Lines and glyph positions of a text in a rectangle: breaks at newlines and,
// when wrapping, at the last space that keeps a line inside the width (a word
// longer than the width is cut where it overflows), then the alignment.
#include <cstddef>
#include <vector>

#include "engine/math/types.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text.h"

namespace qv::ui {

class Font;

struct TextLayoutOptions {
  float pixelSize = 24;
  float width = 0, height = 0;  // the rectangle, pixels
  TextAlignment alignment = TextAlignment::UpperLeft;
  bool wrap = true;
  float lineSpacing = 1;
};

struct LaidGlyph {
  int glyph = 0;
  Vec2 pen;  // on the baseline, from the rectangle's lower left corner
  Color color;
  size_t index = 0;  // of the code point
};

struct TextLine {
  size_t begin = 0, end = 0;  // code points [begin, end)
  float width = 0;            // without trailing spaces
  float baseline = 0;         // y from the rectangle's lower left corner
};

struct TextLayout {
  std::vector<LaidGlyph> glyphs;
  std::vector<TextLine> lines;
  // The pen before each code point and after the last one: where a caret stands.
  std::vector<Vec2> carets;
  float lineHeight = 0;
  float ascent = 0, descent = 0;
  float width = 0;   // of the widest line
  float height = 0;  // of all lines

  // The code point index nearest to a point (from the lower left corner).
  size_t indexAt(Vec2 point) const;
};

TextLayout layoutText(const Font& font, const StyledText& text, const TextLayoutOptions& options);

}  // namespace qv::ui
