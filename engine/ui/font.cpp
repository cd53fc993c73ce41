/*
 * Reads a TrueType file into memory, measures and rasterises its glyphs with stb_truetype, and
 * packs them into one texture. FontLibrary loads the default font when first asked and owns the
 * atlas beside it. The two meet in GlyphAtlas::glyph: on a miss it has Font::render make the
 * coverage, finds room with place, turns to grow or reset when there is none, then writes the
 * texels and caches their uvs. Cache, shelf cursor and texture describe one another, so they have
 * to change together.
 */
#include "engine/ui/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/core/world.h"

namespace qv::ui {

// Keeps stb_truetype's types out of the header. The three metrics are in the font's own units and
// are scaled at each query.
struct Font::Info {
  stbtt_fontinfo font;
  int ascent = 0, descent = 0, lineGap = 0;
};

Font::Font(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error_ = "the font file " + path + " is missing (install the package fonts-dejavu-core)";
    return;
  }
  data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  auto info = std::make_unique<Info>();
  // stb_truetype trusts the offsets inside the file, so check the table directory
  // first: a truncated or foreign file must not be read past its end.
  int offset = data_.size() >= 12 ? stbtt_GetFontOffsetForIndex(data_.data(), 0) : -1;
  // stbtt_InitFont keeps a pointer to the bytes instead of copying them, so data_ must stay
  // unchanged as long as info_ is in use.
  if (offset < 0 || !stbtt_InitFont(&info->font, data_.data(), offset)) {
    error_ = "the font file " + path + " is not a TrueType font";
    data_.clear();
    return;
  }
  stbtt_GetFontVMetrics(&info->font, &info->ascent, &info->descent, &info->lineGap);
  info_ = std::move(info);
}

// Defined here because unique_ptr can only delete Info where the type is complete.
Font::~Font() = default;

int Font::glyphIndex(char32_t codepoint) const {
  return info_ ? stbtt_FindGlyphIndex(&info_->font, int(codepoint)) : 0;
}

bool Font::hasGlyph(char32_t codepoint) const { return glyphIndex(codepoint) != 0; }

namespace {
// Pixels per font unit. With 2048 units to the em and a size of 16, the scale is 1/128, so an
// advance of 1024 units becomes 8 pixels.
float scaleFor(const stbtt_fontinfo& font, float pixelSize) {
  return stbtt_ScaleForMappingEmToPixels(&font, pixelSize);
}
}  // namespace

float Font::advance(int glyph, float pixelSize) const {
  if (!info_) return 0;
  int advanceWidth = 0, leftBearing = 0;
  stbtt_GetGlyphHMetrics(&info_->font, glyph, &advanceWidth, &leftBearing);
  return float(advanceWidth) * scaleFor(info_->font, pixelSize);
}

float Font::kerning(int glyph, int nextGlyph, float pixelSize) const {
  if (!info_) return 0;
  return float(stbtt_GetGlyphKernAdvance(&info_->font, glyph, nextGlyph)) * scaleFor(info_->font, pixelSize);
}

float Font::ascent(float pixelSize) const {
  return info_ ? float(info_->ascent) * scaleFor(info_->font, pixelSize) : 0;
}

float Font::descent(float pixelSize) const {
  return info_ ? float(info_->descent) * scaleFor(info_->font, pixelSize) : 0;
}

float Font::lineHeight(float pixelSize) const {
  if (!info_) return 0;
  // The descent is negative, so subtracting it adds the part below the baseline: 1900 - (-480) + 0
  // gives 2380 units.
  return float(info_->ascent - info_->descent + info_->lineGap) * scaleFor(info_->font, pixelSize);
}

Font::Bitmap Font::render(int glyph, float pixelSize) const {
  Bitmap b;
  if (!info_ || stbtt_IsGlyphEmpty(&info_->font, glyph)) return b;
  float scale = scaleFor(info_->font, pixelSize);
  int x0, y0, x1, y1;
  stbtt_GetGlyphBitmapBox(&info_->font, glyph, scale, scale, &x0, &y0, &x1, &y1);
  b.width = std::max(0, x1 - x0);
  b.height = std::max(0, y1 - y0);
  b.left = x0;
  b.top = y0;
  if (b.width == 0 || b.height == 0) return b;
  b.coverage.assign(size_t(b.width) * size_t(b.height), 0);
  stbtt_MakeGlyphBitmap(&info_->font, b.coverage.data(), b.width, b.height, b.width, scale, scale, glyph);
  return b;
}

// ---------------------------------------------------------------- atlas

GlyphAtlas::GlyphAtlas() : texture_(std::make_shared<Texture>("UIGlyphs", initialSize, initialSize, Color32{255, 255, 255, 0})) {
  texture_->wrap = TextureWrap::Clamp;
  texture_->filter = TextureFilter::Bilinear;
  // One opaque texel in the corner: untextured quads may sample it as well.
  texture_->setPixel(0, 0, {255, 255, 255, 255});
  shelfX_ = 2;
}

