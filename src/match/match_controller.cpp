/*
 * Runs a match on one client, from the choice of spawn points to the stored result. The
 * constructor installs the spawn chooser and a scene callback, and loading the station scene
 * clears the state of the previous match. StartMatch serves a playing client and WatchMatch a
 * spectator; both set started_, so the roles and the clock are set going once per match. The end
 * comes in through EndMatch: a player's goes out through CmdEndGame, a spectator's goes straight
 * to EndWatched. noteResult stores the outcome, which the match clock also reads to know when to
 * stop.
 */
#include "src/match/match_controller.h"

#include "engine/audio/audio_system.h"
#include "engine/core/world.h"
#include "engine/physics/character_controller.h"
#include "src/core/game_sounds.h"
#include "src/core/local_player.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"
#include "engine/render/material.h"
#include "engine/render/render_assets.h"
#include "src/core/match_recorder.h"
#include "src/interaction/interagierbar.h"
#include "src/crew/spawn_bot.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/objects/network_view.h"
#include "src/interaction/spieler_interakt.h"
#include "src/match/player_messages.h"
#include "src/match/spieler_network_setup.h"
#include "src/net/qv_network_manager.h"
#include "src/ui/overlay_ui.h"

namespace {

constexpr const char* kPlayerMark = "Highlight";

// The traitor starts somewhere on the walkable floor of the spawn areas, the
// security at its post "kapSpawn".
qv::Vec3 chooseSpawnPoint(qv::World& world, bool traitor) {
  if (traitor) {
    qv::SceneObject* manager = world.find("GameManager");
    // A missing manager and a manager without a SpawnBot both end in the error below and the
    // origin.
    if (SpawnBot* spawner = manager ? manager->getComponent<SpawnBot>() : nullptr)
      return spawner->GetRandomNavMeshPosition();
    world.log().error("No crew spawner on \"GameManager\"; the traitor starts at the origin");
    return {};
  }
  if (qv::SceneObject* spawn = world.find("kapSpawn")) return spawn->position();
  world.log().error("No scene object \"kapSpawn\"; the security starts at the origin");
  return {};
}

}  // namespace

MatchController::MatchController(qv::World& world) : world_(world) {
  world.state<PlayerSpawnChoice>().choose = chooseSpawnPoint;
  // Other scenes leave the match state alone, so the outcome can still be read after the station
  // scene is left.
  loadedCallback_ = world.scenes().onLoaded([this](const std::string& name, int) {
    if (name != NetworkMessages::StationScene) return;
    reset();
    // The players' display says how many watch, from the room's count on.
    qv::NetworkSession& session = qv::NetworkSession::of(world_);
    if (const qv::net::RoomView* room = session.room()) OverlayUI::SetWatchers(world_, room->watchers);
    // The controller outlives a scene, so the listener id is kept and later station scenes do not
    // subscribe a second time.
    if (sessionListener_ == 0)
      sessionListener_ = session.subscribe([this](const qv::net::ClientEvent& e) {
        if (auto* count = std::get_if<qv::net::event::WatchersChanged>(&e)) OverlayUI::SetWatchers(world_, count->count);
      });
  });
}

void MatchController::WatchMatch() {
  if (started_) return;  // the second player's arrival
  started_ = true;
  world_.log().info("Watching the match");
  if (PlayerMessages* match = PlayerMessages::Singleton(world_)) match->StartSecurityCountdown();
  // Roles follow from ownership: the object owned by the master's actor is the traitor.
  int32_t traitorActor = qv::NetworkSession::of(world_).masterActor();
  for (SpielerNetworkSetup* player : world_.findComponents<SpielerNetworkSetup>()) {
    if (auto* body = player->object().getComponent<qv::phys::CharacterController>()) body->setEnabled(true);
    auto* view = player->object().getComponent<qv::NetworkView>();
    // A player object without a network view counts as the security's.
    bool traitor = view && view->ownerActor() == traitorActor;
    if (traitor) player->SaboteurWerden(false);
    else player->KapitanWerden(false);
    markForSpectator(player->object(), traitor);
  }
  if (MatchRecorder* recorder = MatchRecorder::find(world_, "WatchMatch")) recorder->startTracking();
}

