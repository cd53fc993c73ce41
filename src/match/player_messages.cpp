/*
 * Keeps the score of a match on one client (elapsed time, uploaded amount, wrong accusations) and
 * ends the match when one of them reaches its limit. awake() makes the object the current match
 * state and binds its network handlers. The master client sends a start moment, and a client that
 * receives it counts time from there by its own clock. The setters update the display and lead to
 * GameOver, which hands the end to MatchController, while CheckEndClaim holds a claimed end
 * against the same values. UpdateMarker stands apart: it keeps a marker on a target or at the
 * screen's edge.
 */
#include "src/match/player_messages.h"

#include <array>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/objects/network_view.h"
#include "engine/physics/collider.h"
#include "engine/render/renderers.h"
#include "engine/ui/layout.h"
#include "src/core/game_sounds.h"
#include "src/core/gameplay_settings.h"
#include "src/core/local_player.h"
#include "src/core/match_recorder.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"
#include "src/core/tutorial_link.h"
#include "src/interaction/data_amount.h"
#include "src/interaction/spieler_interakt.h"
#include "src/localization/stringtable.h"
#include "src/localization/text_format.h"
#include "src/match/match_controller.h"
#include "src/match/spieler_network_setup.h"
#include "src/ui/overlay_ui.h"
#include "src/ui/route.h"

namespace {

constexpr float kSecurityMessageSeconds = 3;
constexpr float kRouteSeconds = 25;


}  // namespace

PlayerMessages* PlayerMessages::Singleton(qv::World& world) {
  // Null when no match state is set or when the current one is of another kind, so callers have to
  // check.
  return dynamic_cast<PlayerMessages*>(MatchProgress::current(world));
}

void PlayerMessages::awake() {
  MatchProgress::setCurrent(world(), this);
  if (qv::SceneObject* waiting = canvasWaiting.get()) waiting->setActive(!isTutorial(world()));
  bindView();
}

void PlayerMessages::onDestroy() {
  // Cleared only while it still points here; if another instance has registered since, its entry
  // must survive this one's destruction.
  if (MatchProgress::current(world()) == this) MatchProgress::setCurrent(world(), nullptr);
}

void PlayerMessages::bindView() {
  auto* view = object().getComponent<qv::NetworkView>();
  if (!view) {
    world().log().warning("PlayerMessages has no NetworkView; the match clock and the upload stay on this client",
                          object().name());
    return;
  }
  view_ = view;
  NetworkMessages::RpcStartSecurityCountdown.handle(*view, this, [this](double startTimestamp, int32_t) {
    // The moment comes from another client. NaN passes a plain "< 0" test, so finiteness is
    // checked as well; a refused value leaves the clock as it was.
    if (!std::isfinite(startTimestamp) || startTimestamp < 0) {
      qv::logAboutSender(world(), qv::LogLevel::Error, "RpcStartSecurityCountdown: start moment",
                         "RpcStartSecurityCountdown: refused the start moment " + std::to_string(startTimestamp));
      return;
    }
    RpcStartSecurityCountdown(startTimestamp);
  });
  // The first callback supplies the amount to send, the second takes a received one. A received
  // amount goes through the same setter as a local one, so warnings and the upload win are worked
  // out on the receiving client too.
  NetworkMessages::BindSaboteurProgressStream(
      *view, this, [this] { return SaboteurProgressValue; },
      [this](float received) {
        float goal = float(GameplaySettings::singleton(world())->uploadGoal);
        if (!Interaktion::IsValidAmount(received, goal)) {
          qv::logAboutSender(world(), qv::LogLevel::Error, "PlayerMessages: uploaded amount",
                             "PlayerMessages: refused the uploaded amount " + Interaktion::FloatText(received) +
                                 " (goal " + Interaktion::FloatText(goal) + ")");
          return;
        }
        SetSaboteurProgress(received);
      });
}

// ---------------------------------------------------------------- the clock

