// The desktop devices as an input source, fed SDL events as the devices
// would send them (no display needed): keys and buttons to the named axes and
// buttons, a mouse press over a widget left to the widget, and touch on the
// on-screen joystick and the look area right of it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>

#include "engine/core/world.h"
#include "engine/ui/image.h"
#include "engine/ui/register.h"
#include "engine/window/device_input.h"

using namespace qv;

namespace {

struct DeviceFixture : ::testing::Test {
  std::unique_ptr<World> world;
  std::unique_ptr<DeviceInput> devices;

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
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
      {"name": "Rennen", "components": [{"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0],
                                          "pivot": [1, 0], "sizeDelta": [100, 100]},
                                         {"type": "Image", "color": [1, 1, 1]},
                                         {"type": "OnScreenButton", "button": "Run"}],
       "children": [{"name": "Symbol", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
                                                       "anchorMax": [1, 1]}, {"type": "Text", "text": "R"}]}]}]}]})");
    SceneLoader(*world).instantiateScene(doc, "devices", 1);
    world->frame();
    devices = std::make_unique<DeviceInput>(*world);
    devices->setScreenHeight(720);
  }
  void TearDown() override {
    devices.reset();
    world.reset();
  }

  InputFrame poll() {
    InputFrame f;
    devices->poll(f);
    return f;
  }
  void key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    devices->handle(e);
  }
  // Window coordinates: y runs down from the top.
  void mouseButton(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    devices->handle(e);
  }
  // Screen pixels, y up, as the widgets see them.
  void finger(Uint32 type, int id, Vec2 screen) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = screen.x / 1280.0f;
    e.tfinger.y = 1 - screen.y / 720.0f;
    devices->handle(e);
  }
};

