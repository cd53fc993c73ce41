/*
 * Brings a player object into the match, gives it its role and carries the end of the match
 * between the clients. start() splits by ownership: the local object marks itself ready, and the
 * remote one waits for that mark before it calls the match controller. An end goes out through
 * CmdEndGame and comes in at RpcEndGame, where a claim from another client is compared with
 * PlayerMessages before EndGame acts on it. EndGame works on the local player's component,
 * whichever object carried the message, and spielVorbei there marks the match as over on this
 * client.
 */
#include "src/match/spieler_network_setup.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/navigation/components.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/objects/network_view.h"
#include "engine/physics/character_controller.h"
#include "engine/render/render_assets.h"
#include "engine/render/renderers.h"
#include "src/core/local_player.h"
#include "src/core/match_recorder.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"
#include "src/crew/bot_aussehen.h"
#include "src/interaction/interakt_besatzung.h"
#include "src/interaction/interakt_sammel.h"
#include "src/interaction/spieler_interakt.h"
#include "src/localization/stringtable.h"
#include "src/match/camera_focus_saboteur.h"
#include "src/match/match_controller.h"
#include "src/match/player_messages.h"
#include "src/net/qv_network_manager.h"
#include "src/player/fp_controller.h"
#include "src/ui/overlay_ui.h"

using Interaktion::Interakt_Besatzung;
using Interaktion::Interakt_Sammel;
using Interaktion::SpielerInterakt;

namespace {
// How long the result stays on screen before AllesStoppen leaves the room.
constexpr double kStaySeconds = 10;
constexpr const char* kCrewHighlight = "Highlight";
}

qv::SceneObject* SpielerNetworkSetup::meinPlayer(qv::World& world) { return LocalPlayer::object(world); }

SpielerNetworkSetup* SpielerNetworkSetup::local(qv::World& world) {
  qv::SceneObject* own = meinPlayer(world);
  return own ? own->getComponent<SpielerNetworkSetup>() : nullptr;
}

// An object without a network view counts as the local one, so a scene without a network takes the
// local paths in awake, start and RpcEndGame.
bool SpielerNetworkSetup::isMine() const {
  qv::NetworkView* view = view_.get();
  return !view || view->isMine();
}

void SpielerNetworkSetup::awake() {
  // Comes first because isMine() reads view_: while that is null, a remote object would pass for
  // the local player and be entered as meinPlayer below.
  bindView();
  // A spectator arriving late is told at once of what the traitor did: its
  // object is known for the traitor's from its owner, the master client.
  if (MatchRoles::of(world()).gameType == GameType::Spectator)
    if (qv::NetworkView* view = view_.get(); view && view->ownerActor() == qv::NetworkSession::of(world()).masterActor())
      if (auto* driver = object().getComponent<SpielerInterakt>()) driver->istSaboteur = true;
  if (isTutorial(world()) || isMine()) {
    LocalPlayer::of(world()).meinPlayer = &object();
    object().setName("MeinPlayer");
  }
}

void SpielerNetworkSetup::bindView() {
  auto* view = object().getComponent<qv::NetworkView>();
  // Without a view no handler is registered and view_ stays null; CmdEndGame then calls RpcEndGame
  // directly.
  if (!view) return;
  view_ = view;
  NetworkMessages::RpcEndGame.handle(*view, this, [this](bool traitorWon, const std::string& reason, int32_t) {
    RpcEndGame(traitorWon, reason);
  });
  NetworkMessages::RpcSyncAvailableData.handle(
      *view, this, [this](const std::string& collector, float data, int32_t) { RpcSyncAvailableData(collector, data); });
}

void SpielerNetworkSetup::start() {
  // Looked up before LocalSetup, which hides the overlay on the host, and kept because
  // SpielKannStarten shows it again.
  CanvasOverlay = world().findIncludingInactive("Canvas Overlay");
  if (isMine() || isTutorial(world())) LocalSetup();
  else if (MatchRoles::of(world()).gameType == GameType::Spectator) startRoutine(WatchedArrival());
  else startRoutine(ArrivalRoutine());
}