void PlayerMessages::StartSecurityCountdown() {
  OverlayUI::ActivateUI(world());
  MatchController::of(world()).handInteractButton();
  if (qv::SceneObject* waiting = canvasWaiting.get()) {
    world().destroy(waiting);
    // The reference is dropped with the object, so a repeated start finds nothing to destroy.
    canvasWaiting.reset();
  }
  // One client sets the origin of the clock; the others leave here and wait for the message.
  if (!isMasterClient(world())) return;
  // UTC milliseconds need more digits than a float holds, so the moment stays a double until a
  // difference has been taken.
  double now = double(world().clock().utcMilliseconds());
  if (qv::NetworkView* view = view_.get()) NetworkMessages::RpcStartSecurityCountdown.send(*view, now);
  else RpcStartSecurityCountdown(now);
}

void PlayerMessages::RpcStartSecurityCountdown(double startTimestamp) {
  // A spectator sees everything the room's delay late, the clock as well.
  if (isSpectator(world())) startTimestamp += 1000.0 * GameplaySettings::singleton(world())->spectatorDelay;
  securityStartTimestamp = startTimestamp;
  if (progressRunning_) return;  // one clock per match; a repeated start only moves its origin
  progressRunning_ = true;
  startRoutine(ProgressRoutine());
}

qv::Routine PlayerMessages::ProgressRoutine() {
  while (!gameOver && !endedBeforeTheLimit()) {
    double now = double(world().clock().utcMilliseconds());
    // The two large moments are subtracted as doubles and only the small difference becomes a
    // float. Time is measured from the origin at each step, so late wake-ups add no drift.
    SetSecurityProgress(float(now - securityStartTimestamp) * 0.001f);
    OverlayUI::SetSecondsPassed(world(), SecurityProgressValue);
    co_await qv::wait::seconds(0.1);
  }
  // Cleared on leaving the loop, so that a later start message can launch a new routine.
  progressRunning_ = false;
}

bool PlayerMessages::endedBeforeTheLimit() const {
  // The other client's end stops this clock where the result showed, as the
  // sender's stopped: left running it would count on under the result and
  // could reach the limit, ending the match a second time for another reason.
  // An end by the clock lets this one run on to the limit, which it is within
  // the claim's tolerance of.
  const MatchController::Outcome& end = MatchController::of(world()).outcome();
  return end.ended && end.reason != EndReason::TimeIsUp;
}

void PlayerMessages::SetSecurityProgress(float value) {
  float limit = float(GameplaySettings::singleton(world())->timeLimit);
  // The stored time stops at the limit while the raw value decides the end: with a limit of 300,
  // 300.04 is stored as 300 and ends the match. In the tutorial the time is capped but ends
  // nothing.
  SecurityProgressValue = std::min(limit, value);
  if (value >= limit && !isTutorial(world())) GameOver(false, EndReason::TimeIsUp);
}

// ---------------------------------------------------------------- the upload

int PlayerMessages::nextMessageStep() const {
  return GameplaySettings::singleton(world())->WarningStep(nextMessageStepIdxValue);
}

void PlayerMessages::SetSaboteurProgress(float value) {
  auto rules = GameplaySettings::singleton(world());
  SaboteurProgressValue = value;
  // The amount is cut to a whole number before comparing: with a goal of 100, 99.9 does not win
  // yet.
  if (int(value) >= rules->uploadGoal) {
    // An overshoot is cut back to the goal before GameOver logs the amount and the display shows
    // it.
    SaboteurProgressValue = float(rules->uploadGoal);
    TutorialLink* tutorial = world().findState<TutorialLink>();
    if (tutorial && tutorial->istTutorial) {
      // The tutorial has its own ending: its callback runs, if set, in place of GameOver.
      if (tutorial->UploadedAllData) tutorial->UploadedAllData();
    } else {
      GameOver(true, EndReason::SaboteurWonUpload);
    }
  } else if (int(SaboteurProgressValue) >= nextMessageStep()) {
    if (MatchRoles::of(world()).gameType == GameType::MultiplayerClient) warnSecurityOfUpload();
    if (MatchRecorder* recorder = MatchRecorder::find(world(), "PlayerMessages")) recorder->AddUploadWarning();
    // Advanced after the warning, because warnSecurityOfUpload reads the step that was just
    // reached through the same index.
    ++nextMessageStepIdxValue;
  }
  OverlayUI::SetDataUploaded(world(), int(SaboteurProgressValue));
}