TEST_F(DeviceFixture, KeysMoveAndPressTheNamedAxesAndButtons) {
  struct Case {
    std::vector<SDL_Scancode> held;
    float horizontal, vertical;
    std::set<std::string> buttons;
  };
  const Case cases[] = {
      {{SDL_SCANCODE_W}, 0, 1, {}},
      {{SDL_SCANCODE_DOWN}, 0, -1, {}},
      {{SDL_SCANCODE_A, SDL_SCANCODE_W}, -1, 1, {}},
      {{SDL_SCANCODE_LEFT, SDL_SCANCODE_D}, 0, 0, {}},
      {{SDL_SCANCODE_RIGHT, SDL_SCANCODE_D}, 1, 0, {}},  // two keys one way still make a full axis
      {{SDL_SCANCODE_E, SDL_SCANCODE_LSHIFT}, 0, 0, {"Interact", "Run"}},
      {{SDL_SCANCODE_Q, SDL_SCANCODE_ESCAPE}, 0, 0, {"ShoulderCheck", "Cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.buttons));
    for (SDL_Scancode k : c.held) key(k, true);
    InputFrame f = poll();
    EXPECT_FLOAT_EQ(f.axes["Horizontal"], c.horizontal);
    EXPECT_FLOAT_EQ(f.axes["Vertical"], c.vertical);
    EXPECT_EQ(f.buttons, c.buttons);
    for (SDL_Scancode k : c.held) key(k, false);
    EXPECT_TRUE(poll().buttons.empty()) << "released keys hold nothing";
  }
  key(SDL_SCANCODE_W, true);
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  devices->handle(lost);
  EXPECT_EQ(poll().axes.count("Vertical"), 0u) << "a key held while the window lost the focus is let go";
}

// A press and its release between two frames (a quick tap, or a slow frame)
// still holds the button for that one frame, so Escape and a click are not lost.
TEST_F(DeviceFixture, ATapBetweenTwoFramesPressesForOneFrame) {
  key(SDL_SCANCODE_ESCAPE, true);
  key(SDL_SCANCODE_ESCAPE, false);
  key(SDL_SCANCODE_W, true);
  key(SDL_SCANCODE_W, false);
  mouseButton(640, 360, true);
  mouseButton(640, 360, false);
  InputFrame f = poll();
  EXPECT_EQ(f.buttons, (std::set<std::string>{"Cancel", "Interact"}));
  EXPECT_FLOAT_EQ(f.axes["Vertical"], 1);
  InputFrame next = poll();
  EXPECT_TRUE(next.buttons.empty()) << "for one frame only";
  EXPECT_EQ(next.axes.count("Vertical"), 0u);
  mouseButton(1180, 50, true);  // a tap on the widget stays the widget's
  mouseButton(1180, 50, false);
  EXPECT_TRUE(poll().buttons.empty());
}

TEST_F(DeviceFixture, TheLeftMouseButtonInteractsExceptOnAWidget) {
  mouseButton(640, 360, true);
  EXPECT_EQ(poll().buttons, (std::set<std::string>{"Interact"}));
  mouseButton(640, 360, false);
  EXPECT_TRUE(poll().buttons.empty());
  mouseButton(1180, 50, true);  // on the button in the upper right corner
  InputFrame f = poll();
  EXPECT_TRUE(f.buttons.empty()) << "the press belongs to the widget";
  EXPECT_TRUE(f.hasPointer);
  EXPECT_FLOAT_EQ(f.pointer.y, 670) << "the pointer in screen pixels from the bottom";
  mouseButton(1180, 50, false);
}

TEST_F(DeviceFixture, TouchSteersOnTheJoystickAndLooksWithASecondFingerRightOfIt) {
  finger(SDL_FINGERDOWN, 1, {150, 150});  // inside the joystick area
  InputFrame f = poll();
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Began);
  finger(SDL_FINGERMOTION, 1, {225, 300});
  f = poll();
  EXPECT_NEAR(f.axes["Horizontal"], 0.5f, 1e-3f) << "75 px of a 150 px radius";
  EXPECT_NEAR(f.axes["Vertical"], 1.0f, 1e-3f) << "clamped to a full push";
  EXPECT_EQ(f.touches[0].phase, TouchPhase::Moved);

  finger(SDL_FINGERDOWN, 2, {900, 400});  // right of the joystick: looks
  poll();
  finger(SDL_FINGERMOTION, 2, {910, 395});
  f = poll();
  EXPECT_EQ(f.touches.size(), 2u);
  EXPECT_GT(f.axes["Mouse X"], 0);
  EXPECT_LT(f.axes["Mouse Y"], 0);
  EXPECT_NEAR(f.axes["Horizontal"], 0.5f, 1e-3f) << "the joystick finger still steers";

  finger(SDL_FINGERUP, 1, {225, 300});
  f = poll();
  EXPECT_EQ(f.touches.size(), 2u) << "an ended touch is reported once";
  f = poll();
  EXPECT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.axes.count("Horizontal"), 0u);
  EXPECT_EQ(f.axes.count("Mouse X"), 0u) << "a resting look finger turns nothing";
}