namespace {
// The size fills the low 16 bits, which is enough because glyph() clamps it to largestBakedSize
// first. Glyph 5 at 16 pixels gives 5 * 65536 + 16 = 327696.
uint64_t glyphKey(int glyph, int pixelSize) { return (uint64_t(uint32_t(glyph)) << 16) | uint64_t(pixelSize); }
constexpr int padding = 1;
}  // namespace

// Fills the texture in shelves, left to right and then on to the next row. In a new atlas a 10 x
// 12 glyph takes 11 x 13 with its padding and lands at (2, 0); the next starts at x = 13, and the
// following shelf at y = 13 if nothing taller joins. The padding keeps bilinear filtering from
// mixing in a neighbour. A false result leaves the cursor usable for another try after grow().
bool GlyphAtlas::place(int width, int height, int& x, int& y) {
  int w = width + padding, h = height + padding;
  if (w > texture_->width() || h > texture_->height()) return false;
  if (shelfX_ + w > texture_->width()) {
    shelfY_ += shelfHeight_;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  if (shelfY_ + h > texture_->height()) return false;
  x = shelfX_;
  y = shelfY_;
  shelfX_ += w;
  shelfHeight_ = std::max(shelfHeight_, h);
  return true;
}

void GlyphAtlas::grow() {
  // Twice as tall: the old rows keep their place, the glyphs' v is rescaled.
  int oldHeight = texture_->height();
  Texture bigger(texture_->name, texture_->width(), oldHeight * 2, Color32{255, 255, 255, 0});
  std::copy(texture_->pixels().begin(), texture_->pixels().end(), bigger.pixels().begin());
  bigger.wrap = texture_->wrap;
  bigger.filter = texture_->filter;
  *texture_ = std::move(bigger);
  // A v of 0.5 meant row 256 of 512; in 1024 rows the same row is 0.25. Copies handed out earlier
  // keep their old values.
  for (auto& entry : glyphs_) {
    entry.second.uvMin.y *= 0.5f;
    entry.second.uvMax.y *= 0.5f;
  }
}

void GlyphAtlas::reset() {
  glyphs_.clear();
  for (auto& p : texture_->pixels()) p = {255, 255, 255, 0};
  texture_->setPixel(0, 0, {255, 255, 255, 255});
  shelfX_ = 2;
  shelfY_ = 0;
  shelfHeight_ = 0;
}

BakedGlyph GlyphAtlas::glyph(const Font& font, int glyph, int pixelSize) {
  ++lookups_;
  pixelSize = std::clamp(pixelSize, 1, largestBakedSize);
  uint64_t key = glyphKey(glyph, pixelSize);
  auto found = glyphs_.find(key);
  if (found != glyphs_.end()) return found->second;

  Font::Bitmap bitmap = font.render(glyph, float(pixelSize));
  BakedGlyph baked;
  // The bitmap counts y downwards, the offset upwards. With top -10 and height 12 the lower edge
  // is 2 below the baseline, so offset.y is -2.
  baked.offset = {float(bitmap.left), float(-(bitmap.top + bitmap.height))};
  baked.size = {float(bitmap.width), float(bitmap.height)};
  // Blank glyphs such as the space take no room, but are still cached below so that they are not
  // rendered again.
  if (bitmap.width > 0 && bitmap.height > 0) {
    int x = 0, y = 0;
    while (!place(bitmap.width, bitmap.height, x, y)) {
      if (texture_->height() < Texture::maxSize) {
        grow();
      } else {
        // Full at the largest size: start over; the glyphs in use come back on demand.
        reset();
        if (!place(bitmap.width, bitmap.height, x, y)) return glyphs_[key] = BakedGlyph{};
        break;
      }
    }
    // The font's rows run from the top, the texture's from the bottom.
    for (int row = 0; row < bitmap.height; ++row)
      for (int col = 0; col < bitmap.width; ++col)
        texture_->setPixel(x + col, y + bitmap.height - 1 - row,
                           {255, 255, 255, bitmap.coverage[size_t(row) * size_t(bitmap.width) + size_t(col)]});
    float tw = float(texture_->width()), th = float(texture_->height());
    baked.uvMin = {float(x) / tw, float(y) / th};
    baked.uvMax = {float(x + bitmap.width) / tw, float(y + bitmap.height) / th};
    ++revision_;
  }
  return glyphs_[key] = baked;
}

// ---------------------------------------------------------------- library

FontLibrary::FontLibrary(World& world) : world_(world) {}

FontLibrary& FontLibrary::of(World& world) { return world.state<FontLibrary>(); }

const Font* FontLibrary::defaultFont() {
  if (!tried_) loadDefaultFont(defaultFontPath);
  return font_.get();
}

// Setting tried_ before reading means that defaultFont() neither retries nor logs again after a
// failure. A failed load also drops the font held before, and a successful one replaces it, so
// pointers from defaultFont() end with either.
bool FontLibrary::loadDefaultFont(const std::string& path) {
  tried_ = true;
  auto font = std::make_unique<Font>(path);
  if (!font->ok()) {
    world_.log().error("Texts cannot be drawn: " + font->error());
    font_.reset();
    return false;
  }
  font_ = std::move(font);
  return true;
}

}  // namespace qv::ui