qv::Routine SpielerNetworkSetup::WatchedArrival() {
  // A spectator has no local player whose readiness could be awaited, so the player components are
  // counted: with one the wait goes on, with two it ends.
  co_await qv::wait::until([this] { return world().findComponents<SpielerNetworkSetup>().size() >= 2; });
  MatchController::of(world()).WatchMatch();
}

void SpielerNetworkSetup::LocalSetup() {
  if (MatchRoles::of(world()).gameType == GameType::MultiplayerHost) {
    // The host waits for the second player without the overlay.
    if (qv::SceneObject* overlay = CanvasOverlay.get()) overlay->setActive(false);
    HideBody();
  }
  // Set for all game types that get here: ArrivalRoutine on the other player's object polls this
  // flag, and without it the match would not start on this client.
  localPlayerSetupFertig = true;
}

qv::Routine SpielerNetworkSetup::ArrivalRoutine() {
  co_await qv::wait::until([this] { return meinPlayer(world()) != nullptr; });
  // The local component is looked up anew at each check, so no pointer to it is held while the
  // routine sleeps.
  co_await qv::wait::until([this] {
    SpielerNetworkSetup* own = local(world());
    return own && own->localPlayerSetupFertig;
  });
  // Passes the remote object, the one that has just arrived, and not the local player.
  MatchController::of(world()).StartMatch(*this);
}

// Switches off drawing and nothing else: the object stays active, so its components go on working.
void SpielerNetworkSetup::HideBody() {
  for (auto* renderer : object().getComponentsInChildren<qv::Renderer>(true)) renderer->setEnabled(false);
}

// ---------------------------------------------------------------- roles

void SpielerNetworkSetup::SpielKannStarten() {
  // A missing count reads as 0, so the first match stores 1.
  qv::SettingsStore& settings = world().settings();
  settings.setInt("numberOfGamesPlayed", settings.getInt("numberOfGamesPlayed", 0) + 1);
  if (qv::SceneObject* overlay = CanvasOverlay.get()) overlay->setActive(true);
  if (qv::SceneObject* menuCamera = world().find("MainCamera")) {
    menuCamera->setActive(false);  // gone at once, so its listener never hears beside the player's
    world().destroy(menuCamera);
  }
  // Movement, body, hearing and sight are switched on together. An object without an FPController
  // gets none of them, even if it has a camera.
  if (auto* controller = object().getComponent<FPController>()) {
    controller->setEnabled(true);
    if (auto* body = object().getComponent<qv::phys::CharacterController>()) body->setEnabled(true);
    if (qv::Camera* camera = PlayerCamera()) {
      if (auto* listener = camera->object().getComponent<qv::AudioListener>()) listener->setEnabled(true);
      camera->setEnabled(true);
    }
  }
  GameType type = MatchRoles::of(world()).gameType;
  // The multiplayer client plays the security; any other game type makes the local player the
  // traitor.
  if (type == GameType::MultiplayerClient) KapitanWerden(true);
  else SaboteurWerden(true);
  // On the client the body is hidden here for the first time; on the host LocalSetup has already
  // hidden it while waiting.
  HideBody();
  auto* driver = object().getComponent<SpielerInterakt>();
  if (driver) driver->syncData = true;
  // Stands after the role is given, because it reads the istSaboteur that SaboteurWerden has just
  // set. The image is switched off as well as on, so the security does not keep it.
  if (OverlayUI* overlay = OverlayUI::singleton(world()))
    if (qv::ui::Image* shoulder = overlay->shoulderCheckImage.get())
      shoulder->setEnabled(type == GameType::MultiplayerHost && driver && driver->istSaboteur);
  if (MatchRecorder* recorder = MatchRecorder::find(world(), "SpielKannStarten")) recorder->startTracking();
}

