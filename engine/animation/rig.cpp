/*
 * Keeps the humanoid skeleton in one constant table and derives both live scene objects and
 * template data from it. Parents precede their children, so buildRig can link bones in one forward
 * pass, while rigDocument walks backward to nest finished subtrees.
 */
#include "engine/animation/rig.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace qv {

namespace {

constexpr std::array<BoneInfo, boneCount> bones{{
    {Bone::Hips, "Hips", -1, {0, 0.95f, 0}},
    {Bone::Spine, "Spine", 0, {0, 0.12f, 0}},
    {Bone::Head, "Head", 1, {0, 0.55f, 0}},
    {Bone::LeftUpperArm, "LeftUpperArm", 1, {-0.19f, 0.42f, 0}},
    {Bone::LeftLowerArm, "LeftLowerArm", 3, {0, -0.28f, 0}},
    {Bone::RightUpperArm, "RightUpperArm", 1, {0.19f, 0.42f, 0}},
    {Bone::RightLowerArm, "RightLowerArm", 5, {0, -0.28f, 0}},
    {Bone::LeftUpperLeg, "LeftUpperLeg", 0, {-0.1f, -0.05f, 0}},
    {Bone::LeftLowerLeg, "LeftLowerLeg", 7, {0, -0.43f, 0}},
    {Bone::RightUpperLeg, "RightUpperLeg", 0, {0.1f, -0.05f, 0}},
    {Bone::RightLowerLeg, "RightLowerLeg", 9, {0, -0.43f, 0}},
}};

// Casting a Bone to an index relies on this order, and buildRig needs out[parent] filled before a
// child asks for it: row 4 may name parent 3, not 5.
static_assert([] {
  for (std::size_t i = 0; i < bones.size(); ++i)
    if (std::size_t(bones[i].bone) != i || bones[i].parent >= int(i)) return false;
  return true;
}(), "bones are listed in enum order, parents first");

}  // namespace

std::span<const BoneInfo> humanoidBones() { return bones; }

const BoneInfo& boneInfo(Bone bone) { return bones[std::size_t(bone)]; }

SceneObject* findDescendant(const SceneObject& root, const std::string& name) {
  for (SceneObject* child : root.children()) {
    if (child->name() == name) return child;
    // A whole branch is searched before the next sibling, so a deep match under the first child
    // beats a direct second child.
    if (SceneObject* found = findDescendant(*child, name)) return found;
  }
  return nullptr;
}

RigBones buildRig(SceneObject& root) {
  RigBones out{};
  for (const BoneInfo& info : bones) {
    SceneObject* parent = info.parent < 0 ? &root : out[std::size_t(info.parent)];
    // Searching from the bone's own parent, not from root, ignores a namesake elsewhere. A bone
    // found this way keeps its position and rotation.
    SceneObject* bone = findDescendant(*parent, info.name);
    if (!bone) {
      bone = root.world().createObject(info.name, parent);
      bone->setLocalPosition(info.restPosition);
      bone->setLocalRotation(Quat::identity());
    }
    out[std::size_t(info.bone)] = bone;
  }
  return out;
}

Json rigDocument() {
  std::array<Json, boneCount> nodes;
  for (const BoneInfo& info : bones) {
    const Vec3 p = info.restPosition;
    nodes[std::size_t(info.bone)] = {{"name", info.name}, {"position", {p.x, p.y, p.z}}};
  }
  // Children last to first, so that each subtree is whole before it is placed.
  for (std::size_t i = boneCount; i-- > 1;) {
    Json& parent = nodes[std::size_t(bones[i].parent)];
    if (!parent.contains("children")) parent["children"] = Json::array();
    // Inserting at the front undoes the backward walk: the hips receive rows 9, 7 and 1 and end up
    // listing 1, 7, 9.
    parent["children"].insert(parent["children"].begin(), std::move(nodes[i]));
  }
  return nodes[0];
}

}  // namespace qv
