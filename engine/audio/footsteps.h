#pragma once
// Steps heard where a body walks: one clip at the feet for every stride of
// ground covered, placed in the world so a person hears someone walking behind
// a wall or round a corner, fading with distance. It follows the object's
// movement whoever moves it (a controller, a navigation agent, the movement
// sync of the other client), so every client hears every body.
#include <string>

#include "engine/core/component.h"
#include "engine/math/types.h"

namespace qv {

class Footsteps final : public Component {
 public:
  std::string clip = "footstep";
  float strideLength = 0.8f;  // metres of ground per step
  float volume = 0.6f;
  float minDistance = 2;      // full volume up to here
  float maxDistance = 30;     // no further fading beyond
  // A jump farther than this in one frame is a placement, not a walk.
  float teleportDistance = 3;

  void start() override;
  void lateUpdate() override;

  int stepsPlayed() const { return steps_; }

 private:
  Vec3 last_;
  float travelled_ = 0;
  int steps_ = 0;
};

}  // namespace qv
