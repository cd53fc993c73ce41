/*
 * Computes textures from arithmetic and a seed. fromRecipe checks a JSON recipe and hands its
 * values to one generator, which fills a new Texture, mostly by working out a colour for each
 * pixel centre. Randomness comes in two forms: hair draws a sequence from Rng, where the order of
 * the calls shapes the picture, while noise and fabric use tileableNoise, which hashes lattice
 * coordinates and so does not depend on the order in which pixels are visited. The generators
 * raise counts below 1 to 1 themselves, so they can also be called without a recipe.
 */
#include "engine/render/texture_gen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/math/math.h"

namespace qv::texgen {

namespace {

// The same mixing as Rng::next but without state: splitmix(x) equals the first output of Rng(x).
// Changing a constant or a shift changes the noise for every seed.
uint64_t splitmix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

float frac(float x) { return x - std::floor(x); }

Color mix(Color a, Color b, float t) { return lerpUnclamped(a, b, t); }

// Only the colour is scaled and clamped; alpha passes through, so shading never alters
// transparency.
Color scaled(Color c, float s) { return Color(clamp01(c.r * s), clamp01(c.g * s), clamp01(c.b * s), c.a); }

// u, v of a pixel centre.
Vec2 uvOf(const Texture& t, int x, int y) {
  // The half pixel keeps uv strictly inside 0..1: a width of 4 gives 0.125, 0.375, 0.625 and
  // 0.875. Generators that cut uv into cells therefore never land on the cell past the end.
  return {(float(x) + 0.5f) / float(t.width()), (float(y) + 0.5f) / float(t.height())};
}

}  // namespace

uint64_t Rng::next() {
  // The step is odd, so the state runs through all 2^64 values before it repeats.
  state_ += 0x9e3779b97f4a7c15ull;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Keeps the top 24 bits, as many as a float holds exactly. Dividing by 2^24 - 1 and not 2^24 is
// what lets the result reach 1.
float Rng::value() { return float(next() >> 40) / float((1u << 24) - 1); }

float Rng::range(float lo, float hi) { return lo + (hi - lo) * value(); }

int Rng::range(int lo, int hiExclusive) {
  // An empty range returns lo without advancing the state, so it does not shift the draws that
  // follow.
  if (hiExclusive <= lo) return lo;
  return lo + int(next() % uint64_t(hiExclusive - lo));
}

float latticeValue(uint64_t seed, int x, int y) {
  // The casts to uint32_t stop a negative x from sign-extending over the half that holds y. The
  // coordinates are hashed before the seed is mixed in, so neighbouring points give unrelated
  // values.
  uint64_t h = splitmix(seed ^ splitmix(uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32)));
  return float(h >> 40) / float((1u << 24) - 1);
}

float tileableNoise(uint64_t seed, float u, float v, int cells, int octaves) {
  cells = std::max(cells, 1);
  octaves = std::clamp(octaves, 1, 8);
  float sum = 0, weight = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave doubles the lattice: 8 cells become 8, 16, 32 and 64 over four octaves. The
    // count stays whole, which the wrapping below needs to close the pattern at the edges.
    int n = cells << o;
    float fx = frac(u) * float(n), fy = frac(v) * float(n);
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float tx = fx - float(x0), ty = fy - float(y0);
    // Smoothstep between lattice points; indices wrap so the noise tiles.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    // Every octave gets a seed of its own; with a shared one, the same lattice coordinates would
    // return the same values in each octave.
    uint64_t s = seed + uint64_t(o) * 0x632be59bd9b4e019ull;
    // In the last cell x0 + 1 equals n and wraps to 0, so the right edge blends towards the values
    // on the left edge.
    auto at = [&](int x, int y) { return latticeValue(s, ((x % n) + n) % n, ((y % n) + n) % n); };
    float bottom = lerpUnclamped(at(x0, y0), at(x0 + 1, y0), tx);
    float top = lerpUnclamped(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
    sum += lerpUnclamped(bottom, top, ty) * weight;
    total += weight;
    weight *= 0.5f;
  }
  // Dividing by the summed weights keeps the result in 0..1 for any number of octaves; four of
  // them add up to 1 + 0.5 + 0.25 + 0.125 = 1.875.
  return sum / total;
}

Texture solid(const std::string& name, int width, int height, Color color) {
  return Texture(name, width, height, toColor32(color));
}

Texture gradient(const std::string& name, int width, int height, Color from, Color to, bool vertical) {
  Texture t(name, width, height);
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      Vec2 uv = uvOf(t, x, y);
      // Sampled at pixel centres, so the end colours are approached but not reached: with 4 rows t
      // runs from 0.125 to 0.875.
      t.setPixel(x, y, toColor32(mix(from, to, vertical ? uv.y : uv.x)));
    }
  return t;
}

