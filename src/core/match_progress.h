#pragma once
// The running match's state as the devices, the crew and the recorder see it:
// the uploaded amount, the next upload warning step, the wrong accusations and
// the end of the match. The station's match state implements it and registers
// itself as the current one of its world.
#include <string>
#include <string_view>

#include "engine/core/ref.h"

namespace qv {
class Component;
class World;
}  // namespace qv

// The reasons a match ends for, keys of the string table's reason lines.
namespace EndReason {
inline constexpr const char* TimeIsUp = "StationStatus.TimeIsUp";
inline constexpr const char* SaboteurWonUpload = "StationStatus.SaboteurWonUpload";
inline constexpr const char* InteractCrewCorrect = "Interaction.InteractCrewCorrect";
inline constexpr const char* InteractCrewWrongMax = "Interaction.InteractCrewWrongMax";
inline bool known(std::string_view reason) {
  return reason == TimeIsUp || reason == SaboteurWonUpload || reason == InteractCrewCorrect ||
         reason == InteractCrewWrongMax;
}
}  // namespace EndReason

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
  // The security's accusation of the traitor was made here or has reached this
  // client: an end for that reason may be believed.
  virtual void TraitorAccused() = 0;

  // The instance of the current scene, or null when there is none.
  static MatchProgress* current(qv::World& world);
  // Called by the implementing component when it is created and destroyed.
  static void setCurrent(qv::World& world, qv::Component* instance);
};
