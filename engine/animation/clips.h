#pragma once
// Procedural clips of the humanoid rig: each samples a pose at a point of its
// cycle and carries the root motion it makes per second of playback.
#include <array>
#include <string_view>

#include "engine/animation/rig.h"
#include "engine/math/types.h"

namespace qv {

// Local bone rotations as Euler degrees (rest is zero) and the hips' offset
// from their rest position.
struct Pose {
  std::array<Vec3, boneCount> rotation{};
  Vec3 hipsOffset;

  Vec3& operator[](Bone b) { return rotation[std::size_t(b)]; }
  const Vec3& operator[](Bone b) const { return rotation[std::size_t(b)]; }
  // this += other * weight, for blending poses whose weights add up to 1.
  void accumulate(const Pose& other, float weight);
};

struct Clip {
  std::string_view name;
  float cycleSeconds;       // length of one loop at playback speed 1
  float forwardSpeed;       // root motion, metres per second along the owner's forward
  Pose (*sample)(float phase);  // phase in [0, 1)
};

const Clip& standClip();  // breathing in place
const Clip& walkClip();   // 1.4 m/s
const Clip& runClip();    // 3.5 m/s
const Clip& danceClip();  // in place

}  // namespace qv