// A finger that goes down on an on-screen button holds that button as long
// as it stays, wherever it slides, and is neither a touch of the view nor the
// look finger; a look finger beside it still looks. A hidden button (its
// image off) leaves the finger to the view.
TEST_F(DeviceFixture, AFingerOnAnOnScreenButtonHoldsItAndLooksNowhere) {
  finger(SDL_FINGERDOWN, 1, {1230, 50});  // on "Rennen", in the lower right corner (on its symbol)
  InputFrame f = poll();
  EXPECT_EQ(f.buttons, (std::set<std::string>{"Run"}));
  EXPECT_TRUE(f.touches.empty()) << "the finger is the button's, not the view's";
  finger(SDL_FINGERMOTION, 1, {1100, 200});  // slid off the button: still held, still no look
  finger(SDL_FINGERDOWN, 2, {900, 400});     // the look finger beside it
  poll();
  finger(SDL_FINGERMOTION, 2, {920, 400});
  f = poll();
  EXPECT_EQ(f.buttons, (std::set<std::string>{"Run"}));
  EXPECT_GT(f.axes["Mouse X"], 0) << "the second finger still looks";
  ASSERT_EQ(f.touches.size(), 1u);
  EXPECT_EQ(f.touches[0].fingerId, 2);
  finger(SDL_FINGERUP, 1, {1100, 200});
  EXPECT_EQ(poll().buttons.count("Run"), 1u) << "held in the frame the finger left";
  EXPECT_TRUE(poll().buttons.empty());

  finger(SDL_FINGERDOWN, 3, {1230, 50});  // a tap between two frames presses once
  finger(SDL_FINGERUP, 3, {1230, 50});
  EXPECT_EQ(poll().buttons, (std::set<std::string>{"Run"}));
  EXPECT_TRUE(poll().buttons.empty());

  finger(SDL_FINGERUP, 2, {920, 400});
  poll();
  world->find("Canvas/Rennen")->getComponent<ui::Image>()->setEnabled(false);
  finger(SDL_FINGERDOWN, 4, {1230, 50});
  poll();
  finger(SDL_FINGERMOTION, 4, {1240, 50});
  f = poll();
  EXPECT_TRUE(f.buttons.empty()) << "a hidden button holds nothing";
  EXPECT_GT(f.axes["Mouse X"], 0) << "the finger looks instead";
}

// Which device a person used last, for screens that show its controls: a
// frame without use keeps the last one; a stick in its dead zone is no use.
TEST_F(DeviceFixture, EachFrameNamesTheDeviceUsedLast) {
  EXPECT_EQ(poll().device, InputDevice::None);
  key(SDL_SCANCODE_W, true);
  EXPECT_EQ(poll().device, InputDevice::KeyboardMouse);
  key(SDL_SCANCODE_W, false);
  EXPECT_EQ(poll().device, InputDevice::None) << "a key let go is no new use";

  SDL_Event stick{};
  stick.type = SDL_CONTROLLERAXISMOTION;
  stick.caxis.value = 2000;  // resting
  devices->handle(stick);
  EXPECT_EQ(poll().device, InputDevice::None);
  stick.caxis.value = 20000;
  devices->handle(stick);
  EXPECT_EQ(poll().device, InputDevice::Gamepad);

  finger(SDL_FINGERDOWN, 1, {150, 150});
  EXPECT_EQ(poll().device, InputDevice::Touch);
  finger(SDL_FINGERUP, 1, {150, 150});
  mouseButton(640, 360, true);
  EXPECT_EQ(poll().device, InputDevice::KeyboardMouse) << "the latest event counts";

  // The world keeps the last device across frames without use.
  world->input().addSource(std::shared_ptr<InputSource>(devices.get(), [](InputSource*) {}));
  finger(SDL_FINGERDOWN, 2, {900, 400});
  world->frame();
  EXPECT_EQ(world->input().deviceInUse(), InputDevice::Touch);
  world->frame();
  EXPECT_EQ(world->input().deviceInUse(), InputDevice::Touch);
  world->input().removeSource(devices.get());
}

}  // namespace

namespace {

struct PointerFixture : DeviceFixture {
  std::shared_ptr<qv::LogCapture> log;
  void SetUp() override {
    DeviceFixture::SetUp();
    log = world->log().capture();
  }
  void motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 640 + dx;
    e.motion.y = 360 + dy;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    devices->handle(e);
  }
  void window(SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    devices->handle(e);
  }
};

}  // namespace

