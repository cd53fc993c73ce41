/*
 * Turns the local player's gaze and interact button into interactions, and applies what other
 * clients report about a player. Each frame update casts a ray, moves the focus, refreshes hint
 * and touch button, and then drives the target. Held devices run their step directly on this
 * client, while presses go out as a message naming the target and take effect in RpcInteragieren.
 * The handlers registered in awake act on the player object that carries the message, so role and
 * load are those of that player, not necessarily of the local one.
 */
#include "src/interaction/spieler_interakt.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/objects/network_view.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/log_text.h"
#include "src/core/gameplay_settings.h"
#include "src/core/local_player.h"
#include "src/core/match_progress.h"
#include "src/core/match_recorder.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"
#include "src/interaction/data_amount.h"
#include "src/interaction/interagierbar.h"
#include "src/ui/overlay_ui.h"

namespace Interaktion {

void SpielerInterakt::awake() {
  // Done before the network check, because a body without networking needs its camera and renderer
  // too.
  FindCameraAndBody();
  qv::NetworkView* carrier = view();
  if (!carrier) return;  // a body without networking, as in the tutorial
  NetworkMessages::RpcInteragieren.handle(*carrier, this, [this](const std::string& inter, float progress, int32_t) {
    RpcInteragieren(inter, progress);
  });
  NetworkMessages::RpcUpdateLastInteractable.handle(
      *carrier, this, [this](const std::string& name, int32_t) { RpcUpdateLastInteractable(name); });
  NetworkMessages::RpcUpdateDatenBestand.handle(*carrier, this,
                                                [this](float data, int32_t) { RpcUpdateDatenBestand(data); });
}

void SpielerInterakt::FindCameraAndBody() {
  // Where scene data names neither, the player's own camera and the renderer
  // of its body mesh below it serve.
  if (!myCamera)
    if (auto* camera = object().getComponentInChildren<qv::Camera>(/*includeInactive=*/true)) myCamera = &camera->object();
  // A renderer that is already set wins, and a bot is never given one here. Otherwise the first
  // child renderer drawing the body mesh is taken.
  if (MainRenderer || isBot) return;
  for (qv::MeshRenderer* renderer : object().getComponentsInChildren<qv::MeshRenderer>(true))
    if (renderer->mesh == kBodyMesh) {
      MainRenderer = renderer;
      return;
    }
}

qv::NetworkView* SpielerInterakt::view() const { return object().getComponent<qv::NetworkView>(); }

// Compares object identity. Without a local player the left side is null, so the answer is false.
bool SpielerInterakt::IstEigenerSpieler() const { return LocalPlayer::object(world()) == &object(); }

// Changes of the load go through here so that the capacity display follows: 12.9 units are stored
// in full but shown as 12.
void SpielerInterakt::setCurrentData(float data) {
  currentData_ = data;
  // The display counts whole units; fractions are cut off.
  OverlayUI::SetUsedCapacity(world(), static_cast<int>(std::trunc(data)));
}

// ---------------------------------------------------------------- per frame

void SpielerInterakt::update() {
  if (!canInteract) return;
  // Outside the tutorial a client also holds objects of players it does not control; without this
  // test they would react to this client's button as well.
  if (!isTutorial(world()) && (isBot || !IstEigenerSpieler())) return;
  qv::SceneObject* camera = myCamera.get();
  if (!camera) {
    // The flag limits the warning to one, since this point would otherwise be reached every frame.
    if (!warnedNoCamera_) world().log().warning("SpielerInterakt: no camera to look from", object().name());
    warnedNoCamera_ = true;
    return;
  }

  qv::SceneObject* hit = CastFocusRay(*camera);
  // Only a ray that meets nothing hides the touch button. One that ends on an object that cannot
  // be used drops the focus but leaves the button showing.
  if (!hit) {
    Unfocus();
    HideTouchButton();
    return;
  }
  Interagierbar* target = hit->getComponent<Interagierbar>();
  if (!target || !target->KannInteragieren(*this)) {
    Unfocus();
    return;
  }
  MoveFocusTo(*target);
  // Rewritten every frame even when the focus stays, because hints contain amounts that change
  // while the button is held.
  OverlayUI::SetHintText(world(), target->GetHinweis(*this));
  ShowTouchButton(*target);
  DriveInteraction(*target);
}

qv::SceneObject* SpielerInterakt::CastFocusRay(const qv::SceneObject& camera) const {
  qv::Vec3 direction = camera.forward();
  // The length counts from the shifted start: with the defaults of 0.5 and 3 the ray ends 3.5
  // metres from the camera.
  qv::Vec3 origin = camera.position() + direction * raycastVersatz;
  auto hit = qv::phys::PhysicsWorld::of(world()).raycast(origin, direction, Reichweite);
  return hit ? hit->object : nullptr;
}

void SpielerInterakt::Unfocus() {
  // Runs on every frame without a target, so an empty reference is the normal case and does
  // nothing.
  if (Interagierbar* old = letztesFocusObj.get()) old->Focus(false);
  letztesFocusObj.reset();
}

void SpielerInterakt::MoveFocusTo(Interagierbar& target) {
  // Staying on the same target ends here, so Focus is called on a change of target and not in each
  // frame.
  if (letztesFocusObj.get() == &target) return;
  if (Interagierbar* old = letztesFocusObj.get()) old->Focus(false);
  target.Focus(true);
  letztesFocusObj = &target;
}

void SpielerInterakt::ShowTouchButton(Interagierbar& target) {
  // A shown button keeps its picture while focus moves on.
  if (interagierButtonSichtbar) return;
  std::shared_ptr<const qv::Sprite> picture = target.GetImageForMobile(*this);
  qv::ui::Image* image = InteragierButtonMobileImage.get();
  // The visible flag stays false when the picture or the image is missing, so the next frame with
  // a target tries again.
  if (!picture || !image) return;
  image->setEnabled(true);
  image->sprite = std::move(picture);
  interagierButtonSichtbar = true;
}

void SpielerInterakt::HideTouchButton() {
  if (!interagierButtonSichtbar) return;
  if (qv::ui::Image* image = InteragierButtonMobileImage.get()) image->setEnabled(false);
  interagierButtonSichtbar = false;
}

void SpielerInterakt::DriveInteraction(Interagierbar& target) {
  qv::Input& input = world().input();
  if (target.IstAufladbar()) {
    // Chargeable devices act in every frame the button is down; the press-once branch below reacts
    // to the frame in which it goes down, so holding it does not repeat the press.
    if (!input.button(inputInteract)) return;
    // The step runs on this client alone. Other clients learn its results from messages, such as
    // the load sent by SendDatenBestand.
    target.InteraktionAufladen(*this);
    if (!isTutorial(world())) CmdUpdateLastInteractable(target.object().name());
    OverlayUI::SetInteractionProgress(world(), target.ladeFortschritt());
    return;
  }
  if (!input.buttonDown(inputInteract)) return;
  // The tutorial performs the press directly, without needing a network view. Elsewhere nothing is
  // performed at this point: the interaction happens where the message arrives.
  if (isTutorial(world())) RpcInteragieren(target.object().name(), 1);
  else CmdInteragieren(target.object().name(), 1);
}

// ---------------------------------------------------------------- remote calls

void SpielerInterakt::CmdInteragieren(const std::string& inter, float progress) {
  if (qv::NetworkView* carrier = view()) NetworkMessages::RpcInteragieren.send(*carrier, inter, progress);
  else world().log().error("CmdInteragieren: the player has no network view", object().name());
}

void SpielerInterakt::RpcInteragieren(const std::string& inter, float progress) {
  qv::SceneObject* target = world().find(inter);
  if (!target) {
    qv::logAboutSender(world(), qv::LogLevel::Error, "RpcInteract: no object", "RpcInteract: " + qv::quoted(inter) + " not found!");
    return;
  }
  if (Interagierbar* interactable = target->getComponent<Interagierbar>()) {
    // The presser handed over is the player object that received the message, so the target judges
    // the role of whoever pressed.
    interactable->Interagieren(*this, progress);
    return;
  }
  // On the traitor's own client the name of the accused traitor belongs to the
  // security's player object, which is not accusable there: the security's
  // object naming itself is the accusation of this client's own player.
  if (target == &object() && !istSaboteur && !IstEigenerSpieler()) {
    // As at a crew member, only a whole press accuses; the accusation is one
    // however often the other client repeats it.
    if (progress == 1 && !traitorAccusationReceived_) {
      // Set before the accusation is handled and not reset here, so a repeated message is ignored.
      traitorAccusationReceived_ = true;
      TraitorAccusedHere();
    }
    return;
  }
  // A player object without an interactable can be named legitimately, so only other objects are
  // logged as an error.
  if (!target->compareTag("Player"))
    qv::logAboutSender(world(), qv::LogLevel::Error, "RpcInteract: no interactable",
                       "RpcInteract: Component Interactable on \"" + inter + "\" missing!", target->name());
}

void SpielerInterakt::TraitorAccusedHere() {
  qv::SceneObject* own = LocalPlayer::object(world());
  // Recorded before the match state is told, the same order that Interakt_Besatzung::Beschuldigen
  // keeps. Unlike there, GameOver is not called from here.
  if (MatchRecorder* recorder = MatchRecorder::find(world(), "RpcInteragieren")) recorder->AddAccusation(own, true);
  if (MatchProgress* match = MatchProgress::current(world())) match->TraitorAccused();
}

void SpielerInterakt::CmdUpdateLastInteractable(const std::string& lastInteractable) {
  if (qv::NetworkView* carrier = view()) NetworkMessages::RpcUpdateLastInteractable.send(*carrier, lastInteractable);
  else world().log().error("CmdUpdateLastInteractable: the player has no network view", object().name());
}

void SpielerInterakt::RpcUpdateLastInteractable(const std::string& lastInteractable) {
  // The name later points the security's route at a device: only devices held
  // to interact with count.
  qv::SceneObject* device = world().find(lastInteractable);
  Interagierbar* interactable = device ? device->getComponent<Interagierbar>() : nullptr;
  // Covers an unknown name, an object without an interactable and a press-once one such as a crew
  // member. In each case the earlier LastInteractable stays.
  if (!interactable || !interactable->IstAufladbar()) {
    qv::logAboutSender(world(), qv::LogLevel::Error, "RpcUpdateLastInteractable: no device",
                       "RpcUpdateLastInteractable: no device \"" + lastInteractable + "\"; refused", object().name());
    return;
  }
  LastInteractable = lastInteractable;
}

void SpielerInterakt::RpcUpdateDatenBestand(float data) {
  // Only the traitor carries data; anything else would overwrite this
  // client's carried-data display.
  if (!istSaboteur) {
    qv::logAboutSender(world(), qv::LogLevel::Error, "RpcUpdateDatenBestand: not the traitor",
                       "RpcUpdateDatenBestand: the security carries no data; refused", object().name());
    return;
  }
  float limit = static_cast<float>(GameplaySettings::singleton(world())->carryLimit);
  // The upper bound is the same carryLimit at which a download step stops adding. With a limit of
  // 100, a reported 120 is refused and the previous load stays.
  if (!IsValidAmount(data, limit)) {
    qv::logAboutSender(world(), qv::LogLevel::Error, "RpcUpdateDatenBestand: amount",
                       "RpcUpdateDatenBestand: carried amount " + FloatText(data) + " outside 0.." + FloatText(limit) +
                           "; refused",
                       object().name());
    return;
  }
  setCurrentData(data);
  // A spectator's display shows the traitor's load.
  if (isSpectator(world())) OverlayUI::SetUsedCapacity(world(), int(data));
}

void SpielerInterakt::SendDatenBestand() {
  // Leaves before the view is looked up; a tutorial body may have none, and each download or
  // upload step would then log an error.
  if (isTutorial(world())) return;
  if (qv::NetworkView* carrier = view()) NetworkMessages::RpcUpdateDatenBestand.send(*carrier, currentData_);
  else world().log().error("RpcUpdateDatenBestand: the player has no network view", object().name());
}

}  // namespace Interaktion
