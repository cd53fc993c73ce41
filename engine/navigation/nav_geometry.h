#pragma once
// The input of a mesh build: world-space triangles, each with an area type.
// Walkable triangles keep their type where their slope allows it; triangles
// of NotWalkableArea are solid and cut the mesh (walls, carving obstacles).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/types.h"
#include "engine/navigation/nav_types.h"

namespace qv::nav {

using PointTransform = std::function<Vec3(Vec3)>;

class NavGeometry {
 public:
  // An axis-aligned box in local space, placed in the world by toWorld.
  void addBox(Vec3 center, Vec3 size, int area, const PointTransform& toWorld = {});
  // An upright cylinder (a prism of `segments` sides) around a local center.
  void addCylinder(Vec3 center, float radius, float height, int area, const PointTransform& toWorld = {},
                   int segments = 12);
  // Indexed triangles in local space. Walkable ones count whichever way they
  // are wound. False (with the reason) for indices out of range or a count
  // that is not a multiple of three; nothing is added then.
  bool addTriangles(const std::vector<Vec3>& vertices, const std::vector<int>& indices, int area,
                    const PointTransform& toWorld = {}, std::string* error = nullptr);

  bool empty() const { return triangleAreas_.empty(); }
  bool hasWalkable() const;
  int vertexCount() const { return int(vertices_.size() / 3); }
  int triangleCount() const { return int(triangleAreas_.size()); }
  const std::vector<float>& vertices() const { return vertices_; }     // x, y, z per vertex
  const std::vector<int>& triangles() const { return triangles_; }     // three indices each
  const std::vector<uint8_t>& triangleAreas() const { return triangleAreas_; }

  // Changes whenever the geometry or any setting that shapes the mesh changes.
  uint64_t contentHash(const NavBuildSettings& settings) const;

 private:
  int addVertex(Vec3 v);
  Vec3 vertex(int index) const;
  void addTriangle(int a, int b, int c, int area);
  std::vector<float> vertices_;
  std::vector<int> triangles_;
  std::vector<uint8_t> triangleAreas_;
};

// 64-bit FNV-1a, the hash of cache keys and cache contents.
uint64_t fnv1a(const void* data, size_t size, uint64_t seed = 14695981039346656037ull);

}  // namespace qv::nav
