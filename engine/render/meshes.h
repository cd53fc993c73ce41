#pragma once
// The built-in meshes as vertex and index data, made once by code: what a
// backend uploads for the names MeshRenderer::mesh knows. Sizes follow the
// usual primitives: cube 1 × 1 × 1, sphere of diameter 1, capsule and cylinder
// 2 high and 1 across, plane 10 × 10 facing up, quad 1 × 1 facing -z. The
// body stands on the rig of engine/animation with its feet at the origin and
// has one submesh per material slot; every vertex follows one bone.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/types.h"

namespace qv {

enum class MeshId : uint8_t { Cube, Sphere, Capsule, Cylinder, Plane, Quad, Body };
inline constexpr size_t meshIdCount = 7;

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
  float bone = 0;  // index into humanoidBones(); 0 for meshes without a rig
};

struct Submesh {
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<Submesh> submeshes;
  Vec3 boundsCenter;
  float boundsRadius = 0;  // a sphere around every vertex
  bool skinned = false;
};

// False for a name that is not a built-in mesh.
bool meshIdOf(const std::string& name, MeshId& id);
const MeshData& builtInMesh(MeshId id);

// The body's material slots, in the order the crew templates list them.
enum class BodySlot : uint8_t { Skin, Details, Suit, Cap, Hair, ThinHair };
inline constexpr size_t bodySlotCount = 6;

// Where each bone sits at rest, relative to the body's origin.
const std::array<Vec3, 11>& bodyBindPositions();

}  // namespace qv