// The flag own says whose view this is: it picks the log text, goes to the outfit and shows the
// portrait to the traitor alone. Without a manager or an outfit the look is left as it was, but
// the role is still given.
void SpielerNetworkSetup::SaboteurWerden(bool own) {
  world().log().info(std::string(own ? "I am" : "Enemy is") + " traitor");
  QVNetworkManager* manager = QVNetworkManager::singleton(world());
  const BotAussehen* outfit = manager ? manager->GetTraitorOutfit() : nullptr;
  if (outfit) {
    if (qv::Renderer* body = MainRenderer.get()) outfit->Anwenden(*body, own);
    if (MatchRecorder* recorder = MatchRecorder::find(world(), "SaboteurWerden"))
      recorder->setInitialTraitorColor(outfit->color);
    if (qv::ui::Image* portrait = OverlayUI::imgPortrait(world())) {
      portrait->sprite = outfit->PortraitIn(world());
      portrait->object().setActive(own);
    }
  } else {
    world().log().error("No traitor outfit for this room; the traitor keeps the template's look");
  }
  if (!isTutorial(world()) && !isMine()) {
    // To the security the traitor is one more crew member to look at and accuse.
    // Its highlight is the crew's, so the traitor's outline looks like theirs.
    auto accusable = std::make_unique<Interakt_Besatzung>();
    // Filled before attach: the move empties accusable, and its fields can no longer be reached
    // through it.
    accusable->istSaboteur = true;
    accusable->ButtonInteractMobile = ButtonInteractMobile;
    accusable->outlineMaterial = qv::RenderAssets::of(world()).material(kCrewHighlight);
    object().attach(std::move(accusable));
  }
  if (auto* driver = object().getComponent<SpielerInterakt>()) driver->istSaboteur = true;
  BecomeObstacle();
}

void SpielerNetworkSetup::KapitanWerden(bool own) {
  world().log().info(std::string(own ? "I am" : "Enemy is") + " security");
  // Done before the early return below, so that a security without an appearance still blocks the
  // crew's way.
  BecomeObstacle();
  if (!aussehenKap) return;
  if (qv::Renderer* body = MainRenderer.get()) aussehenKap->Anwenden(*body, own);
  if (auto* driver = object().getComponent<SpielerInterakt>()) driver->istSaboteur = false;
}

// The game type tells this client's role, while the answer is the other player's look: the host
// gets the security's, the client the traitor's. A spectator sees both players, so there the
// object's own istSaboteur decides, and an object without a SpielerInterakt gets the traitor's
// outfit. The result is null when the appearance is unset or there is no manager, so callers must
// allow for it.
const BotAussehen* SpielerNetworkSetup::wornAppearance() const {
  GameType type = MatchRoles::of(world()).gameType;
  if (type == GameType::MultiplayerHost) return aussehenKap;
  if (type == GameType::Spectator)
    if (auto* driver = object().getComponent<SpielerInterakt>(); driver && !driver->istSaboteur) return aussehenKap;
  QVNetworkManager* manager = QVNetworkManager::singleton(world());
  return manager ? manager->GetTraitorOutfit() : nullptr;
}

qv::Renderer* SpielerNetworkSetup::bodyRenderer() const { return MainRenderer.get(); }

void SpielerNetworkSetup::BecomeObstacle() {
  // Both players are bodies: the crew's navigation walks round either of them.
  if (auto* obstacle = object().getComponent<qv::nav::NavMeshObstacle>()) obstacle->setEnabled(true);
}

// ---------------------------------------------------------------- end of the match

void SpielerNetworkSetup::CmdEndGame(bool traitorWon, const std::string& reason) {
  // With a view the message comes back in through the handler set in bindView; without one the
  // handler is called straight away, so a match without a network ends too.
  if (qv::NetworkView* view = view_.get()) NetworkMessages::RpcEndGame.send(*view, traitorWon, reason);
  else RpcEndGame(traitorWon, reason);
}

// The texts are fetched on each call, which lets ShowResult call this again after a language
// change. An unknown reason leaves the second line empty under the headline.
std::string SpielerNetworkSetup::ResultText(qv::World& world, bool traitorWon, const std::string& reason) {
  const auto& status = Stringtable::StationStatus(world);
  const auto& interaction = Stringtable::Interaction(world);
  std::string line;
  if (reason == EndReason::InteractCrewCorrect) line = interaction.InteractCrewCorrect();
  else if (reason == EndReason::InteractCrewWrongMax) line = interaction.InteractCrewWrongMax();
  else if (reason == EndReason::TimeIsUp) line = status.TimeIsUp();
  else if (reason == EndReason::SaboteurWonUpload) line = status.SaboteurWonUpload();
  return (traitorWon ? status.SaboteurWon() : status.SecurityWon()) + "\n" + line;
}

