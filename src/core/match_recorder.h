#pragma once
// What happens in a match that the replay records as it happens: accusations,
// the traitor's changes of colour and the upload warning steps. The replay
// recorder on the scene object "ReplayManager" implements it.
#include "src/core/bot_colors.h"

namespace qv {
class SceneObject;
class World;
}  // namespace qv

class MatchRecorder {
 public:
  virtual ~MatchRecorder() = default;
  virtual void AddAccusation(qv::SceneObject* accused, bool success) = 0;
  virtual void AddColorChange(BotColors newColor) = 0;
  virtual void AddUploadWarning() = 0;

  // The recorder of the scene object named "ReplayManager", or null (with a
  // warning line naming the caller) when there is none.
  static MatchRecorder* find(qv::World& world, const char* caller);
};
