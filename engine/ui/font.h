#pragma once
// Fonts by stb_truetype and the glyph atlas they are baked into. A world's
// widgets share one FontLibrary: the font file is read once, and glyphs are
// baked on first use at each pixel size into a texture that grows as needed.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/texture.h"

namespace qv {
class World;
}

namespace qv::ui {

// Where a baked glyph lies in the atlas and how it sits on the pen position.
struct BakedGlyph {
  Vec2 uvMin, uvMax;  // in the atlas
  Vec2 offset;        // lower left corner from the pen position on the baseline, pixels
  Vec2 size;          // pixels
};

class Font {
 public:
  // Reads a TrueType file; check ok() and error().
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool ok() const { return info_ != nullptr; }
  const std::string& error() const { return error_; }

  // Glyph 0 (the font's box for missing letters) when the font has none.
  int glyphIndex(char32_t codepoint) const;
  bool hasGlyph(char32_t codepoint) const;
  // Metrics in pixels at a size: the font's em square in pixels.
  float advance(int glyph, float pixelSize) const;
  float kerning(int glyph, int nextGlyph, float pixelSize) const;
  float ascent(float pixelSize) const;
  float descent(float pixelSize) const;  // negative: below the baseline
  float lineHeight(float pixelSize) const;

  // Renders a glyph's coverage, rows from the top; width or height 0 for blanks.
  struct Bitmap {
    int width = 0, height = 0;
    int left = 0, top = 0;  // from the pen position, y down as the font counts
    std::vector<uint8_t> coverage;
  };
  Bitmap render(int glyph, float pixelSize) const;

 private:
  struct Info;
  std::vector<unsigned char> data_;
  std::unique_ptr<Info> info_;
  std::string error_;
};

// Glyphs baked into one texture: white texels whose alpha is the coverage.
class GlyphAtlas {
 public:
  static constexpr int initialSize = 512;
  // Larger pixel sizes are baked at this size and scaled up.
  static constexpr int largestBakedSize = 160;

  GlyphAtlas();
  std::shared_ptr<const Texture> texture() const { return texture_; }
  // Rises with every change of the texture's pixels.
  uint64_t revision() const { return revision_; }

  // The glyph at a whole pixel size, baked now when it is new.
  BakedGlyph glyph(const Font& font, int glyph, int pixelSize);
  size_t glyphCount() const { return glyphs_.size(); }
  // How often glyph() was asked, for the measurements of the text drawing.
  uint64_t lookups() const { return lookups_; }

 private:
  bool place(int width, int height, int& x, int& y);
  void grow();
  void reset();

  std::shared_ptr<Texture> texture_;
  uint64_t revision_ = 1;
  uint64_t lookups_ = 0;
  std::unordered_map<uint64_t, BakedGlyph> glyphs_;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
};

// The fonts of one world; the default font is DejaVu Sans.
class FontLibrary {
 public:
  explicit FontLibrary(World& world);
  static FontLibrary& of(World& world);

  static constexpr const char* defaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  // The default font, read on first use; null (after one error line) when its
  // file is missing or damaged. Texts then keep their values and draw nothing.
  const Font* defaultFont();
  // Reads another file as the default font (tests, other platforms).
  bool loadDefaultFont(const std::string& path);
  GlyphAtlas& atlas() { return atlas_; }

 private:
  World& world_;
  std::unique_ptr<Font> font_;
  bool tried_ = false;
  GlyphAtlas atlas_;
};

}  // namespace qv::ui
