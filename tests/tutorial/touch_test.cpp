// The tutorial played on a touch screen through the desktop's devices, fed
// SDL's finger events (no display needed): the on-screen buttons of the
// display hold their named buttons and never turn the view, and a finger
// right of the joystick still looks.
#include <SDL.h>

#include <cmath>

#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/window/device_input.h"
#include "src/core/local_player.h"
#include "tests/tutorial/tutorial_fixture.h"

namespace tutorial_test {
namespace {

struct TouchTutorial : ::testing::Test {
  TutorialWorld t;
  std::shared_ptr<qv::DeviceInput> devices;

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    t.launch();
    devices = std::make_shared<qv::DeviceInput>(*t.world);
    devices->setScreenHeight(int(t.world->input().screenSize().y));
    t.world->input().addSource(devices);
  }
  void TearDown() override {
    t.world->input().removeSource(devices.get());
    devices.reset();
  }

  // Screen pixels, y up.
  void finger(Uint32 type, int id, qv::Vec2 screen) {
    qv::Vec2 size = t.world->input().screenSize();
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = screen.x / size.x;
    e.tfinger.y = 1 - screen.y / size.y;
    devices->handle(e);
  }
  // The body stands facing where the view looks.
  float yaw() const { return LocalPlayer::object(*t.world)->eulerAngles().y; }
  qv::Vec2 centreOf(const std::string& path) const {
    qv::SceneObject* o = t.find(path);
    if (!o) o = t.world->findIncludingInactive(path);
    EXPECT_TRUE(o) << path;
    return o ? qv::ui::screenCenterOf(*o).value_or(qv::Vec2{}) : qv::Vec2{};
  }
};

TEST_F(TouchTutorial, TheOnScreenButtonsHoldTheirButtonsAndTheLookFingerStillLooks) {
  // The first touch shows the touch controls.
  finger(SDL_FINGERDOWN, 1, centreOf("JoystickArea"));
  t.run(0.1);
  finger(SDL_FINGERUP, 1, centreOf("JoystickArea"));
  t.run(0.1);
  ASSERT_TRUE(t.find("Canvas Overlay/MobileButtons")) << "the touch controls are not shown after a touch";
  // Nothing is focused at the start, so the driver keeps the interact
  // button's picture off; shown, it takes the finger.
  qv::SceneObject* interact = t.find("Canvas Overlay/MobileButtons/Interagieren");
  ASSERT_TRUE(interact && LocalPlayer::object(*t.world));
  interact->getComponent<qv::ui::Image>()->setEnabled(true);

  const std::pair<const char*, const char*> buttons[] = {
      {"Canvas Overlay/MobileButtons/Interagieren", "Interact"},
      {"Canvas Overlay/MobileButtons/Rennen", "Run"},
      {"Canvas Overlay/MobileButtons/Kopf drehen", "ShoulderCheck"},
  };
  int id = 10;
  for (auto [path, name] : buttons) {
    SCOPED_TRACE(path);
    qv::Vec2 at = centreOf(path);
    float before = yaw();
    finger(SDL_FINGERDOWN, ++id, at);
    bool heldThroughout = true;
    for (int step = 1; step <= 20; ++step) {
      // A thumb resting on a button wanders a little.
      finger(SDL_FINGERMOTION, id, at + qv::Vec2{float(step), float(step % 3)});
      t.world->frame(1.0 / 60.0);
      heldThroughout = heldThroughout && t.world->input().button(name);
    }
    EXPECT_TRUE(heldThroughout) << name << " is not held while the finger is on its button";
    EXPECT_NEAR(yaw(), before, 1e-3f) << "a finger on a button turned the view";
    finger(SDL_FINGERUP, id, at);
    t.run(2.0 / 60.0);
    EXPECT_FALSE(t.world->input().button(name)) << name << " is held after the finger left";
  }

  // A finger in the open right of the joystick turns the view.
  qv::Vec2 size = t.world->input().screenSize();
  qv::Vec2 look{size.x * 0.6f, size.y * 0.5f};
  float before = yaw();
  finger(SDL_FINGERDOWN, ++id, look);
  for (int step = 1; step <= 20; ++step) {
    finger(SDL_FINGERMOTION, id, look + qv::Vec2{step * 6.0f, 0});
    t.world->frame(1.0 / 60.0);
  }
  finger(SDL_FINGERUP, id, look);
  float turned = std::abs(std::remainder(yaw() - before, 360.0f));
  EXPECT_GT(turned, 2) << "the look finger did not turn the view";
}

}  // namespace
}  // namespace tutorial_test
