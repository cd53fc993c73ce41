/*
 * Runs one endless routine that waits a random time and then flips the head through
 * SyncHeadRotation, whose headForward flag selects the range of the next wait. The rules and the
 * master role are checked once, at the start, and not again inside the loop.
 */
#include "src/crew/random_shoulder_check.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"
#include "src/crew/sync_head_rotation.h"

void RandomShoulderCheck::awake() { headRotation = object().getComponent<SyncHeadRotation>(); }

void RandomShoulderCheck::start() {
  if (!headRotation) headRotation = object().getComponent<SyncHeadRotation>();
  if (GameplaySettings::singleton(world())->allowHeadTurn && isMasterClient(world()))
    startRoutine(turnHeadNowAndThen());
}

qv::Routine RandomShoulderCheck::turnHeadNowAndThen() {
  qv::Random& random = world().random();
  for (;;) {
    SyncHeadRotation* head = headRotation.get();
    if (!head) co_return;
    // The first thing after the start is a wait, never a turn.
    float seconds = head->headForward ? random.range(minTurnWait, maxTurnWait) : random.range(minTurnHold, maxTurnHold);
    co_await qv::wait::seconds(seconds);
    // The head can be destroyed during the wait, so the reference is resolved again.
    head = headRotation.get();
    if (!head) co_return;
    head->CmdSetHeadDir(!head->headForward);
  }
}
