#pragma once
// The replay recorder as the match sees it: the start of a recording and what
// happens in a match as it happens (accusations, the traitor's changes of
// colour, the upload warning steps). The recorder on the scene object
// "ReplayManager" implements it.
#include "src/core/bot_colors.h"

namespace qv {
class SceneObject;
class World;
}  // namespace qv

class MatchRecorder {
 public:
  virtual ~MatchRecorder() = default;
  // The traitor's colour at the start; set before the recording starts.
  virtual void setInitialTraitorColor(BotColors color) = 0;
  virtual void startTracking() = 0;
  virtual void AddAccusation(qv::SceneObject* accused, bool success) = 0;
  virtual void AddColorChange(BotColors newColor) = 0;
  virtual void AddUploadWarning() = 0;

  // The recorder of the scene object named "ReplayManager", or null (with a
  // warning line naming the caller) when there is none.
  static MatchRecorder* find(qv::World& world, const char* caller);
};
