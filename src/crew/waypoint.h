#pragma once
// The spots the crew walk between, authored as a three-level hierarchy: a
// root, its children the groups, and their children the waypoints. The
// hierarchy itself is the data and is read at each draw.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/types.h"

namespace qv {
class SceneObject;
class World;
}  // namespace qv

enum class WaypointType { Download = 0, Upload = 1, Nothing = 2 };

class Waypoint : public qv::Component {
 public:
  float warteZeit = 0;  // base wait in seconds; 0 means no wait
  WaypointType waypointType = WaypointType::Nothing;
  qv::Ref<qv::SceneObject> waypointObject;

  // The class-wide root of the hierarchy, per world; none once its scene is gone.
  static qv::SceneObject* waypointsRoot(qv::World& world);
  static void setWaypointsRoot(qv::World& world, qv::SceneObject* root);

  // Uniform over groups, then uniform within the group. Broken groups and
  // children without a Waypoint are skipped; null (with an error line) only
  // when no waypoint can be drawn at all.
  static Waypoint* GetRandom(qv::World& world);
  // warteZeit × a draw from [0.5, 1], in 32-bit float.
  float GetRandomWaitTime();

  // The direction the waypoint object faces in the world.
  qv::Vec3 LookDirection() const;
  void LookDirection(qv::Vec3 direction);

  void start() override;

 private:
  // Logs every way the hierarchy under root breaks its requirements.
  static void reportBrokenHierarchy(qv::World& world, qv::SceneObject* root);
};

// Marks an area in the level editor; no behaviour in the running game.
class WaypointArea : public qv::Component {
 public:
  float radius = 20;
};
