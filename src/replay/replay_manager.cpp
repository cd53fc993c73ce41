#include "src/replay/replay_manager.h"

#include <algorithm>

#include "engine/core/world.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_progress.h"
#include "src/core/match_roles.h"
#include "src/crew/bot_aussehen.h"
#include "src/interaction/interakt_besatzung.h"
#include "src/interaction/spieler_interakt.h"
#include "src/net/qv_network_manager.h"
#include "src/replay/replay_file.h"

using Interaktion::Interakt_Besatzung;
using Interaktion::SpielerInterakt;

namespace {

struct ReplayState {
  qv::Ref<ReplayManager> rm;
};

// Relies on Blue and Yellow being the lowest and highest enumerator; it stops a number cast to the
// enum from entering the recording.
bool isBotColor(BotColors color) {
  int value = int(color);
  return value >= int(BotColors::Blue) && value <= int(BotColors::Yellow);
}

ReplayManager::MovableTypes kindOfCrew(BotColors color) {
  switch (color) {
    case BotColors::Blue: return ReplayManager::MovableTypes::botBlue;
    case BotColors::Green: return ReplayManager::MovableTypes::botGreen;
    case BotColors::Yellow: return ReplayManager::MovableTypes::botYellow;
  }
  return ReplayManager::MovableTypes::botBlue;
}

}  // namespace

ReplayManager* ReplayManager::rm(qv::World& world) {
  ReplayState* state = world.findState<ReplayState>();
  return state ? state->rm.get() : nullptr;
}

const char* ReplayManager::MovableTypeName(MovableTypes type) {
  switch (type) {
    case MovableTypes::botGreen: return "botGreen";
    case MovableTypes::botBlue: return "botBlue";
    case MovableTypes::botYellow: return "botYellow";
    case MovableTypes::saboteur: return "saboteur";
    case MovableTypes::security: return "security";
  }
  return "unknown";
}

void ReplayManager::awake() {
  world().dontDestroyOnLoad(&object());
  ReplayState& state = world().state<ReplayState>();
  // A later station scene brings a second recorder: the first one stays.
  if (ReplayManager* existing = state.rm.get(); existing && existing != this) {
    world().destroy(&object());
    return;
  }
  state.rm = this;
}

// The check matters for a second recorder destroyed by awake: its end must not unregister the one
// that stayed.
void ReplayManager::onDestroy() {
  ReplayState& state = world().state<ReplayState>();
  if (state.rm.get() == this) state.rm.reset();
}

// The initial colour is copied into the first entry here, so setInitialTraitorColor has to be
// called before this to count. Positions and kinds are replaced later, in collectCrew and
// classifyMovables.
void ReplayManager::startTracking() {
  world().log().info("start tracking");
  // A recording still running (a tutorial's, or a match's last pass) ends here.
  stopAllRoutines();
  lastUpdateTime = 0;
  accusations = {};
  uploadWarnings = {};
  colorChanges = {ReplayColorChange{0, initialTraitorColor}};
  progressUpdates = {};
  startRoutine(Tracking());
}

bool ReplayManager::crewExpected() {
  auto rules = GameplaySettings::singleton(world());
  return std::max(0, rules->blueAmount) + std::max(0, rules->greenAmount) + std::max(0, rules->yellowAmount) > 0;
}

bool ReplayManager::matchEnded() {
  QVNetworkManager* network = QVNetworkManager::singleton(world());
  return network && network->shouldShowReplay;
}

// Starts from empty lists at every attempt, so the repeated calls from Tracking add no crew member
// twice.
bool ReplayManager::collectCrew() {
  movablesToTrack.clear();
  positionUpdates = {};
  for (Interakt_Besatzung* crew : world().findComponents<Interakt_Besatzung>())
    if (!crew->istSaboteur) movablesToTrack.emplace_back(&crew->object());
  return !movablesToTrack.empty();
}

qv::Routine ReplayManager::Tracking() {
  // On the security's client the crew arrive over the network after the
  // start. Rules without crew leave none to wait for, and a match that ends
  // before any arrive is recorded with its players all the same.
  while (!collectCrew() && crewExpected() && !matchEnded()) co_await qv::wait::seconds(1);
  for (SpielerInterakt* player : world().findComponents<SpielerInterakt>())
    movablesToTrack.emplace_back(&player->object());
  classifyMovables();
  startRoutine(Sampling());
}

