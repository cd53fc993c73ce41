#pragma once
// The humanoid rig shared by crew and player bodies: plain scene objects, so
// game code can find a bone by name and turn it (the head in late frame).
//
//   Hips ─ Spine ─ Head
//        │       ├ LeftUpperArm ─ LeftLowerArm
//        │       └ RightUpperArm ─ RightLowerArm
//        ├ LeftUpperLeg ─ LeftLowerLeg
//        └ RightUpperLeg ─ RightLowerLeg
//
// Bones rest with no rotation; limbs hang along -y from their joint. Units are
// metres, the feet at the owner's origin.
#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "engine/core/registry.h"
#include "engine/math/types.h"

namespace qv {

class SceneObject;

enum class Bone {
  Hips,
  Spine,
  Head,
  LeftUpperArm,
  LeftLowerArm,
  RightUpperArm,
  RightLowerArm,
  LeftUpperLeg,
  LeftLowerLeg,
  RightUpperLeg,
  RightLowerLeg,
};
inline constexpr std::size_t boneCount = 11;
// Bones from here on are the arms and legs.
inline constexpr std::size_t firstLimbBone = std::size_t(Bone::LeftUpperArm);

struct BoneInfo {
  Bone bone;
  const char* name;     // the scene object's name
  int parent;           // index into humanoidBones(); -1 for the hips (child of the owner)
  Vec3 restPosition;    // local to the parent bone
};

// Every bone, parents before children.
std::span<const BoneInfo> humanoidBones();
const BoneInfo& boneInfo(Bone bone);
// The head bone's name, "Head".
inline constexpr const char* headBoneName = "Head";

using RigBones = std::array<SceneObject*, boneCount>;

// Creates the rig's bones under root, or finds the ones already there (then
// only the missing bones are added). Returns every bone.
RigBones buildRig(SceneObject& root);

// The first object named name below root (depth first, root excluded), or null.
SceneObject* findDescendant(const SceneObject& root, const std::string& name);

// The rig as template data: one OBJECT ("Hips" with its children) for a
// scene or template file's "children" list.
Json rigDocument();

}  // namespace qv
