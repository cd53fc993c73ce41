#pragma once
// After the traitor's win, on the security's client: a camera that flies from
// high above the security to about 2 units from the dancing traitor and keeps
// facing it until the room is left.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class CameraFocusSaboteur final : public qv::Component {
 public:
  qv::Ref<qv::SceneObject> saboteur;
  qv::Ref<qv::SceneObject> kapitan;
  float speed = 8;    // units per second, and the rate of turning
  int weichHeit = 6;  // softness: divides the turning rate

  void start() override;
  void update() override;
};