Texture stripes(const std::string& name, int width, int height, Color a, Color b, int count, float angleDegrees,
                float duty) {
  Texture t(name, width, height);
  count = std::max(count, 1);
  duty = clamp01(duty);
  float rad = angleDegrees * std::numbers::pi_v<float> / 180.0f;
  float cs = std::cos(rad), sn = std::sin(rad);
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      Vec2 uv = uvOf(t, x, y);
      // Counts stripe periods along the rotated axis. At angle 0 with width 64 and count 8 a
      // period is 8 pixels, and a duty of 0.5 gives 4 of a and then 4 of b. Where the angle makes
      // this negative, frac still rises from 0 to 1, so the pattern runs on unbroken.
      float along = (uv.x * cs + uv.y * sn) * float(count);
      t.setPixel(x, y, toColor32(frac(along) < duty ? a : b));
    }
  return t;
}

Texture checker(const std::string& name, int width, int height, Color a, Color b, int cells) {
  Texture t(name, width, height);
  cells = std::max(cells, 1);
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      Vec2 uv = uvOf(t, x, y);
      int cx = int(uv.x * float(cells)), cy = int(uv.y * float(cells));
      // Cells alternate by the parity of column plus row, starting with a at the lower left. The
      // colours also alternate across a repeat seam only when cells is even.
      t.setPixel(x, y, toColor32(((cx + cy) & 1) ? b : a));
    }
  return t;
}

Texture noise(const std::string& name, int width, int height, uint64_t seed, Color a, Color b, int cells,
              int octaves) {
  Texture t(name, width, height);
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      Vec2 uv = uvOf(t, x, y);
      t.setPixel(x, y, toColor32(mix(a, b, tileableNoise(seed, uv.x, uv.y, cells, octaves))));
    }
  return t;
}

Texture fabric(const std::string& name, int width, int height, uint64_t seed, Color base, Color thread,
               int threads) {
  Texture t(name, width, height);
  threads = std::max(threads, 1);
  const float pi = std::numbers::pi_v<float>;
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      Vec2 uv = uvOf(t, x, y);
      float fx = uv.x * float(threads), fy = uv.y * float(threads);
      // The twill repeats every four threads, so it runs on across the texture's edges only when
      // threads is a multiple of 4, as the default 16 is.
      int tx = int(fx), ty = int(fy);
      // A 2/2 twill: the warp lies on top for two of every four wefts.
      bool warpOnTop = ((tx + ty) & 3) < 2;
      // Round threads: brighter along their middle.
      float across = warpOnTop ? frac(fx) : frac(fy);
      // Shade runs from 0.82 at a thread's edges to 1 in its middle; the grain below then
      // multiplies it by 0.92 to 1.08, and scaled clamps what goes over 1.
      float shade = 0.82f + 0.18f * std::sin(across * pi);
      Color c = warpOnTop ? thread : base;
      float grain = tileableNoise(seed, uv.x, uv.y, 8, 3);
      t.setPixel(x, y, toColor32(scaled(c, shade * (0.92f + 0.16f * grain))));
    }
  return t;
}

