// The device controls that the browser's devices feed (no browser needed):
// keys by place, the mouse locked and free, and several fingers on the
// on-screen joystick and the look area right of it, in screen pixels.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"
#include "engine/window/device_controls.h"

using namespace qv;

namespace {

struct ControlsFixture : ::testing::Test {
  std::unique_ptr<World> world;
  std::unique_ptr<DeviceControls> controls;

  void SetUp() override {
    WorldOptions o;
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    world = std::make_unique<World>(o);
    registerWidgetComponents(world->registry());
    world->input().setScreenSize({1280, 720});
    Json doc = Json::parse(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "JoystickArea", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
                                                "pivot": [0, 0], "sizeDelta": [300, 300]}]},
      {"name": "Button", "components": [{"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1],
                                          "pivot": [1, 1], "sizeDelta": [200, 100]},
                                         {"type": "Image", "color": [1, 1, 1]}]},
      {"name": "Field", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
                                         "pivot": [0.5, 1], "sizeDelta": [200, 50]},
                                        {"type": "Image", "color": [1, 1, 1]}, {"type": "TextInput"}]}]}]})");
    SceneLoader(*world).instantiateScene(doc, "devices", 1);
    world->frame();
    controls = std::make_unique<DeviceControls>(*world);
  }

  InputFrame poll() {
    InputFrame f;
    controls->poll(f);
    return f;
  }
};

TEST_F(ControlsFixture, KeysWalkAndPressUnlessATextInputHasThem) {
  controls->playKey(PlayKey::W, true);
  controls->playKey(PlayKey::Left, true);
  controls->playKey(PlayKey::E, true);
  InputFrame f = poll();
  EXPECT_FLOAT_EQ(f.axes["Vertical"], 1);
  EXPECT_FLOAT_EQ(f.axes["Horizontal"], -1);
  EXPECT_EQ(f.buttons, (std::set<std::string>{"Interact"}));
  ui::EventSystem& widgets = ui::EventSystem::of(*world);
  widgets.setFocus(world->find("Canvas/Field"));
  EXPECT_TRUE(controls->typing()) << "the widgets say when keys type";
  f = poll();
  EXPECT_EQ(f.axes.count("Vertical"), 0u) << "typing a W does not walk";
  EXPECT_TRUE(f.buttons.empty());
  widgets.setFocus(nullptr);
  EXPECT_FALSE(controls->typing());
  controls->focusLost();
  EXPECT_TRUE(poll().axes.empty()) << "keys held when the page lost the focus are let go";
  controls->playKey(PlayKey::Escape, true);
  controls->playKey(PlayKey::Escape, false);
  EXPECT_EQ(poll().buttons, (std::set<std::string>{"Cancel"})) << "a tap between two frames presses once";
  EXPECT_TRUE(poll().buttons.empty());

  // Two presses in frames one after the other (a slow frame) stay two
  // presses: the key is up for a frame between them. A key held on, its
  // repeats included, stays down.
  auto tap = [&] {
    controls->playKey(PlayKey::Escape, true);
    controls->playKey(PlayKey::Escape, false);
  };
  tap();
  EXPECT_EQ(poll().buttons.count("Cancel"), 1u);
  tap();
  EXPECT_EQ(poll().buttons.count("Cancel"), 0u) << "let go in between";
  EXPECT_EQ(poll().buttons.count("Cancel"), 1u) << "the second press";
  EXPECT_EQ(poll().buttons.count("Cancel"), 0u);
  controls->playKey(PlayKey::W, true);
  poll();
  controls->playKey(PlayKey::W, true);  // a repeat
  EXPECT_FLOAT_EQ(poll().axes["Vertical"], 1);
  controls->playKey(PlayKey::W, false);
  EXPECT_EQ(poll().axes.count("Vertical"), 0u);
}

TEST_F(ControlsFixture, TheMouseLooksLockedOrNotAndAPressOnAWidgetIsTheWidgets) {
  controls->mouseMove({600, 300}, {40, 0});
  InputFrame f = poll();
  EXPECT_FLOAT_EQ(f.axes["Mouse X"], 4);
  EXPECT_FLOAT_EQ(f.pointer.x, 600) << "a free pointer also points";
  controls->setPointerLocked(true);
  controls->mouseMove({0, 0}, {40, -10});
  f = poll();
  EXPECT_FLOAT_EQ(f.axes["Mouse X"], 4);
  EXPECT_FLOAT_EQ(f.axes["Mouse Y"], -1);
  EXPECT_FLOAT_EQ(f.pointer.x, 600) << "a locked pointer stays where it was";
  controls->setPointerLocked(false);
  controls->mouseButton({1180, 670}, 0, true);  // on the button in the upper right corner
  f = poll();
  EXPECT_TRUE(f.buttons.empty());
  EXPECT_TRUE(f.hasPointer);
  controls->mouseButton({1180, 670}, 0, false);
  controls->mouseButton({640, 360}, 0, true);
  EXPECT_EQ(poll().buttons, (std::set<std::string>{"Interact"}));
}

