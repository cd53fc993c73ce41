#pragma once
// The desktop's input devices as one input source: keyboard and mouse (with
// pointer lock), gamepads through SDL's game controller (plugged in and out
// while running) and touch, feeding the named axes and buttons:
//
//   Horizontal, Vertical  A/D, W/S, the arrows; the left stick; a finger on the
//                         on-screen joystick ("JoystickArea")
//   Mouse X, Mouse Y      the mouse while the pointer is locked; the right stick;
//                         a second finger right of the joystick
//   Interact              E, the left mouse button (not over a widget); A
//   Run                   Shift; the right shoulder
//   ShoulderCheck         Q; the left shoulder
//   Cancel                Escape; Start
//
// The same events go to the widgets' event system as pointer, touch, key and
// text events.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/core/input.h"
#include "engine/core/ref.h"

union SDL_Event;
struct _SDL_GameController;

namespace qv {

class World;
class SceneObject;

class DeviceInput final : public InputSource {
 public:
  explicit DeviceInput(World& world);
  ~DeviceInput() override;

  // Look units per pixel of mouse motion, per frame (at 60 a second) of a
  // full stick, and per pixel of a look finger.
  float mouseSensitivity = 0.1f;
  float stickLookSpeed = 3.0f;
  float touchLookSensitivity = 0.2f;

  void setPixelScale(float scale) { pixelScale_ = scale; }
  void setScreenHeight(int height) { screenHeight_ = height; }
  // Takes one SDL event; returns true when the window was asked to close.
  bool handle(const SDL_Event& event);
  void poll(InputFrame& frame) override;

  int gamepadCount() const { return int(gamepads_.size()); }

 private:
  struct Finger {
    Vec2 start, position, previous;
    TouchPhase phase = TouchPhase::Began;
    enum class Role { None, Joystick, Look } role = Role::None;
  };
  Vec2 toScreen(float windowX, float windowY) const;
  Vec2 touchToScreen(float x, float y) const;
  void syncPointerLock();
  void syncTextInput();
  void fingerDown(int64_t id, Vec2 p);
  void openGamepad(int deviceIndex);

  World& world_;
  float pixelScale_ = 1;
  int screenHeight_ = 720;
  Vec2 mouseDelta_;
  Vec2 pointer_;
  bool hasPointer_ = false;
  bool leftMouse_ = false, leftMouseInteracts_ = false;
  bool pointerLocked_ = false;
  bool textInput_ = false;
  std::array<bool, 512> keys_{};  // held, by SDL scancode, as the key events said
  // Went down since the last poll: a tap shorter than a frame still presses once.
  std::array<bool, 512> tapped_{};
  bool leftMouseTapped_ = false;
  std::map<int, _SDL_GameController*> gamepads_;  // by joystick instance id
  std::map<int64_t, Finger> fingers_;
  std::vector<int64_t> endedFingers_;
  Ref<SceneObject> joystickArea_;
  InputDevice used_ = InputDevice::None;  // since the last poll
};

}  // namespace qv
