#pragma once
// Procedural textures: the game ships no image files, so every surface and the
// crew's suits, caps and hair are drawn here. Every generator is a pure
// function of its parameters and seed: the same call gives the same pixels on
// every machine (both clients of a match see the same suits).
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/math/types.h"
#include "engine/render/texture.h"

namespace qv::texgen {

// A small deterministic generator (SplitMix64), independent of the world's.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  float value();                   // 0..1, both included
  float range(float lo, float hi);  // both included
  int range(int lo, int hiExclusive);
 private:
  uint64_t state_;
};

// A hash of a seed and lattice coordinates to 0..1.
float latticeValue(uint64_t seed, int x, int y);
// Tileable value noise in 0..1 at (u, v) in [0, 1): cells per side, octaves
// each with twice the cells and half the weight.
float tileableNoise(uint64_t seed, float u, float v, int cells, int octaves);

Texture solid(const std::string& name, int width, int height, Color color);
// From `from` at the bottom (or left) to `to` at the top (or right).
Texture gradient(const std::string& name, int width, int height, Color from, Color to, bool vertical = true);
// `count` stripes across the texture at angleDegrees (0: vertical stripes);
// duty is the share of colour a in each period. Tileable at 0 and 90 degrees.
Texture stripes(const std::string& name, int width, int height, Color a, Color b, int count,
                float angleDegrees = 0, float duty = 0.5f);
Texture checker(const std::string& name, int width, int height, Color a, Color b, int cells);
// Tileable value noise blended between a (low) and b (high).
Texture noise(const std::string& name, int width, int height, uint64_t seed, Color a, Color b, int cells = 8,
              int octaves = 4);
// A woven cloth: a twill of `threads` threads per side in base and thread
// colours, with a little noise so it does not look printed.
Texture fabric(const std::string& name, int width, int height, uint64_t seed, Color base, Color thread,
               int threads = 16);
// Hair strands running top to bottom. Thick strands lie on a base of the
// darker colour; thin strands lie on a transparent background (the hair card
// shows through).
Texture hair(const std::string& name, int width, int height, uint64_t seed, Color base, Color highlight,
             int strands = 24, bool thin = false);
// A sprite sheet of columns × rows frames: a glow that swells and fades, one
// step per frame, top-left frame first (the order a sheet animation plays).
Texture glowSheet(const std::string& name, int columns, int rows, int frameSize, Color color);

// Builds a texture from a JSON recipe:
//   {"generator": "solid"|"gradient"|"stripes"|"checker"|"noise"|"fabric"|"hair"|"glowSheet",
//    "width": 64, "height": 64, "seed": 1, ...generator parameters by name}
// Colours are [r, g, b] or [r, g, b, a]. False with the reason for a bad recipe.
bool fromRecipe(const std::string& name, const nlohmann::json& recipe, Texture& out, std::string& error);

}  // namespace qv::texgen