TEST_F(ControlsFixture, OneFingerSteersOneLooksAndFurtherFingersAreOnlyTouches) {
  controls->fingerDown(7, {150, 150});   // on the joystick
  controls->fingerDown(9, {900, 400});   // right of it: looks
  controls->fingerDown(11, {1000, 200}); // a third finger: the look is taken
  controls->fingerDown(12, {100, 100});  // on the joystick again: it is taken too
  InputFrame f = poll();
  ASSERT_EQ(f.touches.size(), 4u);
  controls->fingerMove(7, {225, 300});
  controls->fingerMove(11, {1100, 250});
  controls->fingerMove(12, {300, 100});
  f = poll();
  EXPECT_NEAR(f.axes["Horizontal"], 0.5f, 1e-3f) << "75 px of a 150 px radius; the second joystick finger adds nothing";
  EXPECT_NEAR(f.axes["Vertical"], 1.0f, 1e-3f) << "clamped to a full push";
  EXPECT_EQ(f.axes.count("Mouse X"), 0u) << "only the look finger turns, and it rested";
  controls->fingerMove(9, {910, 395});
  f = poll();
  EXPECT_GT(f.axes["Mouse X"], 0);
  EXPECT_LT(f.axes["Mouse Y"], 0);

  // A cancelled joystick finger lets go like a lifted one, and the joystick
  // is free again for the next finger.
  controls->fingerUp(7, {225, 300}, true);
  f = poll();
  ASSERT_EQ(f.touches.size(), 4u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Canceled);
  f = poll();
  EXPECT_EQ(f.touches.size(), 3u);
  EXPECT_EQ(f.axes.count("Horizontal"), 0u);
  controls->fingerDown(13, {150, 150});
  controls->fingerMove(13, {150, 225});
  poll();
  EXPECT_NEAR(poll().axes["Vertical"], 0.5f, 1e-3f);
}

// A window that loses the focus hears no more of the fingers on it (SDL on
// Wayland drops a compositor's cancel, a touch screen unplugged ends no
// touch): they are let go as cancelled, or a joystick finger would walk on
// and a look finger keep the look taken until the same ids come back.
TEST_F(ControlsFixture, FingersDownWhenTheFocusGoesAreCancelled) {
  controls->fingerDown(7, {150, 150});  // the joystick
  controls->fingerDown(9, {900, 400});  // the look
  controls->fingerMove(7, {150, 300});
  poll();
  ASSERT_NEAR(poll().axes["Vertical"], 1.0f, 1e-3f);
  controls->focusLost();
  InputFrame f = poll();
  ASSERT_EQ(f.touches.size(), 2u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Canceled);
  EXPECT_EQ(f.touches[1].phase, TouchPhase::Canceled);
  EXPECT_EQ(f.axes.count("Vertical"), 0u) << "the joystick finger no longer walks";
  controls->fingerUp(7, {150, 300});  // a late lift of a finger already let go
  EXPECT_TRUE(poll().touches.empty());

  controls->fingerDown(21, {150, 150});
  controls->fingerDown(22, {900, 400});
  poll();
  controls->fingerMove(21, {225, 150});
  controls->fingerMove(22, {920, 400});
  f = poll();
  EXPECT_NEAR(f.axes["Horizontal"], 0.5f, 1e-3f) << "the joystick is free for the next finger";
  EXPECT_GT(f.axes["Mouse X"], 0) << "and so is the look";
}

// One lock logic for both backends: a device that answers later is asked
// once, a refusal withdraws the wish (said once), and a free wish frees.
TEST_F(ControlsFixture, ThePointerLockIsAskedOnceAndARefusalWithdrawsTheWish) {
  struct Device final : PointerLockDevice {
    Answer answer = Answer::Asked;
    int asked = 0, freed = 0;
    Answer lockPointer(std::string& why) override {
      ++asked;
      why = "not now";
      return answer;
    }
    void freePointer() override { ++freed; }
  } device;
  auto log = world->log().capture();
  Input& input = world->input();
  input.setPointerLocked(true);
  controls->syncPointerLock(device);
  controls->syncPointerLock(device);
  EXPECT_EQ(device.asked, 1) << "waits for the answer";
  controls->setPointerLocked(true);
  EXPECT_TRUE(controls->pointerLocked());
  input.setPointerLocked(false);
  controls->syncPointerLock(device);
  EXPECT_EQ(device.freed, 1);
  EXPECT_FALSE(controls->pointerLocked());

  for (auto answer : {PointerLockDevice::Answer::Asked, PointerLockDevice::Answer::Refused}) {
    device.answer = answer;
    input.setPointerLocked(true);
    controls->syncPointerLock(device);
    if (answer == PointerLockDevice::Answer::Asked) controls->pointerLockRefused("the browser refused it");
    EXPECT_FALSE(input.pointerLocked()) << "the next click asks again";
    EXPECT_FALSE(controls->pointerLocked());
  }
  EXPECT_EQ(log->count(LogLevel::Warning, "The pointer cannot be locked"), 1) << "said once";
  device.answer = PointerLockDevice::Answer::Locked;
  input.setPointerLocked(true);
  controls->syncPointerLock(device);
  EXPECT_TRUE(controls->pointerLocked()) << "a refused ask does not block the next";
}

}  // namespace
