#pragma once
// A seedable generator (PCG32). Integer ranges exclude the upper bound, float
// ranges include both bounds. The same seed gives the same draws everywhere.
#include <cstdint>

#include "engine/math/types.h"

namespace qv {

class Random {
 public:
  explicit Random(uint64_t seed = 0x853c49e6748fea9bULL) { setSeed(seed); }
  void setSeed(uint64_t seed);
  uint32_t next();                                // 32 random bits
  int32_t range(int32_t minInclusive, int32_t maxExclusive);  // min when max <= min
  float range(float minInclusive, float maxInclusive);
  float value();                                  // 0..1, both included
  Vec2 insideUnitCircle();
  Vec3 insideUnitSphere();
  Vec3 onUnitSphere();
 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 0;
};

}  // namespace qv
