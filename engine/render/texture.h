#pragma once
// CPU-side images and sprites: what game code makes and a drawing backend
// uploads. Pixels are RGBA8, row-major, row 0 at the bottom (v = 0).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/types.h"

namespace qv {

enum class TextureWrap { Repeat = 0, Clamp = 1 };
enum class TextureFilter { Point = 0, Bilinear = 1 };

class Texture {
 public:
  static constexpr int maxSize = 4096;

  Texture() = default;
  // Sizes are clamped to 1..maxSize.
  Texture(std::string name, int width, int height, Color32 fill = {0, 0, 0, 0});

  std::string name;
  TextureWrap wrap = TextureWrap::Repeat;
  TextureFilter filter = TextureFilter::Bilinear;

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<Color32>& pixels() const { return pixels_; }
  std::vector<Color32>& pixels() { return pixels_; }

  // Out-of-range coordinates read as transparent black and write nothing.
  Color32 pixel(int x, int y) const;
  void setPixel(int x, int y, Color32 c);
  // Alpha-blends c over the pixel.
  void blendPixel(int x, int y, Color c);
  // Bilinear (or nearest) sample at uv, wrapped or clamped by `wrap`.
  Color sample(Vec2 uv) const;
  // The mean colour of all pixels.
  Color average() const;
  // FNV-1a over size and pixels: equal images give equal hashes.
  uint64_t contentHash() const;

  // ---- drawing, alpha-blended ----
  void fill(Color c);
  void fillRect(int x0, int y0, int x1, int y1, Color c);  // x1, y1 exclusive
  // An ellipse centred at (cx, cy) with radii (rx, ry), edge smoothed by one pixel.
  void fillEllipse(float cx, float cy, float rx, float ry, Color c);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Color32> pixels_;
};

// A picture cut from a texture: a pixel rectangle with a pivot.
struct Sprite {
  std::string name;
  std::shared_ptr<const Texture> texture;
  // x, y, width, height in pixels of the texture.
  int x = 0, y = 0, width = 0, height = 0;
  Vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100;

  // The whole texture as a sprite of the same name.
  static std::shared_ptr<const Sprite> whole(std::shared_ptr<const Texture> texture);
  // The rectangle in texture coordinates: offset (lower left) and scale.
  Vec2 uvOffset() const;
  Vec2 uvScale() const;
};

}  // namespace qv
