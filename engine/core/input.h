#pragma once
// Named axes and buttons ("Horizontal", "Vertical", "Mouse X", "Mouse Y", "Run",
// "Interact", "ShoulderCheck", "Cancel"), touches, pointer lock and capture,
// and the kind of device in use. Sources (devices, the on-screen joystick,
// scripted input for tests and AI players) are polled once a frame; their axes
// add up and their buttons combine.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/math/types.h"

namespace qv {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// The kind of device a person plays with (None for input that no device made:
// scripted input, AI players). The display shows the touch controls only to a
// person on a touch screen, and the pause menu the controls of the device in use.
enum class InputDevice { None, KeyboardMouse, Gamepad, Touch };

struct Touch {
  int fingerId = 0;
  Vec2 position;       // pixels, origin bottom-left
  Vec2 deltaPosition;  // since the last frame
  TouchPhase phase = TouchPhase::Began;
};

struct InputFrame {
  std::map<std::string, float> axes;
  std::set<std::string> buttons;  // held this frame
  std::vector<Touch> touches;
  bool hasPointer = false;
  Vec2 pointer;  // pixels, origin bottom-left
  // The device a source saw acting since its last poll: a finger that rests
  // without an event of its own does not take it back from a key or the mouse.
  InputDevice device = InputDevice::None;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void poll(InputFrame& frame) = 0;
};

// Input set by code: axes and held buttons stay until changed; taps last one frame.
class ScriptedInput final : public InputSource {
 public:
  void setAxis(const std::string& name, float value) { axes_[name] = value; }
  void hold(const std::string& button) { held_.insert(button); }
  void release(const std::string& button) { held_.erase(button); }
  void tap(const std::string& button) { taps_.insert(button); }
  void setTouches(std::vector<Touch> touches) { touches_ = std::move(touches); }
  void setPointer(Vec2 p) { pointer_ = p; hasPointer_ = true; }
  // Reports that device as acting at the next poll.
  void use(InputDevice device) { used_ = device; }
  void clear() { axes_.clear(); held_.clear(); taps_.clear(); touches_.clear(); }
  void poll(InputFrame& frame) override;
 private:
  std::map<std::string, float> axes_;
  std::set<std::string> held_, taps_;
  std::vector<Touch> touches_;
  Vec2 pointer_;
  bool hasPointer_ = false;
  InputDevice used_ = InputDevice::None;
};

class Input {
 public:
  void addSource(std::shared_ptr<InputSource> source);
  void removeSource(const InputSource* source);

  float axis(const std::string& name) const;
  bool button(const std::string& name) const;
  bool buttonDown(const std::string& name) const;  // went down this frame
  bool buttonUp(const std::string& name) const;    // went up this frame
  const std::vector<Touch>& touches() const { return current_.touches; }
  int touchCount() const { return int(current_.touches.size()); }
  Vec2 pointerPosition() const { return current_.pointer; }
  // Locked: the cursor is hidden and the mouse moves only the look axes, with
  // no edge to stop it. The devices follow this wish where they can and
  // withdraw it where they cannot (or when the window loses the focus).
  bool pointerLocked() const { return pointerLocked_; }
  void setPointerLocked(bool locked) { pointerLocked_ = locked; }
  // While offered (during play), a click into the view that is not on a widget
  // locks the pointer; withdrawing the offer also releases the pointer.
  bool pointerCaptureOffered() const { return captureOffered_; }
  void offerPointerCapture(bool offered);
  // The last kind of device that acted; None before any did.
  InputDevice deviceInUse() const { return deviceInUse_; }
  Vec2 screenSize() const { return screenSize_; }
  void setScreenSize(Vec2 size) { screenSize_ = size; }

  // Called by the world at the input step of each frame.
  void update();

 private:
  std::vector<std::shared_ptr<InputSource>> sources_;
  InputFrame current_, previous_;
  bool pointerLocked_ = false;
  bool captureOffered_ = false;
  InputDevice deviceInUse_ = InputDevice::None;
  Vec2 screenSize_{1280, 720};
};

}  // namespace qv
