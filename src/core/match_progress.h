#pragma once
// The running match's state as the devices, the crew and the recorder see it:
// the uploaded amount, the next upload warning step, the wrong accusations and
// the end of the match. The station's match state implements it and registers
// itself as the current one of its world.
#include <string>

#include "engine/core/ref.h"

namespace qv {
class Component;
class World;
}  // namespace qv

class MatchProgress {
 public:
  virtual ~MatchProgress() = default;

  virtual float SaboteurProgress() const = 0;
  // With every effect of a change: the end at the goal, the warning steps, the display.
  virtual void SetSaboteurProgress(float value) = 0;
  virtual int nextMessageStep() const = 0;
  virtual int nextMessageStepIdx() const = 0;
  virtual int wrongAccusations() const = 0;
  virtual void SetWrongAccusations(int value) = 0;
  virtual void GameOver(bool traitorWon, const std::string& reason) = 0;

  // The instance of the current scene, or null when there is none.
  static MatchProgress* current(qv::World& world);
  // Called by the implementing component when it is created and destroyed.
  static void setCurrent(qv::World& world, qv::Component* instance);
};