// Expects movablesToTrack to be complete. An entry whose object has gone, or whose look is not
// known, keeps the preset botBlue, so movableInfos has the same length as the list.
void ReplayManager::classifyMovables() {
  traitor.reset();
  movableInfos.assign(movablesToTrack.size(), MovableTypes::botBlue);
  for (size_t i = 0; i < movablesToTrack.size(); ++i) {
    qv::SceneObject* movable = movablesToTrack[i].get();
    if (!movable) continue;
    if (auto* player = movable->getComponent<SpielerInterakt>()) {
      movableInfos[i] = player->istSaboteur ? MovableTypes::saboteur : MovableTypes::security;
      if (player->istSaboteur) traitor = movable;
    } else if (auto* crew = movable->getComponent<Interakt_Besatzung>(); crew && crew->aussehen) {
      movableInfos[i] = kindOfCrew(crew->aussehen->color);
    }
  }
}

qv::Routine ReplayManager::Sampling() {
  bool finalPass = false;
  for (;;) {
    // The station scene has gone, and with it every tracked object. A match
    // that ended before (the other player left at once, and this client with
    // it) is kept as it stands, without its last sample.
    if (std::none_of(movablesToTrack.begin(), movablesToTrack.end(), [](const auto& m) { return bool(m); })) {
      if (matchEnded()) keep();
      co_return;
    }
    if (!finalPass && matchEnded()) finalPass = true;
    takeSample(lastUpdateTime);
    if (!finalPass) lastUpdateTime += updateInterval;
    co_await qv::wait::seconds(updateInterval);
    if (finalPass) {
      // The end messages of both clients are in by now, and the recording is whole.
      keep();
      co_return;
    }
  }
}

void ReplayManager::keep() {
  // Beyond the program's end too; a tutorial's recording is only for its own screen.
  if (!isTutorial(world())) saveReplayFile(world(), *this);
}

void ReplayManager::takeSample(int32_t key) {
  std::vector<qv::Vec3> positions;
  positions.reserve(movablesToTrack.size());
  const std::vector<qv::Vec3>* previous = nullptr;
  // The row one interval earlier supplies the place of an object that has vanished; without such a
  // row it is put at the origin. Either way a position is pushed, so later indices do not shift.
  if (auto it = positionUpdates.find(key - updateInterval); it != positionUpdates.end()) previous = &it->second;
  for (size_t i = 0; i < movablesToTrack.size(); ++i) {
    qv::SceneObject* movable = movablesToTrack[i].get();
    if (!movable) {
      // A member gone in mid-match stays where it was last seen.
      positions.push_back(previous && i < previous->size() ? (*previous)[i] : qv::Vec3{});
      continue;
    }
    qv::Vec3 p = movable->position();
    // A player's body stands a metre above the floor it walks on.
    if (auto* player = movable->getComponent<SpielerInterakt>(); player && !player->isBot) p.y -= 1.0f;
    positions.push_back(p);
  }
  positionUpdates[key] = std::move(positions);

  ReplayProgress progress;
  if (MatchProgress* match = MatchProgress::current(world())) progress.uploadedData = match->SaboteurProgress();
  if (qv::SceneObject* t = traitor.get())
    if (auto* player = t->getComponent<SpielerInterakt>()) progress.carryData = player->currentData();
  progressUpdates[key] = progress;
}

void ReplayManager::AddAccusation(qv::SceneObject* accused, bool success) {
  if (matchEnded()) return;  // one that arrives after the end was no part of the match
  int32_t index = 0;  // also for an object that is not tracked
  for (size_t i = 0; i < movablesToTrack.size(); ++i)
    if (accused && movablesToTrack[i].get() == accused) {
      index = int32_t(i);
      break;
    }
  accusations.push_back({float(lastUpdateTime), index, success});
}

void ReplayManager::AddColorChange(BotColors newColor) {
  if (!isBotColor(newColor)) {
    world().log().error("ReplayManager: refused the colour " + std::to_string(int(newColor)));
    return;
  }
  const float time = float(lastUpdateTime);
  // The playback shows the colour worn at each sample key: a later change
  // stamped the same replaces the earlier one (the start colour stays first),
  // and a change to the colour worn is none. So a traitor changing clothes as
  // fast as its messages go keeps one entry a second, not one a message.
  if (colorChanges.size() > 1 && colorChanges.back().time == time) colorChanges.pop_back();
  if (!colorChanges.empty() && colorChanges.back().newColor == newColor) return;
  colorChanges.push_back({time, newColor});
}

void ReplayManager::AddUploadWarning() { uploadWarnings.push_back(lastUpdateTime); }
