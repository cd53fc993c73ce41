#pragma once
// The navigation components that scenes and templates carry:
//   NavSurface       geometry the navigation mesh is built from (floors, and
//                    with area NotWalkableArea, walls that cut it)
//   NavMeshAgent     walks along the mesh to a destination, steering around
//                    other agents and obstacles
//   NavMeshObstacle  something agents walk around (or, with carving, a hole
//                    cut into the mesh)
#include <array>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/types.h"
#include "engine/navigation/nav_types.h"

namespace qv::nav {

class Navigation;
class NavGeometry;

enum class SurfaceShape { Box = 0, Mesh = 1 };

// A box (center and size, local to the object) or triangles (vertices local to
// the object, three indices each). Surfaces are read when the mesh is built:
// enabling or disabling one rebuilds it; after changing the fields of an
// enabled one, call Navigation::markDirty().
class NavSurface final : public Component {
 public:
  SurfaceShape shape = SurfaceShape::Box;
  Vec3 center;
  Vec3 size{1, 1, 1};
  std::vector<Vec3> vertices;
  std::vector<int> triangles;
  int area = WalkableArea;

  // Adds this surface in world space; false (with the reason) for bad data.
  bool appendTo(NavGeometry& geometry, std::string* error) const;

  void onEnable() override;
  void onDisable() override;

 private:
  friend class Navigation;
  Navigation* nav_ = nullptr;
};

// Walks its object along the navigation mesh. Its fields are settings that
// take effect at the next crowd step; the rest is reached through functions.
//
// The agent's path is planned at once: pathPending() is always false. With
// updatePosition false the agent simulates (nextPosition() moves on) but
// leaves the object where it is; whoever moves the object writes its position
// back with setNextPosition() or warp(). A velocity set with setVelocity()
// replaces the agent's own velocity for the next crowd step only.
class NavMeshAgent final : public Component {
 public:
  float speed = 3.5f;          // maximum, metres per second
  float acceleration = 8.0f;   // metres per second squared
  float angularSpeed = 120.0f; // degrees per second
  float stoppingDistance = 0;  // stops this close to the destination
  float radius = 0.35f;
  float height = 1.8f;
  float baseOffset = 0;        // object height above the mesh
  ObstacleAvoidance obstacleAvoidanceType = ObstacleAvoidance::High;
  int areaMask = AllAreas;
  bool updatePosition = true;
  bool updateRotation = true;

  // Plans a path to the mesh point nearest to target. False when target is not
  // near the mesh, no path leads there, or only a partial path does (then the
  // agent still walks as far as it can; pathStatus() is Partial).
  bool setDestination(Vec3 target);
  Vec3 destination() const { return destination_; }
  bool hasPath() const;
  bool pathPending() const { return false; }
  NavPathStatus pathStatus() const;
  // Along the path to its end, plus, for a partial path, the gap from its end
  // to the destination. 0 without a destination; infinity when the agent has
  // a destination but no path to it.
  float remainingDistance() const;
  // remainingDistance() < limit, without walking the path where the straight
  // line to its end is already longer.
  bool remainingDistanceBelow(float limit) const;
  // The velocity the agent wants now, after avoidance; zero while it stands.
  Vec3 desiredVelocity() const;
  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  // The simulated position (object space: baseOffset included).
  Vec3 nextPosition() const;
  // Moves the simulated position towards p along the mesh surface.
  void setNextPosition(Vec3 p);
  // The next corner the agent steers to.
  Vec3 steeringTarget() const;
  bool isOnNavMesh() const;
  bool isStopped() const { return stopped_; }
  // Stops (slowing down) and resumes along the same destination.
  void setStopped(bool stopped);
  // Moves the agent (and the object) to the mesh point nearest to p, keeping
  // its destination. False when p is not near the mesh.
  bool warp(Vec3 p);
  void resetPath();
  // The corners from the agent to the end of its path; false without a path.
  bool pathCorners(NavPath& out) const;

  void onEnable() override;
  void onDisable() override;

 private:
  friend class Navigation;
  Navigation* nav_ = nullptr;
  int crowdIndex_ = -1;
  bool hasDestination_ = false;
  Vec3 destination_;
  Vec3 target_;             // destination snapped onto the mesh
  unsigned int targetRef_ = 0;
  NavPathStatus status_ = NavPathStatus::Invalid;
  bool stopped_ = false;
  bool parked_ = false;     // arrived; holds still until the destination changes
  Vec3 parkPoint_;
  bool velocityOverride_ = false;
  Vec3 overrideVelocity_;
  Vec3 lastWritten_;        // object position the agent wrote last
  Vec3 stepStart_;          // crowd position before this step
  bool followed_ = false;   // updatePosition was on at the last step
  bool crowded_ = false;    // had as many neighbours as the crowd tracks at the last step
  mutable int64_t remainingFrame_ = -1;
  mutable float remaining_ = 0;
};

enum class ObstacleShape { Cylinder = 0, Box = 1 };

// An obstacle that agents steer around. Without carving it takes part in the
// agents' avoidance as one or more circles that follow the object every step
// (right for moving things such as a player). With carving it is cut out of
// the mesh when the mesh is built, and the mesh is rebuilt once it comes to
// rest more than carvingMoveThreshold away from where it was cut.
class NavMeshObstacle final : public Component {
 public:
  ObstacleShape shape = ObstacleShape::Cylinder;
  Vec3 center;               // local to the object
  Vec3 size{1, 1, 1};        // box
  float radius = 0.5f;       // cylinder
  float height = 2.0f;       // cylinder
  bool carving = false;
  float carvingMoveThreshold = 0.1f;

  // How fast it moved during the last step (horizontal).
  Vec3 velocity() const { return velocity_; }
  // Adds the carved shape in world space.
  void appendTo(NavGeometry& geometry) const;

  void onEnable() override;
  void onDisable() override;

  static constexpr int MaxCircles = 8;

 private:
  friend class Navigation;
  Navigation* nav_ = nullptr;
  std::array<int, MaxCircles> circles_{};
  struct Circle {
    Vec3 wanted;           // where the object puts it
    Vec3 placed;           // on the mesh below that
    unsigned int ref = 0;  // its polygon; 0 when off the mesh
  };
  std::array<Circle, MaxCircles> circleState_{};
  int circleCount_ = 0;
  Vec3 lastPosition_;
  bool placed_ = false;
  Vec3 velocity_;
  bool baked_ = false;       // part of the current mesh (carving)
  Vec3 bakedPosition_;
  Quat bakedRotation_;
  Vec3 bakedScale_;
};

// The build settings of the scene's mesh, as scene data: while enabled, they
// replace the world's settings (and the mesh is rebuilt with them).
class NavMeshSettings final : public Component {
 public:
  NavBuildSettings settings;
  void onEnable() override;
};

// "NavSurface", "NavMeshAgent", "NavMeshObstacle" and "NavMeshSettings" with
// their fields.
void registerNavigationComponents(ComponentRegistry& registry);

}  // namespace qv::nav
