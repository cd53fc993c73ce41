#pragma once
// The route guide: a line on the station floor along the walkable path from a
// moving object (the local player) to a destination, redrawn every frame while
// shown. Shown exactly while the component is enabled.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/types.h"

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
};
