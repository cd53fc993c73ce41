#pragma once
// Random head turns of a crew member: the head stays forward for a while,
// turns to look back, holds, and turns forward again. Only the master client
// decides, and only while the rules allow head turns; the turns reach both
// clients through the crew member's SyncHeadRotation.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

class SyncHeadRotation;

class RandomShoulderCheck : public qv::Component {
 public:
  qv::Ref<SyncHeadRotation> headRotation;
  float minTurnWait = 15;   // seconds the head stays forward, at least
  float maxTurnWait = 50;
  float minTurnHold = 0.3f; // seconds the head stays turned, at least
  float maxTurnHold = 2;

  void awake() override;
  void start() override;

 private:
  qv::Routine turnHeadNowAndThen();
};
