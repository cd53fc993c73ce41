#pragma once
// The world's navigation: the mesh built from its NavSurface components (and
// carving obstacles), the queries on it, and the crowd that moves its agents.
//
// The mesh is built when it is first needed after the walkable geometry
// changed: at the end of a scene load, at the first query, or at the next
// crowd step. Built tiles are kept in "<data folder>/navcache/" under a hash
// of the geometry and the settings; a missing or damaged file is rebuilt.
//
// The crowd steps once a frame in FramePhase::Animation: after the frame
// callbacks and routines, before the late-frame callbacks, so agents see this
// frame's destinations and late-frame code sees this frame's positions.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/types.h"
#include "engine/navigation/components.h"
#include "engine/navigation/nav_mesh.h"
#include "engine/navigation/nav_types.h"

class dtCrowd;

namespace qv {
class World;
}

namespace qv::nav {

struct NavBuildInfo {
  bool hasMesh = false;
  bool fromCache = false;  // read from the cache rather than built
  int polygons = 0;
  uint64_t key = 0;        // hash of geometry and settings
  std::string cacheFile;   // "" when the cache is off
  std::string error;       // why there is no mesh
  int builds = 0;          // meshes made so far (built or read)
};

class Navigation {
 public:
  explicit Navigation(World& world);
  ~Navigation();
  Navigation(const Navigation&) = delete;
  Navigation& operator=(const Navigation&) = delete;

  static Navigation& of(World& world);

  // ---- settings ----
  void setBuildSettings(const NavBuildSettings& settings);
  const NavBuildSettings& buildSettings() const { return settings_; }
  void setCacheEnabled(bool on) { cacheEnabled_ = on; }
  bool cacheEnabled() const { return cacheEnabled_; }
  std::string cacheFolder() const;
  void setAreaCost(int areaType, float cost);
  float areaCost(int areaType) const;

  // ---- the mesh ----
  void markDirty() { dirty_ = true; }
  bool dirty() const { return dirty_; }
  // The current mesh, built first if the geometry changed; null when the world
  // has no walkable geometry.
  NavMesh* mesh();
  // Builds (or reads) the mesh now; false when there is none.
  bool rebuild();
  const NavBuildInfo& lastBuild() const { return info_; }

  // ---- queries ----
  std::optional<NavHit> samplePosition(Vec3 point, float maxDistance, int areaMask = AllAreas);
  bool calculatePath(Vec3 from, Vec3 to, int areaMask, NavPath& out);
  NavPath calculatePath(Vec3 from, Vec3 to, int areaMask = AllAreas);
  NavRaycastHit raycast(Vec3 from, Vec3 to, int areaMask = AllAreas);

  // ---- the crowd ----
  // One crowd step of dt seconds (the frame hook calls it with the frame's
  // game time).
  void step(float dt);
  int crowdCapacity() const { return crowdCapacity_; }

 private:
  friend class NavSurface;
  friend class NavMeshAgent;
  friend class NavMeshObstacle;

  void addSurface(NavSurface* s);
  void removeSurface(NavSurface* s);
  void addAgent(NavMeshAgent* a);
  void removeAgent(NavMeshAgent* a);
  void addObstacle(NavMeshObstacle* o);
  void removeObstacle(NavMeshObstacle* o);

  // agents
  bool plan(NavMeshAgent& a);
  bool warp(NavMeshAgent& a, Vec3 p);
  void setNextPosition(NavMeshAgent& a, Vec3 p);
  void setStopped(NavMeshAgent& a, bool stopped);
  void resetPath(NavMeshAgent& a);
  float remainingDistance(const NavMeshAgent& a);
  bool remainingDistanceBelow(const NavMeshAgent& a, float limit);
  int corridorCorners(const NavMeshAgent& a, float* corners) const;  // MaxPathPolygons * 3 floats
  bool pathCorners(const NavMeshAgent& a, NavPath& out);
  Vec3 desiredVelocity(const NavMeshAgent& a) const;
  Vec3 velocity(const NavMeshAgent& a) const;
  Vec3 nextPosition(const NavMeshAgent& a) const;
  Vec3 steeringTarget(const NavMeshAgent& a) const;
  bool isOnNavMesh(const NavMeshAgent& a) const;
  NavPathStatus pathStatus(const NavMeshAgent& a) const;

  // crowd internals
  void buildMesh();
  void createCrowd(int capacity);
  void destroyCrowd();
  bool enterCrowd(NavMeshAgent& a);
  void leaveCrowd(NavMeshAgent& a);
  void enterCrowd(NavMeshObstacle& o);
  void leaveCrowd(NavMeshObstacle& o);
  void growCrowd();
  int filterSlot(int areaMask);
  void fillAgentParams(const NavMeshAgent& a, void* params);
  void placeObstacle(NavMeshObstacle& o, float dt);
  void checkCarving();
  void beforeStep(NavMeshAgent& a);
  void afterStep(NavMeshAgent& a, float dt);
  void park(NavMeshAgent& a, Vec3 at);
  void writeObject(NavMeshAgent& a);

  World& world_;
  NavBuildSettings settings_;
  std::array<float, AreaTypeCount> costs_{};
  bool cacheEnabled_ = true;
  bool dirty_ = false;
  bool building_ = false;
  NavBuildInfo info_;
  std::unique_ptr<NavMesh> mesh_;
  dtCrowd* crowd_ = nullptr;
  int crowdCapacity_ = 0;
  int crowdUsed_ = 0;
  std::array<int, 16> slotMasks_{};
  int slotCount_ = 0;
  bool slotWarningGiven_ = false;

  std::vector<NavSurface*> surfaces_;
  std::vector<NavMeshAgent*> agents_;
  std::vector<NavMeshObstacle*> obstacles_;

  int hook_ = 0;
  int loadedCallback_ = 0;
};

}  // namespace qv::nav