void PlayerMessages::warnSecurityOfUpload() {
  int step = nextMessageStep();
  // The route needs the traitor's object, the device it used last and that
  // device's first child; without one of them the security still gets the message.
  std::string missing;
  qv::SceneObject* traitor = world().find(NetworkMessages::PlayerCloneName);
  auto* driver = traitor ? traitor->getComponent<Interaktion::SpielerInterakt>() : nullptr;
  // The device is found by the name the traitor's driver last recorded; an empty name is not
  // looked up.
  qv::SceneObject* device = driver && !driver->LastInteractable.empty() ? world().find(driver->LastInteractable) : nullptr;
  qv::SceneObject* own = LocalPlayer::object(world());
  // The checks follow the order of the lookups, so the log names the first link that is missing.
  if (!traitor || !driver) missing = "the traitor's object";
  else if (!device) missing = "the device \"" + driver->LastInteractable + "\" the traitor used last";
  else if (device->childCount() == 0) missing = "a child of \"" + device->name() + "\"";
  else if (!own) missing = "the local player's object";
  if (missing.empty()) {
    Route::SetDestination(world(), *own, device->child(0)->position());
    Route::Hide(world(), kRouteSeconds);
  } else {
    world().log().warning("Upload warning at " + std::to_string(step) + " without a route: no " + missing);
  }
  qv::World& w = world();
  // The text is passed as a function that looks up the string when called. It holds the step by
  // value, since the index moves on as soon as this method returns.
  OverlayUI::ShowSecurityMessage(
      w, [&w, step] { return FormatText(Stringtable::StationStatus(w).SaboteurUploadStep(), {std::to_string(step)}); },
      kSecurityMessageSeconds);
}

// ---------------------------------------------------------------- accusations and the end

void PlayerMessages::SetWrongAccusations(int value) {
  auto rules = GameplaySettings::singleton(world());
  wrongAccusationsValue = value;
  // With 3 allowed accusations, the first and second show the message and play the sound on the
  // security's client; the third skips both and ends the match below.
  if (MatchRoles::of(world()).gameType == GameType::MultiplayerClient && value < rules->allowedAccusations) {
    OverlayUI::ShowSecurityMessage(
        world(), [&w = world()] { return Stringtable::Interaction(w).InteractCrewWrong(); }, kSecurityMessageSeconds);
    qv::playClipFlat(world(), GameSounds::kWrongAccusation);
  }
  if (value >= rules->allowedAccusations) GameOver(true, EndReason::InteractCrewWrongMax);
  OverlayUI::SetWrongAccusations(world(), value);
}

void PlayerMessages::GameOver(bool traitorWon, const std::string& reason) {
  if (gameOver) return;
  // Set before EndMatch is called, so that a setter reached from there cannot end the match again.
  // The flag also stops ProgressRoutine at its next check.
  gameOver = true;
  qv::Log& log = world().log();
  log.info(std::string("<color=#FFAD0BFF>The ") + (traitorWon ? "traitor" : "security") + " won! (" + reason +
           ")</color>");
  log.info("Uploaded by traitor: " + Interaktion::FloatText(SaboteurProgressValue));
  log.info("Time elapsed: " + Interaktion::FloatText(SecurityProgressValue));
  MatchController::of(world()).EndMatch(traitorWon, reason);
}