Texture hair(const std::string& name, int width, int height, uint64_t seed, Color base, Color highlight,
             int strands, bool thin) {
  // The transparent background keeps the base colour, not black, because bilinear sampling mixes
  // colour and alpha separately and black would darken the strands' edges.
  Color background = thin ? Color(base.r, base.g, base.b, 0) : scaled(base, 0.7f);
  Texture t(name, width, height, toColor32(background));
  Rng rng(seed);
  strands = std::clamp(strands, 1, 1024);
  const float twoPi = 2 * std::numbers::pi_v<float>;
  for (int s = 0; s < strands; ++s) {
    // The draws from here to the alpha are taken in a fixed order for each strand. Adding,
    // removing or moving one changes this strand and all later ones for every seed. Thin strands
    // take one draw more, for their alpha.
    float x = rng.range(0.0f, float(t.width()));
    float halfWidth = thin ? rng.range(0.3f, 0.6f) : rng.range(0.8f, 1.6f);
    float amplitude = rng.range(0.0f, thin ? 2.5f : 1.5f);
    float waves = float(rng.range(1, 4));  // whole waves, so the strand tiles vertically
    float phase = rng.range(0.0f, twoPi);
    Color c = mix(base, highlight, rng.value());
    c.a = thin ? rng.range(0.6f, 1.0f) : 1.0f;
    for (int y = 0; y < t.height(); ++y) {
      float cx = x + amplitude * std::sin(twoPi * waves * float(y) / float(t.height()) + phase);
      // One pixel wider than the strand on both sides, so the soft edge is not cut off. The range
      // may leave the texture, as the column is wrapped when it is written.
      int x0 = int(std::floor(cx - halfWidth - 1)), x1 = int(std::ceil(cx + halfWidth + 1));
      for (int px = x0; px <= x1; ++px) {
        // With a half width of 1, a pixel centre 1 away from the strand's middle gets 0.5, one at
        // 0.5 or closer gets 1, and one at 1.5 gets nothing.
        float coverage = clamp01(halfWidth + 0.5f - std::abs(float(px) + 0.5f - cx));
        if (coverage <= 0) continue;
        Color cc = c;
        cc.a *= coverage;
        // Wrap horizontally so the hair card tiles.
        t.blendPixel(((px % t.width()) + t.width()) % t.width(), y, cc);
      }
    }
  }
  return t;
}

Texture glowSheet(const std::string& name, int columns, int rows, int frameSize, Color color) {
  columns = std::clamp(columns, 1, 64);
  rows = std::clamp(rows, 1, 64);
  // Limits the sheet to maxSize on its longer side, so the Texture constructor does not cut it and
  // the frame positions below stay valid. With 64 columns the limit is 4096 / 64 = 64, still above
  // the lower bound of 2.
  frameSize = std::clamp(frameSize, 2, Texture::maxSize / std::max(columns, rows));
  Texture t(name, columns * frameSize, rows * frameSize);
  int frames = columns * rows;
  for (int f = 0; f < frames; ++f) {
    int column = f % columns;
    // Row 0 is the bottom of the image, so rows are counted down from the top: in a 5 x 5 sheet
    // frame 7 goes to column 2, row 3.
    int row = rows - 1 - f / columns;  // the top row plays first
    // Taken at the middle of each frame, so phase never reaches 0 or 1, where the sine is zero: 25
    // frames run from 0.02 to 0.98, and the first and last still show a faint glow.
    float phase = (float(f) + 0.5f) / float(frames);
    float intensity = std::sin(phase * std::numbers::pi_v<float>);
    // The radius stays below 0.48 of the frame size, under the half that would touch the border,
    // so no glow reaches into a neighbouring frame.
    float radius = float(frameSize) * (0.15f + 0.33f * phase);
    float cx = float(column * frameSize) + float(frameSize) / 2, cy = float(row * frameSize) + float(frameSize) / 2;
    for (int y = row * frameSize; y < (row + 1) * frameSize; ++y)
      for (int x = column * frameSize; x < (column + 1) * frameSize; ++x) {
        float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) / radius;
        Color c = color;
        c.a = color.a * intensity * clamp01(1 - d);
        t.setPixel(x, y, toColor32(c));
      }
  }
  return t;
}

// ---------------------------------------------------------------- recipes

namespace {

// Reads optional recipe values. A missing key returns true and leaves out as it was, so the
// caller's initial value is the default; a bad value returns false, sets error and leaves out
// alone. It holds only references, so the recipe and the error string must outlive it.
struct RecipeReader {
  const nlohmann::json& j;
  std::string& error;

