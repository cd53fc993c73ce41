#pragma once
// What a person's devices mean to the game, whichever system reports them:
// each window backend (SDL's on the desktop, the browser's html5 events in
// web/) turns its own events into these calls, in screen pixels with the
// origin at the lower left, and this feeds the named axes and buttons, the
// widgets' events, the device in use and the pointer's capture:
//
//   Horizontal, Vertical  A/D, W/S, the arrows; a finger on the on-screen
//                         joystick ("JoystickArea"); a pad's left stick
//   Mouse X, Mouse Y      the mouse's motion, locked or not; a finger more than
//                         lookMargin right of the joystick (the look finger);
//                         a pad's right stick
//   Interact              E, the left mouse button (not over a widget), a
//                         finger on the on-screen button that names it
//   Run                   Shift; its on-screen button
//   ShoulderCheck         Q; its on-screen button
//   Cancel                Escape
//
// Pointer capture: while the world offers it, a left click into the view (not
// on a widget) asks for the pointer locked; that click does not interact.
// Losing the focus releases it. syncPointerLock brings the real pointer to the
// world's wish through the backend's PointerLockDevice, which reports what it
// managed (setPointerLocked, pointerLockRefused).
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "engine/core/input.h"
#include "engine/core/ref.h"
#include "engine/ui/event_system.h"

namespace qv {

class World;
class SceneObject;

// The keys that play, by their place on the keyboard (so W A S D walk on
// every layout).
enum class PlayKey : uint8_t { W, A, S, D, Up, Down, Left, Right, E, Q, LeftShift, RightShift, Escape, Count };

// What a backend's gamepads add to a frame (sticks as -1..1, look in look units).
struct PadFrame {
  Vec2 move, look;
  std::set<std::string> buttons;
};

// What a window backend does to the real pointer.
class PointerLockDevice {
 public:
  enum class Answer { Locked, Asked, Refused };
  virtual ~PointerLockDevice() = default;
  // Locked at once, Asked (the answer comes later, through setPointerLocked
  // or pointerLockRefused) or Refused, with why.
  virtual Answer lockPointer(std::string& why) = 0;
  virtual void freePointer() = 0;
};

class DeviceControls {
 public:
  explicit DeviceControls(World& world);

  // Look units per pixel of mouse motion and per pixel of a look finger: a
  // swipe turns as far at any frame rate (the finger's is what it gave at 60
  // frames a second when it was scaled by the frame time).
  float mouseSensitivity = 0.1f;
  float touchLookSensitivity = 0.05f;
  // Pixels right of the joystick area that still belong to it: a thumb that
  // slips off the stick does not turn the view.
  static constexpr float lookMargin = 50;

  // A device acted in a way the calls below do not show (a key that plays no
  // part, a pad); they note their own device themselves.
  void used(InputDevice device);
  // A key went down or up; a widget key goes to the widgets.
  void playKey(PlayKey key, bool down);
  void widgetKey(ui::Key key, ui::KeyModifiers modifiers);
  void text(const std::string& utf8);
  // The mouse moved by motion (pixels, y up) to screen (which counts only
  // while the pointer is free).
  void mouseMove(Vec2 screen, Vec2 motion);
  // button: 0 left, 1 right, 2 middle.
  void mouseButton(Vec2 screen, int button, bool down);
  void scroll(Vec2 delta);
  void fingerDown(int64_t id, Vec2 screen);
  void fingerMove(int64_t id, Vec2 screen);
  void fingerUp(int64_t id, Vec2 screen, bool canceled = false);
  // The window lost the keyboard: keys released meanwhile never report it,
  // fingers down are cancelled, and a captured pointer goes free.
  void focusLost();

  // Locks or frees the real pointer as the world wishes, asking once until
  // the device answers.
  void syncPointerLock(PointerLockDevice& device);
  // Whether the pointer is locked now, as the backend managed to make it.
  void setPointerLocked(bool locked);
  // The lock was refused: the wish is withdrawn (said once), and the next
  // click into the view asks again.
  void pointerLockRefused(const std::string& why);
  bool pointerLocked() const { return pointerLocked_; }
  // A text input has the keyboard: keys type instead of playing.
  bool typing() const { return ui_.wantsTextInput(); }

  // The frame's axes, buttons, touches, pointer and device; pads adds what
  // the backend's gamepads hold now.
  void poll(InputFrame& frame, const PadFrame& pads = {});

 private:
  struct Finger {
    Vec2 start, position, previous;
    TouchPhase phase = TouchPhase::Began;
    enum class Role { None, Joystick, Look, Button } role = Role::None;
    std::string button;  // the on-screen button's name, for Role::Button
    float radius = 100;  // of the joystick as it was when the finger went down, for Role::Joystick
  };
  SceneObject* joystickArea();

  World& world_;
  ui::EventSystem& ui_;
  std::array<bool, size_t(PlayKey::Count)> held_{};
  // Went down since the last poll: a tap shorter than a frame still presses once.
  std::array<bool, size_t(PlayKey::Count)> tapped_{};
  // Went up since the last poll, and what the last poll reported: a key let go
  // and pressed again between two polls is reported up for one frame first,
  // so that two quick presses (on a slow frame) are two presses, not one hold.
  std::array<bool, size_t(PlayKey::Count)> released_{}, reported_{};
  Vec2 mouseDelta_, pointer_;
  bool hasPointer_ = false;
  bool leftMouse_ = false, leftMouseTapped_ = false, leftMouseInteracts_ = false;
  bool pointerLocked_ = false;
  bool lockAsked_ = false;    // waiting for the device's answer
  bool lockRefused_ = false;  // said once
  std::map<int64_t, Finger> fingers_;
  Ref<SceneObject> joystickArea_;
  InputDevice used_ = InputDevice::None;  // since the last poll
};

}  // namespace qv