// Judges an end claimed for a given winner and reason by this client's own values. Agrees means
// they bear it out, NotYet that the claim is possible but not reached here, Refused that reason
// and winner do not belong together. It changes nothing.
PlayerMessages::EndClaim PlayerMessages::CheckEndClaim(bool traitorWon, const std::string& reason) const {
  auto rules = GameplaySettings::singleton(world());
  auto agreesIf = [](bool holds) { return holds ? EndClaim::Agrees : EndClaim::NotYet; };
  if (reason == EndReason::TimeIsUp && !traitorWon) {
    if (securityStartTimestamp <= 0) return EndClaim::NotYet;  // this clock has not started
    // Elapsed time is worked out afresh, since SecurityProgressValue lags by up to a wait step and
    // is capped at the limit. The tolerance is in seconds: were it 2, a limit of 300 would be
    // agreed to from 298 on.
    double elapsed = (double(world().clock().utcMilliseconds()) - securityStartTimestamp) * 0.001;
    return agreesIf(elapsed >= double(rules->timeLimit) - kClockTolerance);
  }
  if (reason == EndReason::SaboteurWonUpload && traitorWon)
    return agreesIf(int(SaboteurProgressValue) >= rules->uploadGoal);
  if (reason == EndReason::InteractCrewCorrect && !traitorWon) return agreesIf(traitorAccused);
  if (reason == EndReason::InteractCrewWrongMax && traitorWon)
    return agreesIf(wrongAccusationsValue >= rules->allowedAccusations);
  // Unknown reasons end here, and so do known ones with the wrong winner, such as TimeIsUp with
  // the traitor winning.
  return EndClaim::Refused;
}

// ---------------------------------------------------------------- the on-screen marker

namespace {

// Whether a box in world space reaches into the camera's view volume: no
// plane of the volume has all eight corners outside it.
bool boxInView(const qv::Camera& camera, const qv::Vec3 (&corners)[8]) {
  qv::Mat4 v = camera.viewMatrix(), p = camera.projectionMatrix();
  auto clip = [&](qv::Vec3 c) {
    float view[4], out[4];
    // The corner is a point, so its fourth component is 1 and the translation column is added
    // whole.
    for (int r = 0; r < 4; ++r) view[r] = v(r, 0) * c.x + v(r, 1) * c.y + v(r, 2) * c.z + v(r, 3);
    for (int r = 0; r < 4; ++r) out[r] = p(r, 0) * view[0] + p(r, 1) * view[1] + p(r, 2) * view[2] + p(r, 3) * view[3];
    return std::array<float, 4>{out[0], out[1], out[2], out[3]};
  };
  std::array<std::array<float, 4>, 8> cs;
  for (int i = 0; i < 8; ++i) cs[i] = clip(corners[i]);
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {-1.0f, 1.0f}) {
      bool allOut = true;
      // A corner is inside when each coordinate lies between -w and w. With w = 3, x = 5 is
      // outside on the right (5 > 3) and x = -5 on the left (-1 * -5 > 3). Comparing with w avoids
      // the division, which would fail at w = 0 and flip signs behind the camera.
      for (auto& c : cs) allOut = allOut && sign * c[axis] > c[3];
      if (allOut) return false;
    }
  // The test leans towards visible: a box beyond a corner of the volume can be outside without a
  // single plane having all its corners outside.
  return true;
}

// The collider's box in local space, by kind.
bool localBox(const qv::Component& collider, qv::Vec3& center, qv::Vec3& half) {
  if (auto* box = dynamic_cast<const qv::phys::BoxCollider*>(&collider)) {
    center = box->center;
    half = box->size * 0.5f;
    return true;
  }
  if (auto* capsule = dynamic_cast<const qv::phys::CapsuleCollider*>(&collider)) {
    center = capsule->center;
    // Height runs from end to end, caps included, and cannot make the capsule shorter than its
    // sphere: radius 0.5 with height 2 gives a half length of 1, with height 0.6 it gives 0.5.
    float r = capsule->radius, h = std::max(capsule->height * 0.5f, r);
    half = {r, r, r};
    (capsule->direction == 0 ? half.x : capsule->direction == 1 ? half.y : half.z) = h;
    return true;
  }
  // For other collider kinds the outputs stay unset, so the caller may use them only after a true
  // result.
  return false;
}

}  // namespace