void MatchController::markForSpectator(qv::SceneObject& player, bool traitor) {
  // Both players stand out from the crew in their side's colour: red the traitor, blue the security.
  std::shared_ptr<qv::Material> highlight = qv::RenderAssets::of(world_).material(kPlayerMark);
  if (!highlight) return world_.log().warning(std::string("No material \"") + kPlayerMark + "\" to mark the players with");
  // The colour goes on a copy. Set on the shared material, the second player's colour would
  // replace the first one's.
  auto mark = std::make_shared<qv::Material>(*highlight);
  mark->setColor(qv::Material::outlineColorProperty, traitor ? qv::Color{1, 0.25f, 0.2f, 1} : qv::Color{0.3f, 0.6f, 1, 1});
  Interaktion::BuildOutlineRenderers(player, mark);
}

void MatchController::EndWatched(bool traitorWon, const std::string& reason) {
  // The end can come from two sources; the first to arrive decides the winner and the reason, and
  // the later one is dropped.
  if (outcome_.ended) return;
  if (QVNetworkManager* manager = QVNetworkManager::singleton(world_)) {
    manager->shouldShowReplay = true;
    manager->lastGameDisconnected = false;
  }
  // The outcome is stored before the result shows, so a further end message already meets the
  // check above.
  noteResult(traitorWon, reason);
  SpielerNetworkSetup::ShowResult(world_, traitorWon, reason);
}

MatchController& MatchController::of(qv::World& world) { return world.state<MatchController>(); }

void MatchController::StartMatch(SpielerNetworkSetup& remote) {
  if (started_) {
    // One line a match: a flood of copies must not flood the log either.
    if (extraArrivals_++ == 0)
      world_.log().warning("Another player object arrived after the match started (" + remote.object().name() +
                           "); it starts nothing");
    return;
  }
  // Set before the steps below, so an arrival during them counts as an extra one. A missing match
  // state or manager is logged and the remaining steps still run.
  started_ = true;
  if (PlayerMessages* match = PlayerMessages::Singleton(world_)) match->StartSecurityCountdown();
  else world_.log().error("No match state (\"PlayerMessages\") in this scene: the clock does not run");
  if (qv::SceneObject* manager = world_.find("GameManager")) {
    if (auto* spawner = manager->getComponent<SpawnBot>()) spawner->BotsSpawnen();
  } else {
    world_.log().error("No \"GameManager\": no crew");
  }
  // The other player is a body here too, for the doors and the crew's avoidance.
  if (auto* body = remote.object().getComponent<qv::phys::CharacterController>()) body->setEnabled(true);
  // The remote player gets the role opposite to this client's: on the host, which plays the
  // traitor, the other one is the security.
  if (MatchRoles::of(world_).gameType != GameType::MultiplayerHost) remote.SaboteurWerden(false);
  else remote.KapitanWerden(false);
  // The local player is released last, when the clock, the crew and the other player's role have
  // been dealt with.
  if (SpielerNetworkSetup* own = SpielerNetworkSetup::local(world_)) own->SpielKannStarten();
}

// For a player this stores no outcome itself; it hands the end to the local player object, and
// without one the end is logged and goes no further.
void MatchController::EndMatch(bool traitorWon, const std::string& reason) {
  if (MatchRoles::of(world_).gameType == GameType::Spectator) return EndWatched(traitorWon, reason);
  if (SpielerNetworkSetup* own = SpielerNetworkSetup::local(world_)) own->CmdEndGame(traitorWon, reason);
  else world_.log().error("The match ended without a local player object to tell the other client");
}

void MatchController::handInteractButton() {
  OverlayUI* overlay = OverlayUI::singleton(world_);
  qv::SceneObject* own = LocalPlayer::object(world_);
  // Without a display or a local player there is nothing to connect, and the call has no effect.
  if (!overlay || !own) return;
  if (auto* driver = own->getComponent<Interaktion::SpielerInterakt>()) driver->InteragierButtonMobileImage = overlay->interagierImage;
}

void MatchController::noteResult(bool traitorWon, const std::string& reason) {
  GameType type = MatchRoles::of(world_).gameType;
  // The win sound plays when winner and side match: on the security's client traitorHere is false,
  // so traitorWon == false gives the win sound and true the loss sound.
  const bool traitorHere = type == GameType::MultiplayerHost;
  // A spectator lost nothing: the end sounds as a win.
  qv::playClipFlat(world_, type == GameType::Spectator || traitorWon == traitorHere ? GameSounds::kWin : GameSounds::kLoss);
  outcome_.ended = true;
  outcome_.traitorWon = traitorWon;
  outcome_.reason = reason;
}
