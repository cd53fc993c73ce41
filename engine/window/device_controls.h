#pragma once
// What a window backend's devices mean to the game, whichever system reports
// them: the backend turns its own events (the browser's html5 events here)
// into these calls, in screen pixels with the origin at the lower left, and
// this feeds the named axes and buttons, and the widgets' events:
//
//   Horizontal, Vertical  A/D, W/S, the arrows; a finger on the on-screen
//                         joystick ("JoystickArea")
//   Mouse X, Mouse Y      the mouse while the pointer is locked; a second
//                         finger right of the joystick
//   Interact              E, the left mouse button (not over a widget)
//   Run                   Shift
//   ShoulderCheck         Q
//   Cancel                Escape
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/input.h"
#include "engine/core/ref.h"
#include "engine/ui/event_system.h"

namespace qv {

class World;
class SceneObject;

// The keys that play, by their place on the keyboard (so W A S D walk on
// every layout).
enum class PlayKey : uint8_t { W, A, S, D, Up, Down, Left, Right, E, Q, LeftShift, RightShift, Escape, Count };

class DeviceControls {
 public:
  explicit DeviceControls(World& world);

  // Look units per pixel of mouse motion and per pixel of a look finger.
  float mouseSensitivity = 0.1f;
  float touchLookSensitivity = 0.2f;

  // A key went down or up; a widget key (may be absent) goes to the widgets.
  void playKey(PlayKey key, bool down);
  void widgetKey(ui::Key key, ui::KeyModifiers modifiers);
  void text(const std::string& utf8);
  // Motion while the pointer is locked (pixels; y up).
  void lockedMotion(Vec2 delta);
  void pointerMove(Vec2 screen);
  // button: 0 left, 1 right, 2 middle.
  void pointerButton(Vec2 screen, int button, bool down);
  void scroll(Vec2 delta);
  void fingerDown(int64_t id, Vec2 screen);
  void fingerMove(int64_t id, Vec2 screen);
  void fingerUp(int64_t id, Vec2 screen, bool canceled);
  // The window lost the keyboard: keys released meanwhile never report it.
  void focusLost();

  // Whether the pointer is locked now, as the backend managed to make it.
  void setPointerLocked(bool locked);
  bool pointerLocked() const { return pointerLocked_; }
  bool typing() const { return typing_; }
  void setTyping(bool typing) { typing_ = typing; }

  // The frame's axes, buttons, touches and pointer.
  void poll(InputFrame& frame);

 private:
  struct Finger {
    Vec2 start, position, previous;
    TouchPhase phase = TouchPhase::Began;
    enum class Role { None, Joystick, Look } role = Role::None;
  };
  SceneObject* joystickArea();

  World& world_;
  ui::EventSystem& ui_;
  std::array<bool, size_t(PlayKey::Count)> held_{};
  // Went down since the last poll: a tap shorter than a frame still presses once.
  std::array<bool, size_t(PlayKey::Count)> tapped_{};
  Vec2 mouseDelta_, pointer_;
  bool hasPointer_ = false;
  bool leftMouse_ = false, leftMouseTapped_ = false, leftMouseInteracts_ = false;
  bool pointerLocked_ = false;
  bool typing_ = false;
  std::map<int64_t, Finger> fingers_;
  Ref<SceneObject> joystickArea_;
};

}  // namespace qv
