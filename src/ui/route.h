#pragma once
// The route guide: a line on the station floor along the walkable path from a
// moving object (the local player) to a destination, redrawn every frame while
// shown. Shown exactly while the component is enabled.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/routine.h"
#include "engine/math/types.h"
#include "engine/navigation/nav_types.h"

namespace qv {
class LineRenderer;
class World;
}  // namespace qv

class Route : public qv::Component {
 public:
  qv::Vec3 destination;
  qv::Ref<qv::SceneObject> source;

  static Route* singleton(qv::World& world);
  static void SetDestination(qv::World& world, qv::SceneObject& from, qv::Vec3 to);
  static void SetDestination(qv::World& world, qv::SceneObject& from, qv::Vec3 to, float duration);
  static void Hide(qv::World& world, float delay);

  // Within this distance of the destination the route has been walked.
  static constexpr float kArrivalDistance = 0.7f;
  // How far from the destination the walkable floor is sought.
  static constexpr float kFloorSearchDistance = 3.0f;

  void awake() override;
  void start() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;
  void onDestroy() override;

 private:
  qv::Routine HideAfter(float delay);

  qv::Ref<qv::LineRenderer> line;
  qv::nav::NavPath path;
};
