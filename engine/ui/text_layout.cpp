/*
 * Lays out a styled text in two passes. The first cuts the code points into lines; the second
 * measures each line, aligns it, and records a caret for every code point and a glyph for those
 * that are not spaces. Line breaking and measuring share one advance function, so they agree on
 * how wide a line is. The hit test needs no font afterwards: it works from the stored baselines
 * and carets.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/font.h"

namespace qv::ui {

namespace {

constexpr size_t none = size_t(-1);

bool isSpace(char32_t cp) { return cp == U' ' || cp == U'\t'; }

// Splits the code points into lines: [begin, end) and where the next one starts.
struct LineBreaker {
  const Font& font;
  const std::u32string& cps;
  float pixelSize;
  float maxWidth;  // <= 0: no wrapping

  // Kerning needs the glyph to the left, so calls must run in text order, starting from -1 at each
  // line.
  float advanceOf(size_t i, int& previousGlyph) const {
    int g = font.glyphIndex(cps[i]);
    float a = font.advance(g, pixelSize) + (previousGlyph >= 0 ? font.kerning(previousGlyph, g, pixelSize) : 0);
    previousGlyph = g;
    return a;
  }

  // The end of the line that starts at begin, and the start of the next (none at the text's end).
  std::pair<size_t, size_t> next(size_t begin) const {
    float x = 0;
    int previous = -1;
    size_t lastSpace = none;
    for (size_t j = begin; j < cps.size(); ++j) {
      char32_t cp = cps[j];
      if (cp == U'\n') return {j, j + 1};
      int g = previous;
      float adv = advanceOf(j, g);
      // A space may hang past the width without breaking the line. The test j > begin keeps at
      // least one code point on a line; without it a very narrow width would return the same start
      // forever.
      if (maxWidth > 0 && !isSpace(cp) && j > begin && x + adv > maxWidth) {
        // With maxWidth 50 and glyphs 10 wide, "aaa bbb" overflows at the second b (60), so the
        // line is [0, 3) and the next starts at 4; the space is in neither.
        if (lastSpace != none) return {lastSpace, lastSpace + 1};
        return {j, j};
      }
      if (isSpace(cp)) lastSpace = j;
      x += adv;
      previous = g;
    }
    return {cps.size(), none};
  }
};

// The alignment value counts columns first, then rows: 5 gives column 2 (right) and row 1
// (middle).
float alignedX(TextAlignment a, float width, float lineWidth) {
  switch (int(a) % 3) {
    case 1: return (width - lineWidth) * 0.5f;
    case 2: return width - lineWidth;
    default: return 0;
  }
}

// Returns the block's top edge with y growing upwards: height 100 and block 40 give 100, 70 or 40.
float topOfBlock(TextAlignment a, float height, float blockHeight) {
  switch (int(a) / 3) {
    case 1: return (height + blockHeight) * 0.5f;
    case 2: return blockHeight;
    default: return height;
  }
}

}  // namespace

TextLayout layoutText(const Font& font, const StyledText& text, const TextLayoutOptions& o) {
  TextLayout out;
  const std::u32string& cps = text.codepoints;
  out.ascent = font.ascent(o.pixelSize);
  out.descent = font.descent(o.pixelSize);
  out.lineHeight = font.lineHeight(o.pixelSize) * o.lineSpacing;
  out.carets.assign(cps.size() + 1, Vec2{});

  LineBreaker breaker{font, cps, o.pixelSize, o.wrap ? o.width : 0};
  // Empty text still yields one empty line, and a final newline adds an empty line after it.
  for (size_t begin = 0;;) {
    auto [end, next] = breaker.next(begin);
    out.lines.push_back({begin, end, 0, 0});
    if (next == none) break;
    begin = next;
  }

  out.height = out.lineHeight * float(out.lines.size());
  float top = topOfBlock(o.alignment, o.height, out.height);
  for (size_t k = 0; k < out.lines.size(); ++k) {
    TextLine& line = out.lines[k];
    // The width without trailing spaces decides the alignment.
    float x = 0, visibleWidth = 0;
    int previous = -1;
    for (size_t i = line.begin; i < line.end; ++i) {
      x += breaker.advanceOf(i, previous);
      if (!isSpace(cps[i])) visibleWidth = x;
    }
    line.width = visibleWidth;
    line.baseline = std::round(top - out.ascent - out.lineHeight * float(k));
    out.width = std::max(out.width, visibleWidth);

    float pen = std::round(alignedX(o.alignment, o.width, visibleWidth));
    previous = -1;
    for (size_t i = line.begin; i < line.end; ++i) {
      int g = font.glyphIndex(cps[i]);
      if (previous >= 0) pen += font.kerning(previous, g, o.pixelSize);
      out.carets[i] = {pen, line.baseline};
      if (!isSpace(cps[i])) out.glyphs.push_back({g, {pen, line.baseline}, i < text.colors.size() ? text.colors[i] : Color::white(), i});
      pen += font.advance(g, o.pixelSize);
      previous = g;
    }
    // This slot is the separator's or the text's end; after a cut word, the next line overwrites
    // it with its own start.
    out.carets[line.end] = {pen, line.baseline};
  }
  return out;
}

size_t TextLayout::indexAt(Vec2 point) const {
  if (lines.empty()) return 0;
  // The line whose band holds the point, or the nearest one.
  size_t best = 0;
  float bestDistance = INFINITY;
  for (size_t k = 0; k < lines.size(); ++k) {
    float middle = lines[k].baseline + (ascent + descent) * 0.5f;
    float d = std::fabs(point.y - middle);
    if (d < bestDistance) { bestDistance = d; best = k; }
  }
  const TextLine& line = lines[best];
  size_t index = line.begin;
  for (size_t i = line.begin; i <= line.end; ++i) {
    if (std::fabs(carets[i].x - point.x) < std::fabs(carets[index].x - point.x)) index = i;
  }
  return index;
}

}  // namespace qv::ui
