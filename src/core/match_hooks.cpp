/*
 * Keeps the match's shared objects per world, so that code can reach them through the world alone.
 * LocalPlayer, ConnectionNotice and the running match each have one state slot; the replay
 * recorder has none and is searched for by scene object name on each call.
 */
#include "engine/core/component.h"
#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "src/core/connection_notice.h"
#include "src/core/local_player.h"
#include "src/core/match_progress.h"
#include "src/core/match_recorder.h"

LocalPlayer& LocalPlayer::of(qv::World& world) { return world.state<LocalPlayer>(); }
ConnectionNotice& ConnectionNotice::of(qv::World& world) { return world.state<ConnectionNotice>(); }

namespace {
struct CurrentMatch {
  qv::Ref<qv::Component> instance;
};
}  // namespace

// Null when nothing is registered, or when the registered component does not implement
// MatchProgress.
MatchProgress* MatchProgress::current(qv::World& world) {
  auto* slot = world.findState<CurrentMatch>();
  return slot ? dynamic_cast<MatchProgress*>(slot->instance.get()) : nullptr;
}

// Overwrites the slot whoever holds it; null clears it.
void MatchProgress::setCurrent(qv::World& world, qv::Component* instance) {
  world.state<CurrentMatch>().instance = instance;
}

// Passes over a recorder already marked for destruction.
MatchRecorder* MatchRecorder::find(qv::World& world, const char* caller) {
  if (qv::SceneObject* o = world.find("ReplayManager"))
    for (auto& c : o->components())
      if (auto* r = dynamic_cast<MatchRecorder*>(c.get()); r && !c->destroyPending()) return r;
  // Callers are handlers of the other player's messages as well.
  qv::logAboutSender(world, qv::LogLevel::Warning, caller,
                     std::string(caller) + ": no replay recorder on \"ReplayManager\"");
  return nullptr;
}
