#pragma once
// A navigation mesh: one Detour tile built by Recast from a NavGeometry (or
// read back from its serialised tile), with the queries the game asks of it.
// Polygons carry their area type as the Detour area id (type + 1) and as the
// flag bit (1 << type), so an area mask is a Detour include-flag set.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/types.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_types.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace qv::nav {

class NavMesh {
 public:
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Builds the mesh; null (with the reason in error) when the geometry holds
  // nothing walkable or a build step fails. tileData, if given, receives the
  // serialised tile for the cache.
  static std::unique_ptr<NavMesh> build(const NavGeometry& geometry, const NavBuildSettings& settings,
                                        std::vector<uint8_t>* tileData, std::string* error);
  // Reads a serialised tile; null when it does not hold together (see
  // navTileProblem) or Detour rejects it.
  static std::unique_ptr<NavMesh> fromTileData(const std::vector<uint8_t>& tileData,
                                               const NavBuildSettings& settings, std::string* error);

  int polygonCount() const;
  const NavBuildSettings& settings() const { return settings_; }

  // ---- queries ----
  // The nearest point of the mesh within maxDistance of point, on an area the
  // mask admits.
  std::optional<NavHit> samplePosition(Vec3 point, float maxDistance, int areaMask = AllAreas) const;
  // A path between the mesh points nearest to from and to. Reuses out's
  // storage. False (status Invalid, no corners) when either end is off the
  // mesh or no polygon path exists.
  bool calculatePath(Vec3 from, Vec3 to, int areaMask, NavPath& out) const;
  NavPath calculatePath(Vec3 from, Vec3 to, int areaMask = AllAreas) const;
  // Walks from `from` (snapped onto the mesh) towards `to` along the surface.
  NavRaycastHit raycast(Vec3 from, Vec3 to, int areaMask = AllAreas) const;

  // Cost multiplier of crossing an area type (1 by default).
  void setAreaCost(int areaType, float cost);
  float areaCost(int areaType) const;
  void setupFilter(int areaMask, dtQueryFilter& filter) const;

  // How far around a point the queries look for the mesh when snapping.
  const float* snapExtents() const { return snapExtents_; }

  dtNavMesh* detourMesh() const { return mesh_; }
  dtNavMeshQuery* detourQuery() const { return query_; }

  static constexpr int MaxPathPolygons = 256;

 private:
  NavMesh() = default;
  bool init(unsigned char* data, int size, std::string* error);  // takes data

  NavBuildSettings settings_;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  std::array<float, AreaTypeCount> costs_{};
  float snapExtents_[3] = {1, 2, 1};
};

// Detour area id and flag of an area type.
inline unsigned char detourArea(int areaType) { return (unsigned char)(areaType + 1); }
inline unsigned short areaFlag(int areaType) { return (unsigned short)(1u << areaType); }
inline unsigned short includeFlags(int areaMask) { return (unsigned short)(areaMask & 0xffff); }

}  // namespace qv::nav