  bool integer(const char* key, int& out, int lo, int hi) {
    if (!j.contains(key)) return true;
    const auto& v = j[key];
    // The range is checked in 64 bits before narrowing to int; otherwise 4294967297 could wrap to
    // 1 and pass. A number written as 4.0 is not an integer to the JSON library and is refused.
    if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi) {
      error = std::string("\"") + key + "\" must be a whole number from " + std::to_string(lo) + " to " +
              std::to_string(hi);
      return false;
    }
    out = v.get<int>();
    return true;
  }
  bool seed(uint64_t& out) {
    if (!j.contains("seed")) return true;
    const auto& v = j["seed"];
    // The unsigned test comes first so that seeds above the int64_t maximum are accepted; the
    // signed test admits non-negative values stored as signed integers.
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0)) {
      error = "\"seed\" must be a whole number of 0 or more";
      return false;
    }
    out = v.get<uint64_t>();
    return true;
  }
  bool number(const char* key, float& out) {
    if (!j.contains(key)) return true;
    const auto& v = j[key];
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
      error = std::string("\"") + key + "\" must be a number";
      return false;
    }
    out = v.get<float>();
    return true;
  }
  bool flag(const char* key, bool& out) {
    if (!j.contains(key)) return true;
    if (!j[key].is_boolean()) {
      error = std::string("\"") + key + "\" must be true or false";
      return false;
    }
    out = j[key].get<bool>();
    return true;
  }
  bool color(const char* key, Color& out) {
    if (!j.contains(key)) return true;
    const auto& v = j[key];
    if (!v.is_array() || v.size() < 3 || v.size() > 4) {
      error = std::string("\"") + key + "\" must be a colour [r, g, b] or [r, g, b, a]";
      return false;
    }
    // Alpha starts at 1, so a colour of three numbers is opaque. The size check above keeps the
    // loop inside these four slots.
    float f[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) {
        error = std::string("\"") + key + "\" must be a colour of numbers";
        return false;
      }
      f[i] = v[i].get<float>();
    }
    out = Color(f[0], f[1], f[2], f[3]);
    return true;
  }
};

}  // namespace

// Checks the values shared by all generators first, then those of the chosen one. A failed check
// returns before out is assigned, so a bad recipe leaves the caller's texture as it was. Keys that
// the chosen generator does not read are ignored.
bool fromRecipe(const std::string& name, const nlohmann::json& recipe, Texture& out, std::string& error) {
  if (!recipe.is_object()) {
    error = "a texture recipe must be a JSON object";
    return false;
  }
  if (!recipe.contains("generator") || !recipe["generator"].is_string()) {
    error = "a texture recipe needs a \"generator\" name";
    return false;
  }
  std::string generator = recipe["generator"].get<std::string>();
  RecipeReader r{recipe, error};
  // Defaults for keys the recipe leaves out: {"generator": "solid"} alone gives a 64 x 64 white
  // texture.
  int width = 64, height = 64, count = 8, cells = 8, octaves = 4, threads = 16, strands = 24, columns = 5, rows = 5,
      frameSize = 32;
  uint64_t seed = 1;
  float angle = 0, duty = 0.5f;
  bool vertical = true, thin = false;
  Color a = Color::white(), b = Color::black();
  if (!r.integer("width", width, 1, Texture::maxSize) || !r.integer("height", height, 1, Texture::maxSize) ||
      !r.seed(seed) || !r.color("a", a) || !r.color("b", b))
    return false;

  if (generator == "solid") {
    // "color" falls back to "a", so either key sets the colour, and "color" wins when both are
    // given.
    Color c = a;
    if (!r.color("color", c)) return false;
    out = solid(name, width, height, c);
  } else if (generator == "gradient") {
    if (!r.flag("vertical", vertical)) return false;
    out = gradient(name, width, height, a, b, vertical);
  } else if (generator == "stripes") {
    if (!r.integer("count", count, 1, 1024) || !r.number("angle", angle) || !r.number("duty", duty)) return false;
    out = stripes(name, width, height, a, b, count, angle, duty);
  } else if (generator == "checker") {
    if (!r.integer("cells", cells, 1, 1024)) return false;
    out = checker(name, width, height, a, b, cells);
  } else if (generator == "noise") {
    if (!r.integer("cells", cells, 1, 256) || !r.integer("octaves", octaves, 1, 8)) return false;
    out = noise(name, width, height, seed, a, b, cells, octaves);
  } else if (generator == "fabric") {
    if (!r.integer("threads", threads, 1, 512)) return false;
    // For fabric, a is the base and b the thread; for hair below, a is the base and b the
    // highlight.
    out = fabric(name, width, height, seed, a, b, threads);
  } else if (generator == "hair") {
    if (!r.integer("strands", strands, 1, 1024) || !r.flag("thin", thin)) return false;
    out = hair(name, width, height, seed, a, b, strands, thin);
  } else if (generator == "glowSheet") {
    Color c = a;
    // Each value is checked by itself here; glowSheet then lowers frameSize if the whole sheet
    // would be too large, so 64 columns of 256 come out as frames of 64.
    if (!r.integer("columns", columns, 1, 64) || !r.integer("rows", rows, 1, 64) ||
        !r.integer("frameSize", frameSize, 2, 256) || !r.color("color", c))
      return false;
    out = glowSheet(name, columns, rows, frameSize, c);
  } else {
    error = "unknown texture generator \"" + generator + "\"";
    return false;
  }
  return true;
}

}  // namespace qv::texgen
