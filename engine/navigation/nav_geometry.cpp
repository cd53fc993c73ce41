/*
 * Collects boxes, cylinders and indexed triangles into one flat triangle list for the mesh build,
 * and hashes that list for the cache. Each shape notes the current vertex count, appends its
 * corners in world space, and then adds triangles whose indices are offset by that count. Three
 * arrays grow together: three floats per vertex, three indices per triangle and one area byte per
 * triangle.
 */
#include "engine/navigation/nav_geometry.h"

#include <cmath>

#include "engine/math/math.h"

namespace qv::nav {

namespace {

// Bumped whenever the build itself changes, so that old cache files miss.
constexpr uint32_t kBuildRevision = 1;

// Calling an empty std::function throws, so a missing transform is taken as "already in world
// space".
Vec3 place(const PointTransform& toWorld, Vec3 p) { return toWorld ? toWorld(p) : p; }

}  // namespace

// The seed lets calls be chained: passing the previous result continues the hash over the next
// block. With size 0 the seed comes back unchanged.
uint64_t fnv1a(const void* data, size_t size, uint64_t seed) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint64_t h = seed;
  for (size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

int NavGeometry::addVertex(Vec3 v) {
  int index = int(vertices_.size() / 3);
  vertices_.push_back(v.x);
  vertices_.push_back(v.y);
  vertices_.push_back(v.z);
  return index;
}

Vec3 NavGeometry::vertex(int i) const { return {vertices_[3 * i], vertices_[3 * i + 1], vertices_[3 * i + 2]}; }

// Turns downward-facing walkable triangles over by swapping two corners. For a = (0,0,0), b =
// (1,0,0), c = (0,0,1) the cross product is (0,-1,0), so b and c change places. Solid triangles
// keep their winding because the slope test is not run on them.
void NavGeometry::addTriangle(int a, int b, int c, int area) {
  if (area != NotWalkableArea) {
    // The build walks on the side where (b - a) x (c - a) points; a floor is
    // a floor whichever way its author wound it.
    Vec3 va = vertex(a);
    if (cross(vertex(b) - va, vertex(c) - va).y < 0) std::swap(b, c);
  }
  triangles_.insert(triangles_.end(), {a, b, c});
  triangleAreas_.push_back(uint8_t(area));
}

void NavGeometry::addBox(Vec3 center, Vec3 size, int area, const PointTransform& toWorld) {
  Vec3 h = size * 0.5f;
  int first = vertexCount();
  // Corner i has x from bit 0, y from bit 1, z from bit 2.
  for (int i = 0; i < 8; ++i) {
    // Corner 5 is binary 101, so it lies at +x, -y, +z.
    Vec3 local{center.x + ((i & 1) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
               center.z + ((i & 4) ? h.z : -h.z)};
    addVertex(place(toWorld, local));
  }
  // Wound so that the face normals point outwards.
  static constexpr int faces[12][3] = {
      {2, 6, 7}, {2, 7, 3},  // top
      {0, 5, 4}, {0, 1, 5},  // bottom
      {0, 4, 6}, {0, 6, 2},  // -x
      {1, 3, 7}, {1, 7, 5},  // +x
      {0, 2, 3}, {0, 3, 1},  // -z
      {4, 5, 7}, {4, 7, 6},  // +z
  };
  for (auto& f : faces) addTriangle(first + f[0], first + f[1], first + f[2], area);
}

void NavGeometry::addCylinder(Vec3 center, float radius, float height, int area, const PointTransform& toWorld,
                              int segments) {
  // Fewer than three sides would enclose no volume.
  segments = std::max(3, segments);
  int first = vertexCount();
  float y0 = center.y - height * 0.5f, y1 = center.y + height * 0.5f;
  for (int i = 0; i < segments; ++i) {
    float a = 2.0f * pi * float(i) / float(segments);
    float x = center.x + radius * std::cos(a), z = center.z + radius * std::sin(a);
    // Bottom and top corners alternate, so side i has its bottom at first + 2 * i and its top
    // right after it; the index arithmetic below depends on this.
    addVertex(place(toWorld, {x, y0, z}));
    addVertex(place(toWorld, {x, y1, z}));
  }
  int bottomCenter = addVertex(place(toWorld, {center.x, y0, center.z}));
  int topCenter = addVertex(place(toWorld, {center.x, y1, center.z}));
  for (int i = 0; i < segments; ++i) {
    // Wraps round to close the prism: with 12 segments, side 11 joins corner 0.
    int j = (i + 1) % segments;
    int b0 = first + 2 * i, t0 = b0 + 1, b1 = first + 2 * j, t1 = b1 + 1;
    addTriangle(b0, t0, t1, area);
    addTriangle(b0, t1, b1, area);
    addTriangle(topCenter, t1, t0, area);
    addTriangle(bottomCenter, b0, b1, area);
  }
}

bool NavGeometry::addTriangles(const std::vector<Vec3>& vertices, const std::vector<int>& indices, int area,
                               const PointTransform& toWorld, std::string* error) {
  // Both checks finish before the first vertex is added, which is what keeps a failed call from
  // leaving half a shape behind. An empty index list passes and adds no triangles.
  if (indices.size() % 3 != 0) {
    if (error) *error = "triangle index count " + std::to_string(indices.size()) + " is not a multiple of 3";
    return false;
  }
  for (int i : indices)
    if (i < 0 || size_t(i) >= vertices.size()) {
      if (error) *error = "triangle index " + std::to_string(i) + " is outside the " +
                          std::to_string(vertices.size()) + " vertices";
      return false;
    }
  // The indices count from the start of the caller's list: with 8 vertices already stored, index 0
  // becomes 8.
  int first = vertexCount();
  for (Vec3 v : vertices) addVertex(place(toWorld, v));
  for (size_t t = 0; t < indices.size(); t += 3)
    addTriangle(first + indices[t], first + indices[t + 1], first + indices[t + 2], area);
  return true;
}

bool NavGeometry::hasWalkable() const {
  for (uint8_t a : triangleAreas_)
    if (a != NotWalkableArea) return true;
  return false;
}

uint64_t NavGeometry::contentHash(const NavBuildSettings& s) const {
  uint64_t h = fnv1a(&kBuildRevision, sizeof kBuildRevision);
  // The effective cell sizes are hashed because those are what the build uses. A new setting that
  // shapes the mesh must be added here, or a cached tile built with its old value would still
  // match.
  const float settings[] = {s.agentRadius,         s.agentHeight,          s.agentMaxClimb,
                            s.agentMaxSlope,       s.effectiveCellSize(),  s.effectiveCellHeight(),
                            s.minRegionArea,       s.mergeRegionArea,      s.maxEdgeLength,
                            s.maxSimplificationError};
  h = fnv1a(settings, sizeof settings, h);
  // The lengths mark where each array ends; otherwise different splits of the same bytes could
  // hash alike.
  uint64_t counts[] = {vertices_.size(), triangles_.size(), triangleAreas_.size()};
  h = fnv1a(counts, sizeof counts, h);
  h = fnv1a(vertices_.data(), vertices_.size() * sizeof(float), h);
  h = fnv1a(triangles_.data(), triangles_.size() * sizeof(int), h);
  h = fnv1a(triangleAreas_.data(), triangleAreas_.size(), h);
  return h;
}

}  // namespace qv::nav
