/*
 * Draws every number from one 64-bit linear congruential state whose high bits are scrambled into
 * 32 output bits by next(). The integer, float and vector draws all consume that stream. Bounded
 * integers and points in shapes are redrawn until accepted, so the number of steps used varies,
 * and adding or reordering a draw shifts all later ones for the same seed.
 */
#include "engine/core/random.h"

#include <cmath>

namespace qv {

void Random::setSeed(uint64_t seed) {
  state_ = 0;
  // The increment must be odd for the full period. The shift loses the seed's top bit, which still
  // enters through state_ below.
  inc_ = (seed << 1u) | 1u;
  next();
  state_ += seed ^ 0xda3e39cb94b95bdbULL;
  next();
}

uint32_t Random::next() {
  uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = uint32_t(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((~rot + 1u) & 31));
}

int32_t Random::range(int32_t minInclusive, int32_t maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened first, since the span can reach 2^32 - 1 and would overflow int32_t.
  uint64_t span = uint64_t(int64_t(maxExclusive) - int64_t(minInclusive));
  // Rejection keeps the draw uniform for every span.
  uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % span);
  // For a span of 10 the limit is 4294967290, so the six highest draws are retried.
  uint64_t r;
  do {
    r = next();
  } while (r >= limit);
  return int32_t(int64_t(minInclusive) + int64_t(r % span));
}

float Random::value() {
  // 24 bits over [0, 2^24] so that both 0 and 1 can come out.
  uint32_t r = next() % ((1u << 24) + 1u);
  return float(r) / float(1u << 24);
}

float Random::range(float minInclusive, float maxInclusive) {
  float t = value();
  return minInclusive + (maxInclusive - minInclusive) * t;
}

Vec2 Random::insideUnitCircle() {
  for (;;) {
    Vec2 p{range(-1.f, 1.f), range(-1.f, 1.f)};
    if (p.x * p.x + p.y * p.y <= 1.f) return p;
  }
}

Vec3 Random::insideUnitSphere() {
  for (;;) {
    Vec3 p{range(-1.f, 1.f), range(-1.f, 1.f), range(-1.f, 1.f)};
    if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.f) return p;
  }
}

Vec3 Random::onUnitSphere() {
  for (;;) {
    Vec3 p = insideUnitSphere();
    float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // Points too near the centre are redrawn, as dividing by a tiny or zero length gives no usable
    // direction.
    if (l > 1e-4f) return p / l;
  }
}

}  // namespace qv
