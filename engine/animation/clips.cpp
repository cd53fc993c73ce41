#include "engine/animation/clips.h"

#include <cmath>

#include "engine/math/math.h"

namespace qv {

void Pose::accumulate(const Pose& other, float weight) {
  for (std::size_t i = 0; i < boneCount; ++i) rotation[i] += other.rotation[i] * weight;
  hipsOffset += other.hipsOffset * weight;
}

namespace {

// A limb hanging along -y swings forward with a negative x rotation; an arm
// lifts sideways with -z on the left and +z on the right.
constexpr float forwardSwing = -1.0f;

float wave(float phase, float shift = 0) { return std::sin(2 * pi * (phase + shift)); }

// Walking and running share one gait, with larger swings, a deeper lean and
// more bent elbows and knees when running.
struct Gait {
  float legSwing, kneeBend, armSwing, elbowBend, lean, twist, bob;
};

Pose gaitPose(float phase, const Gait& g) {
  Pose p;
  const float s = wave(phase);
  // Knees bend most while their leg passes under the body moving forward.
  const float leftKnee = std::max(0.0f, wave(phase, 0.25f));
  const float rightKnee = std::max(0.0f, wave(phase, 0.75f));
  p[Bone::LeftUpperLeg] = {forwardSwing * g.legSwing * s, 0, 0};
  p[Bone::RightUpperLeg] = {-forwardSwing * g.legSwing * s, 0, 0};
  p[Bone::LeftLowerLeg] = {5 + g.kneeBend * leftKnee, 0, 0};
  p[Bone::RightLowerLeg] = {5 + g.kneeBend * rightKnee, 0, 0};
  // Arms swing against the legs.
  p[Bone::LeftUpperArm] = {-forwardSwing * g.armSwing * s, 0, -4};
  p[Bone::RightUpperArm] = {forwardSwing * g.armSwing * s, 0, 4};
  p[Bone::LeftLowerArm] = {forwardSwing * g.elbowBend, 0, 0};
  p[Bone::RightLowerArm] = {forwardSwing * g.elbowBend, 0, 0};
  p[Bone::Spine] = {g.lean, g.twist * s, 0};
  p[Bone::Head] = {-g.lean * 0.5f, -g.twist * 0.5f * s, 0};
  // The hips rise twice a cycle, as each leg passes under them.
  p.hipsOffset = {0, g.bob * (std::cos(4 * pi * phase) - 1) * 0.5f, 0};
  return p;
}

Pose standPose(float phase) {
  Pose p;
  const float breath = wave(phase);
  p[Bone::Spine] = {1.5f * breath, 0, 0};
  p[Bone::Head] = {-1.0f * breath, 0, 0};
  p[Bone::LeftUpperArm] = {0, 0, -3 - 1.5f * breath};
  p[Bone::RightUpperArm] = {0, 0, 3 + 1.5f * breath};
  p[Bone::LeftLowerArm] = {forwardSwing * 8, 0, 0};
  p[Bone::RightLowerArm] = {forwardSwing * 8, 0, 0};
  p.hipsOffset = {0, 0.004f * breath, 0};
  return p;
}

Pose walkPose(float phase) { return gaitPose(phase, {25, 30, 20, 15, 3, 5, 0.03f}); }
Pose runPose(float phase) { return gaitPose(phase, {45, 80, 40, 80, 10, 8, 0.06f}); }

// Arms up and waving, hips swaying, knees bouncing on every beat.
Pose dancePose(float phase) {
  Pose p;
  const float s = wave(phase);
  const float beat = std::fabs(wave(phase * 2));
  p[Bone::LeftUpperArm] = {0, 0, -140 + 25 * s};
  p[Bone::RightUpperArm] = {0, 0, 140 + 25 * s};
  p[Bone::LeftLowerArm] = {0, 0, 30 * s};
  p[Bone::RightLowerArm] = {0, 0, 30 * s};
  p[Bone::Spine] = {0, 10 * s, 8 * s};
  p[Bone::Head] = {5 * beat, 0, -10 * s};
  p[Bone::LeftUpperLeg] = {forwardSwing * 15 * beat, 0, 0};
  p[Bone::RightUpperLeg] = {forwardSwing * 15 * beat, 0, 0};
  p[Bone::LeftLowerLeg] = {30 * beat, 0, 0};
  p[Bone::RightLowerLeg] = {30 * beat, 0, 0};
  p.hipsOffset = {0.08f * s, -0.06f * beat, 0};
  return p;
}

constexpr Clip stand{"Stand", 4.0f, 0.0f, standPose};
constexpr Clip walk{"Walk", 1.1f, 1.4f, walkPose};
constexpr Clip run{"Run", 0.7f, 3.5f, runPose};
constexpr Clip dance{"Dance", 1.0f, 0.0f, dancePose};

}  // namespace

const Clip& standClip() { return stand; }
const Clip& walkClip() { return walk; }
const Clip& runClip() { return run; }
const Clip& danceClip() { return dance; }

}  // namespace qv
