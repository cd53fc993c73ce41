/*
 * Connects scene components to the world's Navigation. Surfaces, agents and obstacles register
 * there when enabled and withdraw when disabled, holding a pointer to it that they set and clear
 * at those two moments. Agent calls forward through that pointer; without it they fall back on the
 * agent's own fields, the object's position or a neutral result. Surfaces and obstacles hand their
 * shapes to NavGeometry in world space through appendTo. The registration function at the end maps
 * field names in scene data to members.
 */
#include "engine/navigation/components.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/navigation.h"

namespace qv::nav {

namespace {

// Captures the object by reference, so the result must not outlive it; the callers here pass it
// straight into a NavGeometry call.
PointTransform placedBy(const SceneObject& object) {
  return [&object](Vec3 p) { return object.transformPoint(p); };
}

}  // namespace

// ---------------------------------------------------------------- NavSurface

bool NavSurface::appendTo(NavGeometry& geometry, std::string* error) const {
  // Tested before the shape is looked at, so a bad area leaves the geometry untouched.
  if (area < 0 || area >= AreaTypeCount) {
    if (error) *error = "area " + std::to_string(area) + " is not an area type (0 to 15)";
    return false;
  }
  if (shape == SurfaceShape::Box) {
    // The negated form also rejects NaN, for which every comparison is false. Zero passes, so a
    // flat box of (10, 0, 10) is accepted.
    if (!(size.x >= 0 && size.y >= 0 && size.z >= 0)) {
      if (error) *error = "a box size must not be negative";
      return false;
    }
    geometry.addBox(center, size, area, placedBy(object()));
    return true;
  }
  if (shape == SurfaceShape::Mesh) return geometry.addTriangles(vertices, triangles, area, placedBy(object()), error);
  // Reached only with a number outside the two enumerators, which an enum class variable can still
  // hold.
  if (error) *error = "shape " + std::to_string(int(shape)) + " is neither a box (0) nor triangles (1)";
  return false;
}

void NavSurface::onEnable() {
  nav_ = &Navigation::of(world());
  nav_->addSurface(this);
}

void NavSurface::onDisable() {
  if (nav_) nav_->removeSurface(this);
  nav_ = nullptr;
}

// ---------------------------------------------------------------- NavMeshAgent

void NavMeshAgent::onEnable() {
  nav_ = &Navigation::of(world());
  nav_->addAgent(this);
}

void NavMeshAgent::onDisable() {
  if (nav_) nav_->removeAgent(this);
  nav_ = nullptr;
}

// The destination is recorded even when the agent is inactive, so remainingDistance() then reports
// infinity instead of the 0 it gives without a destination.
bool NavMeshAgent::setDestination(Vec3 target) {
  destination_ = target;
  hasDestination_ = true;
  if (!nav_) {
    world().log().warning("setDestination on a NavMeshAgent that is not active", object().name());
    status_ = NavPathStatus::Invalid;
    return false;
  }
  return nav_->plan(*this);
}

bool NavMeshAgent::hasPath() const { return pathStatus() != NavPathStatus::Invalid; }
NavPathStatus NavMeshAgent::pathStatus() const { return nav_ ? nav_->pathStatus(*this) : NavPathStatus::Invalid; }

float NavMeshAgent::remainingDistance() const {
  if (!hasDestination_) return 0;
  return nav_ ? nav_->remainingDistance(*this) : std::numeric_limits<float>::infinity();
}

// In these two cases remainingDistance() is a constant and costs nothing to compare. For a limit
// of 0.5 the answer is true without a destination (0) and false for an inactive agent that has one
// (infinity).
bool NavMeshAgent::remainingDistanceBelow(float limit) const {
  if (!hasDestination_ || !nav_) return remainingDistance() < limit;
  return nav_->remainingDistanceBelow(*this, limit);
}

Vec3 NavMeshAgent::desiredVelocity() const { return nav_ ? nav_->desiredVelocity(*this) : Vec3{}; }
Vec3 NavMeshAgent::velocity() const { return nav_ ? nav_->velocity(*this) : Vec3{}; }

// The flag is separate from the vector because a zero velocity is a valid override.
void NavMeshAgent::setVelocity(Vec3 v) {
  velocityOverride_ = true;
  overrideVelocity_ = v;
}

Vec3 NavMeshAgent::nextPosition() const { return nav_ ? nav_->nextPosition(*this) : object().position(); }
void NavMeshAgent::setNextPosition(Vec3 p) {
  if (nav_) nav_->setNextPosition(*this, p);
}
Vec3 NavMeshAgent::steeringTarget() const { return nav_ ? nav_->steeringTarget(*this) : object().position(); }
bool NavMeshAgent::isOnNavMesh() const { return nav_ && nav_->isOnNavMesh(*this); }

// An inactive agent only stores the flag, which isStopped() then reports.
void NavMeshAgent::setStopped(bool stopped) {
  if (nav_) nav_->setStopped(*this, stopped);
  else stopped_ = stopped;
}

bool NavMeshAgent::warp(Vec3 p) {
  if (!nav_) return false;
  return nav_->warp(*this, p);
}

void NavMeshAgent::resetPath() {
  if (nav_) {
    nav_->resetPath(*this);
  } else {
    // Clearing the flag brings remainingDistance() back from infinity to 0; destination() still
    // returns the old point.
    hasDestination_ = false;
    status_ = NavPathStatus::Invalid;
  }
}

bool NavMeshAgent::pathCorners(NavPath& out) const {
  if (!nav_) {
    // Emptied so that a reused NavPath does not keep the corners of an earlier query.
    out.clear();
    return false;
  }
  return nav_->pathCorners(*this, out);
}

// ---------------------------------------------------------------- NavMeshObstacle

void NavMeshObstacle::appendTo(NavGeometry& geometry) const {
  // NotWalkableArea makes the shape solid, so the build cuts it out. The carving flag is not
  // tested here; that is up to the caller. A shape other than Box is added as a cylinder with the
  // default 12 sides.
  if (shape == ObstacleShape::Box) geometry.addBox(center, size, NotWalkableArea, placedBy(object()));
  else geometry.addCylinder(center, radius, height, NotWalkableArea, placedBy(object()));
}

void NavMeshObstacle::onEnable() {
  nav_ = &Navigation::of(world());
  nav_->addObstacle(this);
}

void NavMeshObstacle::onDisable() {
  if (nav_) nav_->removeObstacle(this);
  nav_ = nullptr;
}

// ---------------------------------------------------------------- NavMeshSettings

void NavMeshSettings::onEnable() { Navigation::of(world()).setBuildSettings(settings); }

// ---------------------------------------------------------------- registry

void registerNavigationComponents(ComponentRegistry& registry) {
  registry.add<NavSurface>("NavSurface")
      .field("shape", &NavSurface::shape)
      .field("center", &NavSurface::center)
      .field("size", &NavSurface::size)
      .field("vertices", &NavSurface::vertices)
      .field("triangles", &NavSurface::triangles)
      .field("area", &NavSurface::area);
  registry.add<NavMeshAgent>("NavMeshAgent")
      .field("speed", &NavMeshAgent::speed)
      .field("acceleration", &NavMeshAgent::acceleration)
      .field("angularSpeed", &NavMeshAgent::angularSpeed)
      .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
      .field("radius", &NavMeshAgent::radius)
      .field("height", &NavMeshAgent::height)
      .field("baseOffset", &NavMeshAgent::baseOffset)
      .field("obstacleAvoidanceType", &NavMeshAgent::obstacleAvoidanceType)
      .field("areaMask", &NavMeshAgent::areaMask)
      .field("updatePosition", &NavMeshAgent::updatePosition)
      .field("updateRotation", &NavMeshAgent::updateRotation);
  registry.add<NavMeshObstacle>("NavMeshObstacle")
      .field("shape", &NavMeshObstacle::shape)
      .field("center", &NavMeshObstacle::center)
      .field("size", &NavMeshObstacle::size)
      .field("radius", &NavMeshObstacle::radius)
      .field("height", &NavMeshObstacle::height)
      .field("carving", &NavMeshObstacle::carving)
      .field("carvingMoveThreshold", &NavMeshObstacle::carvingMoveThreshold);
  using S = NavMeshSettings;
  // The values sit one level down, inside the component's settings member, so each needs its own
  // loader. Passing &NavBuildSettings::cellSize gives one that writes c.settings.cellSize; a value
  // that is not a number returns false and changes nothing. The member pointer is captured by
  // value because the loader outlives this call.
  auto setting = [](float NavBuildSettings::*member) {
    return [member](S& c, const Json& j, LoadContext&) {
      if (!j.is_number()) return false;
      c.settings.*member = j.get<float>();
      return true;
    };
  };
  // maxEdgeLength and maxSimplificationError, which NavMesh::build also reads, have no entry here,
  // so this component does not load them from scene data.
  registry.add<S>("NavMeshSettings")
      .custom("agentRadius", setting(&NavBuildSettings::agentRadius))
      .custom("agentHeight", setting(&NavBuildSettings::agentHeight))
      .custom("agentMaxClimb", setting(&NavBuildSettings::agentMaxClimb))
      .custom("agentMaxSlope", setting(&NavBuildSettings::agentMaxSlope))
      .custom("cellSize", setting(&NavBuildSettings::cellSize))
      .custom("cellHeight", setting(&NavBuildSettings::cellHeight))
      .custom("minRegionArea", setting(&NavBuildSettings::minRegionArea))
      .custom("mergeRegionArea", setting(&NavBuildSettings::mergeRegionArea));
}

}  // namespace qv::nav