void SpielerNetworkSetup::RpcEndGame(bool traitorWon, const std::string& reason) {
  // This client's own end is its match state's word; the other client's is
  // taken only where this client's state agrees, and may wait a moment for it.
  // Once this client's match is over there is nothing left to judge.
  if (!isMine() && !overHere()) {
    // Agrees leaves the switch and goes on to EndGame; the other two answers return without ending
    // the match here.
    switch (claimStands(traitorWon, reason)) {
      case EndClaim::Agrees: break;
      case EndClaim::NotYet:
        if (!claimHeld_) {
          // Set before the routine starts. A second early claim on this object finds it set and is
          // refused, so two waits never overlap.
          claimHeld_ = true;
          startRoutine(AwaitAgreement(traitorWon, reason));
          return;
        }
        [[fallthrough]];  // one claim waits at a time
      case EndClaim::Refused: RefuseEnd(traitorWon, reason); return;
    }
  }
  // Reached by this client's own end, by an agreed claim and by a message that comes after the
  // match is over here. EndGame counts and logs the last kind but shows no second result.
  EndGame(traitorWon, reason);
}

// Asks the local player's component and not this one, since EndGame sets spielVorbei there.
// Without a local player, as for a spectator, the answer is false and claims go on being judged.
bool SpielerNetworkSetup::overHere() const {
  SpielerNetworkSetup* own = local(world());
  return own && own->spielVorbei;
}

SpielerNetworkSetup::EndClaim SpielerNetworkSetup::claimStands(bool traitorWon, const std::string& reason) const {
  PlayerMessages* match = PlayerMessages::Singleton(world());
  // With no match state in the scene there is nothing to compare the claim with, so it is refused.
  return match ? match->CheckEndClaim(traitorWon, reason) : EndClaim::Refused;
}

// The reason is taken by value because the routine outlives the message handler; the lambda's
// reference points to this copy. A claim held at 100.0 s has until 103.0 s: if the state agrees at
// 100.4 s the wait ends then, and if it still says NotYet at 103.0 s the claim is refused.
qv::Routine SpielerNetworkSetup::AwaitAgreement(bool traitorWon, std::string reason) {
  double until = world().time().timeAsDouble + kClaimWaitSeconds;
  co_await qv::wait::until([this, traitorWon, &reason, until] {
    return claimStands(traitorWon, reason) != EndClaim::NotYet || world().time().timeAsDouble >= until;
  });
  // Cleared before the decision, so a later claim on this object can be held again. The claim is
  // then judged afresh, because the wait also ends by time. A match that ended here in the
  // meantime goes to EndGame, which avoids reporting a refusal for an end that is already settled.
  claimHeld_ = false;
  if (overHere() || claimStands(traitorWon, reason) == EndClaim::Agrees) EndGame(traitorWon, reason);
  else RefuseEnd(traitorWon, reason);
}

void SpielerNetworkSetup::RefuseEnd(bool traitorWon, const std::string& reason) {
  // Only a key of the table is written back: the text came from outside.
  std::string claim = std::string(traitorWon ? "the traitor's" : "the security's") + " win " +
                      (EndReason::known(reason) ? "(" + reason + ")" : "for a reason that ends no match");
  std::string line = "RpcEndGame: refused " + claim + " from \"" + object().name() +
                     "\": this client's match says otherwise; the match goes on";
  // A held claim is refused after its message was handled: the line goes by the carrier's owner.
  qv::NetworkView* view = view_.get();
  if (qv::NetworkSession* session = world().findState<qv::NetworkSession>(); session && view)
    session->logAboutActor(view->ownerActor(), qv::LogLevel::Error, "RpcEndGame: refused", line);
  else
    world().log().error(line);
}

