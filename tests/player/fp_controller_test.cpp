/*
 * Runs the player's controller in a complete engine world and checks what it does to camera, body,
 * animator, physics and pointer. The tests build a PlayerWorld, feed it scripted axes, buttons or
 * fingers, advance frames, and read the outcome from the scene. Scripted axes and buttons stay as
 * set until changed, so one setAxis call drives a whole run of frames, and a test has to set an
 * axis back to 0 to stop the motion. Looking is checked on the camera and walking on the body,
 * since the controller separates the two objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/animation/animator.h"
#include "engine/animation/register.h"
#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/physics/registration.h"
#include "engine/render/register.h"
#include "engine/ui/register.h"
#include "engine/window/device_controls.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"
#include "src/crew/sync_head_rotation.h"
#include "src/localization/settings.h"
#include "src/player/fp_controller.h"
#include "src/player/pause_state.h"
#include "src/player/player_components.h"

namespace {

// A floor, a joystick area 360 units wide (360 px on the 1280 x 720 screen),
// and the local player's body with its camera at head height, switched on as
// at the start of a match.
const char* kScene = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [60, 1, 60]}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "scaleMode": 2, "referenceResolution": [1280, 720]}],
   "children": [{"name": "JoystickArea", "components": [
     {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [360, 360]}]}]},
  {"name": "Spieler", "position": [0, 0.05, 0], "components": [
    {"type": "CharacterController", "center": [0, 0.9, 0], "radius": 0.3, "height": 1.8, "stepOffset": 0.3},
    {"type": "Animator", "createRig": true},
    {"type": "SyncHeadRotation"},
    {"type": "FPController", "m_StickToGroundForce": 0.05, "m_GravityMultiplier": 1}],
   "children": [{"name": "FirstPersonCharacter", "position": [0, 1.65, 0], "components": [{"type": "Camera"}]}]}
]})";

// Builds the scene and hands out the pieces the tests steer and measure. When the constructor
// returns, the components are registered, the scene is loaded and the player has already lived
// through 30 frames, so tests start from a standing player and not from a fresh spawn.
class PlayerWorld {
 public:
  explicit PlayerWorld(GameType gameType = GameType::MultiplayerClient, const char* extraObjects = nullptr) {
    qv::WorldOptions o;
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    o.assetsFolder = std::string(QV_SOURCE_DIR) + "/assets";
    o.platform.dataFolder = (std::filesystem::temp_directory_path() / "qv-player-test").string();
    world = std::make_unique<qv::World>(o);
    log = world->log().capture();
    // The scene text names its components by type, so these registrations have to come before
    // instantiateScene.
    qv::registerWidgetComponents(world->registry());
    qv::registerRenderComponents(world->registry());
    qv::phys::registerPhysicsComponents(world->registry());
    qv::registerAnimationComponents(world->registry());
    registerHeadRotationComponents(world->registry());
    registerPlayerComponents(world->registry());
    // Role and sensitivity are set before the scene loads, so the components find them from their
    // first frame. With a sensitivity of 1, one unit of a mouse axis is one degree of view per
    // frame, which the angles expected below rely on.
    MatchRoles::of(*world).gameType = gameType;
    Data::Settings::Sensitivity(*world) = 1;
    input = std::make_shared<qv::ScriptedInput>();
    world->input().addSource(input);
    qv::Json doc = qv::Json::parse(kScene);
    // Extra objects must be a JSON array. They join the scene's own list, so they are loaded
    // together with the player and also go through the settling frames.
    if (extraObjects)
      for (auto& extra : qv::Json::parse(extraObjects)) doc["objects"].push_back(extra);
    qv::SceneLoader(*world).instantiateScene(doc, "player-test", 1);
    body = world->find("Spieler");
    controller = body->getComponent<FPController>();
    // The body starts at y 0.05 and the floor's top lies at y 0: its box is 1 high and centred at
    // -0.5.
    frames(30);  // settle on the floor
  }

  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) world->frame();
  }
  // Reads the animator parameter the controller writes, not the distance the body covers.
  float speed() const { return body->getComponent<qv::Animator>()->getFloat("Speed"); }
  // Goes through the controller, because the camera no longer hangs below the body once the
  // controller has detached it.
  qv::SceneObject& camera() const { return controller->m_Camera->object(); }
  qv::Vec3 cameraAngles() const { return qv::eulerAngles(camera().rotation()); }
  // A signed angle in (-180, 180].
  static float signedAngle(float degrees) {
    // fmod keeps the sign of its input and stays within 360 either way, so one correction is
    // enough: 350 becomes -10, -190 becomes 170, and -180 becomes 180.
    float a = std::fmod(degrees, 360.0f);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
  }

  std::unique_ptr<qv::World> world;
  std::shared_ptr<qv::LogCapture> log;
  std::shared_ptr<qv::ScriptedInput> input;
  // Both pointers refer into the world's scene and are valid only while the world lives.
  qv::SceneObject* body = nullptr;
  FPController* controller = nullptr;
};

}  // namespace

TEST(FPController, CameraDetachedAndFollowingAtHeadHeight) {
  PlayerWorld p;
  EXPECT_EQ(p.camera().parent(), nullptr);
  EXPECT_FLOAT_EQ(p.controller->cameraYOffset, 1.65f);
  p.input->setAxis("Vertical", 1);
  p.frames(60);
  EXPECT_GT(p.body->position().z, 0.5f);
  // The root motion moves the body after the frame's follow: the camera
  // catches up once the body stands.
  p.input->setAxis("Vertical", 0);
  p.frames(30);
  qv::Vec3 head = p.body->position() + qv::Vec3{0, 1.65f, 0};
  EXPECT_NEAR(qv::distance(p.camera().position(), head), 0, 1e-4);
}

// The expected value is the length of the input, capped at 1 and doubled when running. (1, 1) has
// length 1.41 and counts as 1, or 2 at a run; (0.3, 0.4) has length 0.5 and gives 1 at a run. The
// cases share one world, so each must set both axes and the button again.
TEST(FPController, SpeedFromInputWithDiagonalsNormalised) {
  struct Case {
    float h, v;
    bool run;
    float speed;
  };
  PlayerWorld p;
  for (const Case& c : {Case{1, 1, false, 1}, Case{1, 1, true, 2}, Case{-1, 1, true, 2}, Case{0.5f, 0, false, 0.5f},
                        Case{0.3f, 0.4f, true, 1}, Case{0, 0, true, 0}}) {
    p.input->setAxis("Horizontal", c.h);
    p.input->setAxis("Vertical", c.v);
    if (c.run) p.input->hold("Run");
    else p.input->release("Run");
    p.frames();
    EXPECT_NEAR(p.speed(), c.speed, 1e-5) << c.h << ", " << c.v << (c.run ? " running" : "");
  }
}

TEST(FPController, BodyFacesTheDirectionOfMovementOrTheViewWhenStanding) {
  PlayerWorld p;
  p.input->setAxis("Mouse X", 30);
  p.frames();
  // Clearing the axis keeps the view at 30 degrees; left at 30, it would turn by as much again in
  // each frame. The later step to the right therefore expects 30 + 90 = 120.
  p.input->setAxis("Mouse X", 0);
  p.frames();
  EXPECT_NEAR(p.signedAngle(p.body->eulerAngles().y - 30), 0, 0.01);
  p.input->setAxis("Horizontal", 1);  // sideways: the camera's right
  p.frames();
  EXPECT_NEAR(p.signedAngle(p.body->eulerAngles().y - 120), 0, 0.01);
}

TEST(FPController, PitchStopsAtEightyDegreesAndTheWholeStepIsDropped) {
  for (float direction : {1.0f, -1.0f}) {
    SCOPED_TRACE(direction > 0 ? "down" : "up");
    PlayerWorld p;
    // Positive pitch looks down while a positive Mouse Y looks up, hence the minus sign. Seven
    // frames of 10 degrees reach 70, and a further step of 15 would make 85.
    p.input->setAxis("Mouse Y", -10 * direction);  // 10 degrees of pitch a frame
    p.frames(7);
    EXPECT_NEAR(p.signedAngle(p.cameraAngles().x), 70 * direction, 0.01);
    qv::Quat at70 = p.camera().rotation();
    // Each further step would cross 80: it is dropped, its yaw too.
    p.input->setAxis("Mouse Y", -15 * direction);
    p.input->setAxis("Mouse X", 5);
    p.frames(3);
    // A rotation and its negated quaternion are the same orientation, so the absolute dot product
    // is compared: 1 means that nothing turned.
    EXPECT_NEAR(std::abs(qv::dot(p.camera().rotation(), at70)), 1, 1e-6);
    // Turning alone still works at the limit.
    p.input->setAxis("Mouse Y", 0);
    p.frames();
    EXPECT_NEAR(p.signedAngle(p.cameraAngles().x), 70 * direction, 1);
    EXPECT_NEAR(p.cameraAngles().z, 0, 0.01);
    // The dot product is the cosine of half the angle between the rotations. One yaw step of 5
    // degrees gives about 0.99905, clearly below the bound.
    EXPECT_LT(std::abs(qv::dot(p.camera().rotation(), at70)), 1 - 1e-5);
  }
}

// Fingers reach the controller as a person's do: through the device controls,
// which decide which finger looks.
struct Fingers final : qv::InputSource {
  explicit Fingers(qv::World& world) : controls(world) {}
  // Runs as part of the world's frame, so finger calls made before frames() count in that frame.
  void poll(qv::InputFrame& frame) override { controls.poll(frame); }
  qv::DeviceControls controls;
};

TEST(FPController, TouchesOnTheJoystickAreaNeverTurnTheView) {
  struct Case {
    std::vector<qv::Vec2> fingers;  // where they go down; every finger then moves 60 px right a frame
    bool turns;
    qv::Vec2 screen{1280, 720};
  };
  // The area is 360 px wide and a thumb that slips 50 px past it still steers.
  // On a phone held upright (390 x 844) the canvas scales by 390 / 720: the area ends at 195 px.
  const qv::Vec2 phone{390, 844};
  // On the wide screen the limit is 360 + 50 = 410: a finger at 410 steers, one at 411 looks. On
  // the phone it is 195 + 50 = 245, so the pair at 100 and 300 turns the view only there. Where a
  // finger goes down decides its role: each one travels 600 px to the right, far out of the area,
  // and a steering finger still must not turn the view.
  for (const Case& c : {Case{{{200, 100}}, false}, Case{{{390, 100}}, false}, Case{{{410, 100}}, false},
                        Case{{{411, 100}}, true}, Case{{{200, 100}, {800, 300}}, true},
                        Case{{{800, 300}, {200, 100}}, true}, Case{{{100, 100}, {300, 300}}, false},
                        Case{{{245, 100}}, false, phone}, Case{{{300, 100}}, true, phone},
                        Case{{{100, 100}, {300, 300}}, true, phone}}) {
    PlayerWorld p;
    p.world->input().setScreenSize(c.screen);
    auto fingers = std::make_shared<Fingers>(*p.world);
    p.world->input().addSource(fingers);
    std::vector<qv::Vec2> at = c.fingers;
    for (size_t i = 0; i < at.size(); ++i) fingers->controls.fingerDown(int64_t(i), at[i]);
    for (int frame = 0; frame < 10; ++frame) {
      // The assignment inside the call stores the new position and passes it on, so the next frame
      // continues from there.
      for (size_t i = 0; i < at.size(); ++i) fingers->controls.fingerMove(int64_t(i), at[i] = at[i] + qv::Vec2{60, 0});
      p.frames();
    }
    float yaw = p.signedAngle(p.cameraAngles().y);
    if (c.turns) EXPECT_GT(std::abs(yaw), 1) << "first finger at " << c.fingers[0].x;
    else EXPECT_NEAR(yaw, 0, 1e-3) << "first finger at " << c.fingers[0].x;
  }
}

// The same swipe turns the view as far however often the frames come.
TEST(FPController, ASwipeTurnsAsFarAtAnyFrameRate) {
  float turned[2];
  int rates[2] = {30, 144};
  for (int r = 0; r < 2; ++r) {
    PlayerWorld p;
    auto fingers = std::make_shared<Fingers>(*p.world);
    p.world->input().addSource(fingers);
    float before = p.cameraAngles().y;
    // 30 Hz gives 15 frames of 20 px and 144 Hz gives 72 frames of about 4.2 px. Both cover 300
    // px, starting at x 600, outside the joystick's reach.
    int frames = rates[r] / 2;  // 300 px in half a second
    fingers->controls.fingerDown(1, {600, 300});
    for (int i = 1; i <= frames; ++i) {
      fingers->controls.fingerMove(1, {600 + 300.0f * float(i) / float(frames), 300});
      p.world->frame(1.0 / rates[r]);
    }
    turned[r] = p.signedAngle(p.cameraAngles().y - before);
    EXPECT_GT(turned[r], 10) << rates[r] << " Hz";
  }
  EXPECT_NEAR(turned[0], turned[1], 1e-2);
}

TEST(FPController, ShoulderCheckTurnsTheViewOnlyForTheOnlineTraitor) {
  struct Case {
    GameType gameType;
    bool allowHeadTurn;
    bool looksBack;
  };
  for (const Case& c : {Case{GameType::MultiplayerHost, true, true}, Case{GameType::MultiplayerHost, false, false},
                        Case{GameType::MultiplayerClient, true, false}, Case{GameType::Tutorial, true, false}}) {
    SCOPED_TRACE(int(c.gameType));
    PlayerWorld p(c.gameType);
    auto rules = GameplaySettings::PublicDefault();
    rules->allowHeadTurn = c.allowHeadTurn;
    GameplaySettings::setSingleton(*p.world, rules);
    p.input->hold("ShoulderCheck");
    p.frames(60);
    // cameraTargetRot keeps the direction the player steers by, so the difference shows only the
    // extra turn of the shoulder check. Half a turn may come out near 180 or near -180, hence the
    // absolute value below.
    float view = p.signedAngle(p.cameraAngles().y - qv::eulerAngles(p.controller->cameraTargetRot).y);
    EXPECT_NEAR(std::abs(view), c.looksBack ? 180 : 0, 0.5);
    p.input->release("ShoulderCheck");
    p.frames(60);
    EXPECT_NEAR(p.signedAngle(p.cameraAngles().y - qv::eulerAngles(p.controller->cameraTargetRot).y), 0, 0.5);
  }
}

TEST(FPController, WalkingIntoACratePushesItButStandingOnOneDoesNot) {
  const char* crate = R"([{"name": "Kiste", "position": [0, 0.25, 1.2], "components": [
      {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}, {"type": "Rigidbody", "mass": 2}]}])";
  // The crate's near face is at z 0.95 and its top at 0.5, above the controller's step offset of
  // 0.3, so the player runs against it and cannot step up.
  PlayerWorld into(GameType::MultiplayerClient, crate);
  qv::Vec3 before = into.world->find("Kiste")->position();
  into.input->setAxis("Vertical", 1);
  into.frames(120);
  EXPECT_GT(into.world->find("Kiste")->position().z - before.z, 0.3f);

  // A wide crate under the player: walking across its top only stands on it.
  const char* platform = R"([{"name": "Kiste", "position": [0, 0.25, 0], "components": [
      {"type": "BoxCollider", "size": [6, 0.5, 6]}, {"type": "Rigidbody", "mass": 2}]}])";
  PlayerWorld on(GameType::MultiplayerClient, platform);
  // The crate fills the space around the spawn point up to y 0.5, so the player is put just above
  // its top, and settles before the crate's position is noted.
  on.body->setPosition({0, 0.6f, -1});
  on.frames(30);
  qv::Vec3 start = on.world->find("Kiste")->position();
  on.input->setAxis("Vertical", 1);
  on.frames(60);
  qv::Vec3 end = on.world->find("Kiste")->position();
  EXPECT_GT(on.body->position().z, 0);  // walked across
  EXPECT_NEAR(end.x, start.x, 0.01);
  EXPECT_NEAR(end.z, start.z, 0.01);
}

TEST(FPController, PauseBringsThePlayerToAStandAndFreezesTheView) {
  PlayerWorld p;
  p.input->setAxis("Vertical", 1);
  p.input->setAxis("Mouse X", 2);
  p.frames(30);
  PauseState::of(*p.world).Aktiv = true;
  p.frames(30);  // the walk blends out
  EXPECT_EQ(p.speed(), 0);
  qv::Vec3 at = p.body->position();
  qv::Vec3 view = p.cameraAngles();
  // Both axes are still held: without the freeze, 2 degrees a frame would turn the view by 60
  // here.
  p.frames(30);
  EXPECT_NEAR(qv::distance(p.body->position(), at), 0, 1e-3);
  EXPECT_NEAR(p.cameraAngles().y, view.y, 1e-4);
  PauseState::of(*p.world).Aktiv = false;
  p.frames(30);
  EXPECT_GT(p.speed(), 0.9f);
  EXPECT_GT(qv::distance(p.body->position(), at), 0.2f);
}

// The controller offers pointer capture while the player plays: a pause takes
// the offer and the pointer back, its end gives a captured pointer back, and
// the end of the match or a controller switched off withdraw it for good.
TEST(FPController, OffersPointerCaptureWhileThePlayerPlays) {
  PlayerWorld p;
  qv::Input& input = p.world->input();
  bool& paused = PauseState::of(*p.world).Aktiv;
  struct Step {
    const char* what;
    std::function<void()> act;
    bool offered, locked;
  };
  // The steps build on each other, so their order matters. In "paused" the pointer is already free
  // when the controller next runs, so giving it back afterwards depends on the capture seen in
  // earlier frames. Where the focus was lost before the pause, frames have passed with a free
  // pointer, and it stays free.
  const Step steps[] = {
      {"playing, pointer free", [] {}, true, false},
      {"a click captured it", [&] { input.setPointerLocked(true); }, true, true},
      // The pause menu lets the pointer go as it opens.
      {"paused", [&] { paused = true; input.setPointerLocked(false); }, false, false},
      {"resumed: captured again", [&] { paused = false; }, true, true},
      {"the window lost the focus", [&] { input.setPointerLocked(false); }, true, false},
      {"paused without it", [&] { paused = true; }, false, false},
      {"resumed: still free", [&] { paused = false; }, true, false},
      {"captured once more", [&] { input.setPointerLocked(true); }, true, true},
      {"the match ended", [&] { p.controller->EndPointerCapture(); }, false, false},
      {"after the end", [&] { p.frames(10); }, false, false},
  };
  for (const Step& s : steps) {
    s.act();
    p.frames(2);
    EXPECT_EQ(input.pointerCaptureOffered(), s.offered) << s.what;
    EXPECT_EQ(input.pointerLocked(), s.locked) << s.what;
  }
  PlayerWorld other;
  other.world->input().setPointerLocked(true);
  other.frames();
  // No frame runs between this call and the checks, so switching off must itself withdraw the
  // offer and free the pointer.
  other.controller->setEnabled(false);
  EXPECT_FALSE(other.world->input().pointerCaptureOffered()) << "a controller switched off";
  EXPECT_FALSE(other.world->input().pointerLocked());
}

// The mouse's look axes turn the view by the look sensitivity, as every device's do.
TEST(FPController, LookSensitivityScalesTheMouseAxes) {
  for (float sensitivity : {0.5f, 1.0f, 4.0f}) {
    PlayerWorld p;
    Data::Settings::Sensitivity(*p.world) = sensitivity;
    float before = p.cameraAngles().y;
    p.input->setAxis("Mouse X", 2);
    p.frames(10);
    // Ten frames of 2 units make 20 degrees, so the cases expect 10, 20 and 80. All stay below
    // 180, where the signed angle would wrap.
    EXPECT_NEAR(PlayerWorld::signedAngle(p.cameraAngles().y - before), 20 * sensitivity, 1e-2) << sensitivity;
  }
}
