#pragma once
// The replay recorder: while a match runs it samples, once a second, where
// every crew member and both players are and how much data the traitor has
// uploaded and carries, and it notes accusations, the traitor's changes of
// colour and the upload warnings as they happen. Each client records on its
// own; the recording survives the scene change to the replay and is replaced
// by the next match.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/math/types.h"
#include "src/core/bot_colors.h"
#include "src/core/match_recorder.h"

namespace qv {
class SceneObject;
class World;
}  // namespace qv

struct Accusation {
  float time = 0;  // a sample key
  int32_t movableIndex = 0;
  bool success = false;  // the accused was the traitor
};

struct ReplayColorChange {
  float time = 0;  // a sample key
  BotColors newColor = BotColors::Blue;
};

struct ReplayProgress {
  float uploadedData = 0;
  float carryData = 0;
};

class ReplayManager : public qv::Component, public MatchRecorder {
 public:
  enum class MovableTypes { botGreen = 0, botBlue = 1, botYellow = 2, saboteur = 3, security = 4 };

  BotColors initialTraitorColor = BotColors::Blue;
  // The key of the next sample and the stamp of events; after the match the
  // key of the last sample, so the length of the recording in seconds.
  int32_t lastUpdateTime = 0;
  int32_t updateInterval = 1;  // seconds; the playback needs consecutive keys
  float yPositionMultiplier = 2;
  std::vector<MovableTypes> movableInfos;                      // by tracking index
  std::map<int32_t, std::vector<qv::Vec3>> positionUpdates;   // key -> by tracking index
  std::map<int32_t, ReplayProgress> progressUpdates;
  std::vector<int32_t> uploadWarnings;
  std::vector<Accusation> accusations;
  std::vector<ReplayColorChange> colorChanges;

  // The one recorder of the world, or null.
  static ReplayManager* rm(qv::World& world);
  // The name of a kind as the recording's readers write it ("botGreen").
  static const char* MovableTypeName(MovableTypes type);

  void setInitialTraitorColor(BotColors color) override { initialTraitorColor = color; }
  // Starts a new recording, replacing the last one.
  void startTracking() override;

  void AddAccusation(qv::SceneObject* accused, bool success) override;
  // Keeps at most one change per sample key after the start colour.
  void AddColorChange(BotColors newColor) override;
  void AddUploadWarning() override;

  void awake() override;
  void onDestroy() override;

 private:
  qv::Routine Tracking();
  qv::Routine Sampling();
  // Whether a crew member to track exists yet; fills movablesToTrack.
  bool collectCrew();
  // The rules bring crew to wait for.
  bool crewExpected();
  // The end message was handled: the match is over.
  bool matchEnded();
  void classifyMovables();
  void takeSample(int32_t key);
  // Writes the recording of a match that has ended to its file.
  void keep();

  std::vector<qv::Ref<qv::SceneObject>> movablesToTrack;
  qv::Ref<qv::SceneObject> traitor;
};
