#pragma once
// The state of a running match and its end conditions: the seconds since the
// match clock started (the security's progress), the data the traitor has
// uploaded (the traitor's progress) and the wrong accusations. One per station
// scene, a networked scene object; the master client starts the clock for
// both players and is the only writer of the uploaded amount, which reaches the
// other client through this object's state stream. Each client evaluates the
// end conditions by itself.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"
#include "src/core/match_progress.h"

namespace qv {
class NetworkView;
}

class PlayerMessages final : public qv::Component, public MatchProgress {
 public:
  // ---- fields, in the game's order ----
  qv::Ref<qv::SceneObject> canvasWaiting;  // the waiting screen, may be absent
  float SecurityProgressValue = 0;         // seconds, capped at timeLimit
  double securityStartTimestamp = 0;       // ms since 1970-01-01 UTC
  float SaboteurProgressValue = 0;         // data units, capped at uploadGoal
  int nextMessageStepIdxValue = 0;
  int wrongAccusationsValue = 0;
  bool gameOver = false;
  bool traitorAccused = false;  // the security's accusation of the traitor, made or received here

  // The instance of the current scene, or null.
  static PlayerMessages* Singleton(qv::World& world);

  // Starts the match clock: the display on each client, the start moment from the master.
  void StartSecurityCountdown();
  void RpcStartSecurityCountdown(double startTimestamp);

  float SecurityProgress() const { return SecurityProgressValue; }
  // ---- MatchProgress ----
  float SaboteurProgress() const override { return SaboteurProgressValue; }
  void SetSaboteurProgress(float value) override;
  int nextMessageStep() const override;
  int nextMessageStepIdx() const override { return nextMessageStepIdxValue; }
  int wrongAccusations() const override { return wrongAccusationsValue; }
  void SetWrongAccusations(int value) override;
  void GameOver(bool traitorWon, const std::string& reason) override;
  void TraitorAccused() override { traitorAccused = true; }

  // How an end that the other client claims stands with this client's own
  // state. Agrees: the reason is one of the four, with its winner, and what it
  // says has happened here too (the clock within kClockTolerance of the
  // limit). NotYet: it may still come about here a moment later (this clock
  // lags, the uploaded amount follows the end message). Refused: never.
  enum class EndClaim { Agrees, NotYet, Refused };
  static constexpr double kClockTolerance = 1.0;  // seconds
  EndClaim CheckEndClaim(bool traitorWon, const std::string& reason) const;

  // Keeps an on-screen marker over a scene object with a collider, or at the
  // left or right screen edge while it is out of view; runs until stopped.
  qv::Routine UpdateMarker(qv::Ref<qv::ui::RectTransform> marker, qv::Ref<qv::SceneObject> target);

  void awake() override;
  void onDestroy() override;

 private:
  void SetSecurityProgress(float value);
  qv::Routine ProgressRoutine();
  bool endedBeforeTheLimit() const;
  void warnSecurityOfUpload();
  void bindView();

  qv::Ref<qv::NetworkView> view_;
  bool progressRunning_ = false;
};