// The look axes carry the mouse's motion whether the pointer is locked or
// not: right is positive X, up positive Y, a tenth of a look unit a pixel.
TEST_F(PointerFixture, MouseMotionReachesTheLookAxesLockedOrNot) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "free");
    world->input().setPointerLocked(locked);
    poll();
    motion(30, -10);
    motion(20, 0);
    InputFrame f = poll();
    EXPECT_NEAR(f.axes["Mouse X"], 5.0f, 1e-4f);
    EXPECT_NEAR(f.axes["Mouse Y"], 1.0f, 1e-4f);
    EXPECT_EQ(poll().axes.count("Mouse X"), 0u) << "motion counts in one frame only";
  }
  world->input().setPointerLocked(false);
  poll();
  window(SDL_WINDOWEVENT_ENTER);
  motion(-900, 0);  // measured from where the free pointer left the window
  motion(10, 0);
  EXPECT_NEAR(poll().axes["Mouse X"], 1.0f, 1e-4f) << "the way back into the window is no look";
}

// Capture as a desktop game does it: a click into the view locks the pointer
// while the world offers it, and only captures; a click on a widget or
// without the offer does not. Losing the focus, or the offer withdrawn,
// releases it.
TEST_F(PointerFixture, AClickIntoTheViewCapturesThePointerWhileOffered) {
  Input& input = world->input();
  struct Case {
    const char* what;
    bool offered;
    int x, y;  // window pixels
    bool locks, interacts;
  };
  for (const Case& c : {Case{"no offer: the click interacts", false, 640, 360, false, true},
                        Case{"offered: the click captures", true, 640, 360, true, false},
                        Case{"offered, on a widget", true, 1180, 50, false, false}}) {
    SCOPED_TRACE(c.what);
    input.offerPointerCapture(c.offered);
    mouseButton(c.x, c.y, true);
    EXPECT_EQ(input.pointerLocked(), c.locks);
    InputFrame f = poll();
    EXPECT_EQ(f.buttons.count("Interact") != 0, c.interacts);
    mouseButton(c.x, c.y, false);
    poll();
    input.setPointerLocked(false);
  }
  input.offerPointerCapture(true);
  mouseButton(640, 360, true);
  mouseButton(640, 360, false);
  ASSERT_TRUE(input.pointerLocked());
  mouseButton(100, 600, true);  // once captured, the button interacts, wherever the hidden cursor was
  EXPECT_EQ(poll().buttons.count("Interact"), 1u);
  mouseButton(100, 600, false);

  window(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_FALSE(input.pointerLocked()) << "another window took the focus";
  mouseButton(640, 360, true);
  mouseButton(640, 360, false);
  EXPECT_TRUE(input.pointerLocked()) << "a click back into the view captures it again";
  input.offerPointerCapture(false);
  EXPECT_FALSE(input.pointerLocked()) << "the offer withdrawn takes the pointer back";
}

// Where the platform refuses to lock (here: no video at all), the wish is
// taken back with one warning, and the pointer keeps working free.
TEST_F(PointerFixture, ALockThePlatformRefusesIsWithdrawnWithAWarning) {
  world->input().setPointerLocked(true);
  poll();
  EXPECT_FALSE(world->input().pointerLocked());
  world->input().setPointerLocked(true);
  poll();
  EXPECT_EQ(log->count(LogLevel::Warning, "The pointer cannot be locked"), 1) << "said once";
}

// Each poll says which device acted since the last one, so the world knows
// the device in use (the display shows the touch controls by it).
TEST_F(PointerFixture, EachPollSaysWhichDeviceActed) {
  struct Step {
    const char* what;
    std::function<void()> act;
    InputDevice device;
  };
  const Step steps[] = {
      {"a finger", [&] { finger(SDL_FINGERDOWN, 1, {900, 300}); }, InputDevice::Touch},
      {"nothing", [] {}, InputDevice::None},
      {"a key", [&] { key(SDL_SCANCODE_W, true); }, InputDevice::KeyboardMouse},
      {"mouse motion after a touch", [&] { finger(SDL_FINGERDOWN, 2, {950, 300}); motion(3, 0); },
       InputDevice::KeyboardMouse},
      {"a click", [&] { mouseButton(640, 360, true); }, InputDevice::KeyboardMouse},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(poll().device, s.device) << s.what;
  }
}
