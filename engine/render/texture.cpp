/*
 * Keeps an image on the CPU, draws on it, samples and hashes it, and describes sprites cut from
 * it. The fills all end in blendPixel, which checks bounds and composites one pixel, while sample
 * turns uv into texel positions and brings them into range with wrapIndex. Colours are stored with
 * straight alpha, not multiplied in, and blending relies on that. Sprites share their texture and
 * express a pixel rectangle as a uv offset and scale.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

#include "engine/math/math.h"

namespace qv {

Texture::Texture(std::string name_, int width, int height, Color32 fillColor)
    : name(std::move(name_)),
      width_(std::clamp(width, 1, maxSize)),
      height_(std::clamp(height, 1, maxSize)),
      pixels_(size_t(width_) * size_t(height_), fillColor) {}

Color32 Texture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

void Texture::setPixel(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[size_t(y) * size_t(width_) + size_t(x)] = c;
}

void Texture::blendPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Color32& dst = pixels_[size_t(y) * size_t(width_) + size_t(x)];
  Color d = toColor(dst);
  float a = clamp01(c.a);
  // Source-over with straight alpha: the weighted colours are divided by outA again. White at
  // alpha 0.5 over transparent black gives 0.5 / 0.5 = 1, so it stays white and does not turn
  // grey.
  float outA = a + d.a * (1 - a);
  Color out;
  if (outA <= 0) {
    out = Color(0, 0, 0, 0);
  } else {
    out.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    out.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    out.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    out.a = outA;
  }
  dst = toColor32(out);
}

namespace {
int wrapIndex(int i, int n, TextureWrap wrap) {
  if (wrap == TextureWrap::Clamp) return std::clamp(i, 0, n - 1);
  // The remainder takes the sign of i, so -1 with n = 4 gives -1 here and 3 after the correction.
  int m = i % n;
  return m < 0 ? m + n : m;
}
}  // namespace

Color Texture::sample(Vec2 uv) const {
  if (pixels_.empty()) return Color::clear();
  // Texel centres sit at half positions, hence the shift: u = 0.5 on a width of 4 gives fx = 1.5,
  // halfway between texels 1 and 2.
  float fx = uv.x * float(width_) - 0.5f;
  float fy = uv.y * float(height_) - 0.5f;
  // Converting a NaN or an infinity to int is undefined, so this must come before the casts below.
  if (!std::isfinite(fx) || !std::isfinite(fy)) return Color::clear();
  if (filter == TextureFilter::Point) {
    int x = wrapIndex(int(std::floor(fx + 0.5f)), width_, wrap);
    int y = wrapIndex(int(std::floor(fy + 0.5f)), height_, wrap);
    return toColor(pixel(x, y));
  }
  int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  float tx = fx - float(x0), ty = fy - float(y0);
  auto at = [&](int x, int y) { return toColor(pixel(wrapIndex(x, width_, wrap), wrapIndex(y, height_, wrap))); };
  Color bottom = lerpUnclamped(at(x0, y0), at(x0 + 1, y0), tx);
  Color top = lerpUnclamped(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
  return lerpUnclamped(bottom, top, ty);
}

Color Texture::average() const {
  if (pixels_.empty()) return Color::clear();
  double r = 0, g = 0, b = 0, a = 0;
  for (const Color32& p : pixels_) {
    r += p.r;
    g += p.g;
    b += p.b;
    a += p.a;
  }
  // Channels are 0..255, so the extra factor brings the means to 0..1. Colour is not weighted by
  // alpha: transparent pixels count as much as opaque ones.
  double n = double(pixels_.size()) * 255.0;
  return Color(float(r / n), float(g / n), float(b / n), float(a / n));
}

uint64_t Texture::contentHash() const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  // The size goes in first so that images of different shape but equal pixel sequence, such as 2x8
  // and 4x4, feed the hash different bytes. Name, wrap and filter are left out.
  for (int shift = 0; shift < 32; shift += 8) {
    mix(uint8_t(uint32_t(width_) >> shift));
    mix(uint8_t(uint32_t(height_) >> shift));
  }
  for (const Color32& p : pixels_) {
    mix(p.r);
    mix(p.g);
    mix(p.b);
    mix(p.a);
  }
  return h;
}

void Texture::fill(Color c) { fillRect(0, 0, width_, height_, c); }

void Texture::fillRect(int x0, int y0, int x1, int y1, Color c) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) blendPixel(x, y, c);
}

void Texture::fillEllipse(float cx, float cy, float rx, float ry, Color c) {
  // Written as a negation so that a NaN radius is rejected too.
  if (!(rx > 0) || !(ry > 0)) return;
  int x0 = std::max(0, int(std::floor(cx - rx - 1))), x1 = std::min(width_, int(std::ceil(cx + rx + 1)));
  int y0 = std::max(0, int(std::floor(cy - ry - 1))), y1 = std::min(height_, int(std::ceil(cy + ry + 1)));
  float r = std::min(rx, ry);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
      // Signed distance from the rim in pixels, roughly.
      float d = (1 - std::sqrt(dx * dx + dy * dy)) * r;
      // Coverage falls from 1 to 0 across the rim: a pixel centre exactly on it has d = 0 and gets
      // half the alpha.
      float coverage = clamp01(d + 0.5f);
      if (coverage <= 0) continue;
      Color cc = c;
      cc.a *= coverage;
      blendPixel(x, y, cc);
    }
}

std::shared_ptr<const Sprite> Sprite::whole(std::shared_ptr<const Texture> texture) {
  auto s = std::make_shared<Sprite>();
  if (texture) {
    s->name = texture->name;
    s->width = texture->width();
    s->height = texture->height();
  }
  // Moved last, because the lines above still read through the pointer. A null texture leaves a
  // sprite of zero size.
  s->texture = std::move(texture);
  return s;
}

Vec2 Sprite::uvOffset() const {
  if (!texture) return {0, 0};
  return {float(x) / float(texture->width()), float(y) / float(texture->height())};
}

Vec2 Sprite::uvScale() const {
  // With the zero offset above, a sprite without a texture maps to the full 0..1 range.
  if (!texture) return {1, 1};
  return {float(width) / float(texture->width()), float(height) / float(texture->height())};
}

}  // namespace qv