// The steps before the first return also run for repeated messages: interaction stops, the replay
// is marked and the message is counted.
void SpielerNetworkSetup::EndGame(bool traitorWon, const std::string& reason) {
  SpielerNetworkSetup* own = local(world());
  if (own)
    if (auto* driver = own->object().getComponent<SpielerInterakt>()) driver->canInteract = false;
  QVNetworkManager* manager = QVNetworkManager::singleton(world());
  if (manager) manager->shouldShowReplay = true;
  qv::logAboutSender(world(), qv::LogLevel::Info, "RpcEndGame", "Ending game");
  MatchController::of(world()).countEndMessage();
  // Must come before the general check for a missing local player, which would drop a spectator's
  // end as a message that came too early.
  if (!own && MatchRoles::of(world()).gameType == GameType::Spectator) {
    MatchController::of(world()).EndWatched(traitorWon, reason);
    return;
  }
  if (!own) {
    qv::logAboutSender(world(), qv::LogLevel::Warning, "RpcEndGame: no local player",
                       "An end message arrived before the local player exists");
    return;
  }
  // The local end and the other client's message may both arrive. The first one passes; a second
  // would show the result again and start another countdown to leaving the room.
  if (own->spielVorbei) {
    qv::logAboutSender(world(), qv::LogLevel::Warning, "RpcEndGame: over", "Game already over");
    return;
  }
  own->spielVorbei = true;
  if (auto* controller = own->object().getComponent<FPController>()) controller->EndPointerCapture();
  if (manager) manager->lastGameDisconnected = false;
  // Made just for the security who has lost: the multiplayer client plays that side.
  if (traitorWon && MatchRoles::of(world()).gameType == GameType::MultiplayerClient) {
    qv::SceneObject* camera = world().createObject("saboteurCamera");
    camera->addComponent<qv::Camera>();
    camera->addComponent<CameraFocusSaboteur>();
  }
  MatchController::of(world()).noteResult(traitorWon, reason);
  ShowResult(world(), traitorWon, reason);
  // Run by the local player's component, since the object that carried the message may be the
  // other player's.
  own->startRoutine(own->AllesStoppen());
}

void SpielerNetworkSetup::ShowResult(qv::World& world, bool traitorWon, const std::string& reason) {
  qv::SceneObject* text = world.findIncludingInactive("TextGewonnen");
  if (!text) {
    world.log().warning("No \"TextGewonnen\" to show the result on");
    return;
  }
  if (auto* widget = text->getComponent<qv::ui::Text>()) {
    widget->text = ResultText(world, traitorWon, reason);
    // The listener may outlive the text, so it holds a Ref and checks it: once the widget is gone,
    // a language change does nothing.
    qv::Ref<qv::ui::Text> shown = widget;
    Stringtable::OnLanguageChanged(*widget, [shown, traitorWon, reason] {
      if (qv::ui::Text* w = shown.get()) w->text = ResultText(w->world(), traitorWon, reason);
    });
  }
  // Shown last, so the text does not appear with its old content.
  text->setActive(true);
}

qv::Routine SpielerNetworkSetup::AllesStoppen() {
  co_await qv::wait::seconds(kStaySeconds);
  // The manager is looked up after the wait, not before it, as it may have gone in those ten
  // seconds.
  if (QVNetworkManager* manager = QVNetworkManager::singleton(world())) manager->LeaveRoom();
}

void SpielerNetworkSetup::RpcSyncAvailableData(const std::string& collector, float availableData) {
  // Only the traitor downloads, so only the traitor's object tells of a terminal.
  auto* driver = object().getComponent<SpielerInterakt>();
  // The role comes from SaboteurWerden, or from awake on a spectator's client, and not from the
  // message. An object without a SpielerInterakt is refused as well.
  if (!driver || !driver->istSaboteur) {
    qv::logAboutSender(world(), qv::LogLevel::Error, "RpcSyncAvailableData: not the traitor",
                       "RpcSyncAvailableData: refused from \"" + object().name() + "\", who is not the traitor");
    return;
  }
  Interakt_Sammel::SyncAvailableData(world(), collector, availableData);
}