// Places the marker once a frame and never ends by itself. While the marker, the target or the
// camera is gone, the frame is skipped and the marker keeps its last place.
qv::Routine PlayerMessages::UpdateMarker(qv::Ref<qv::ui::RectTransform> marker, qv::Ref<qv::SceneObject> target) {
  qv::Ref<qv::SceneObject> player = LocalPlayer::object(world());
  qv::Ref<qv::Camera> camera;
  // The camera is looked up once, before the loop; if the local player has none at this moment,
  // the marker is not placed by this routine.
  if (auto* setup = player ? player->getComponent<SpielerNetworkSetup>() : nullptr) camera = setup->PlayerCamera();
  while (true) {
    qv::ui::RectTransform* m = marker.get();
    qv::SceneObject* t = target.get();
    qv::Camera* cam = camera.get();
    if (m && t && cam) {
      const qv::RenderSettings& screen = qv::RenderSettings::of(world());
      // The marker's canvas may scale with the screen: placed in its units, it keeps its size beside the display's.
      qv::Vec2 pixels{float(screen.screenWidth), float(screen.screenHeight)};
      const qv::ui::Canvas* canvas = qv::ui::rootCanvasOf(m->object());
      // At a canvas scale of 2, a 1920 pixel wide screen is 960 units wide, and positions in
      // pixels are halved to match.
      float unitsPerPixel = canvas ? 1 / canvas->scaleAt(pixels) : 1;
      float w = m->sizeDelta.x, width = pixels.x * unitsPerPixel, height = pixels.y * unitsPerPixel;
      bool inView = false;
      auto* collider = t->getComponent<qv::phys::Collider>();
      qv::Vec3 center, half;
      if (collider && localBox(*collider, center, half)) {
        qv::Vec3 corners[8];
        // The three low bits of i choose the sides: i = 5 is binary 101, which gives +x, -y, +z.
        // Turning each corner into world space keeps the box right for a rotated or scaled target.
        for (int i = 0; i < 8; ++i)
          corners[i] = t->transformPoint(
              {center.x + (i & 1 ? half.x : -half.x), center.y + (i & 2 ? half.y : -half.y),
               center.z + (i & 4 ? half.z : -half.z)});
        inView = boxInView(*cam, corners);
      }
      qv::Vec3 placed;
      if (inView) {
        qv::Vec3 s = cam->worldToScreenPoint(t->position());
        s.x *= unitsPerPixel;
        s.y *= unitsPerPixel;
        // Kept half a marker's width from both sides: a marker 100 wide on a 960 wide canvas stays
        // between 50 and 910. The height is not limited.
        s.x = s.x < w * 0.5f ? w * 0.5f : s.x > width - w * 0.5f ? width - w * 0.5f : s.x;
        placed = s;
      } else {
        // A target out of view, or without a usable collider, puts the marker at half height on
        // the side it lies on; with the player gone it goes to the right.
        bool left = false;
        if (qv::SceneObject* own = player.get()) {
          qv::Vec3 toTarget = t->position() - own->position();
          // The sign of the cross product's y tells the side. Looking along (0, 0, 1), a target
          // offset of (-3, 0, 0) gives y = 3, so left; an offset of (3, 0, 0) gives -3, so right.
          left = qv::cross(toTarget, cam->object().forward()).y > 0;
        }
        placed = left ? qv::Vec3{w * 0.5f, height * 0.5f, 0} : qv::Vec3{width - w * 0.5f, height * 0.5f, 0};
      }
      // Markers are anchored at their canvas' lower left corner.
      m->anchorMin = m->anchorMax = {0, 0};
      m->anchoredPosition = {placed.x, placed.y};
    }
    co_await qv::wait::nextFrame();
  }
}
