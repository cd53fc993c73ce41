#pragma once
// The desktop's input devices as one input source: keyboard and mouse (with
// pointer lock), gamepads through SDL's game controller (plugged in and out
// while running) and touch.
//
// The named axes and buttons, the widgets' events, the device in use and the
// pointer's capture are the shared device controls' (device_controls.h); this
// turns SDL's events into them and adds what is SDL's own: the gamepads
// (the left stick walks, the right one looks; A interacts, the right shoulder
// runs, the left one checks the shoulder, Start cancels), the relative mouse
// mode that locks the pointer, and text input while a text field has the focus.
#include <map>

#include "engine/core/input.h"
#include "engine/window/device_controls.h"

union SDL_Event;
struct _SDL_GameController;

namespace qv {

class World;

class DeviceInput final : public InputSource, PointerLockDevice {
 public:
  explicit DeviceInput(World& world);
  ~DeviceInput() override;

  // Look units per frame (at 60 a second) of a full stick.
  float stickLookSpeed = 3.0f;

  void setPixelScale(float scale) { pixelScale_ = scale; }
  void setScreenHeight(int height) { screenHeight_ = height; }
  // Takes one SDL event; returns true when the window was asked to close.
  bool handle(const SDL_Event& event);
  void poll(InputFrame& frame) override;

  int gamepadCount() const { return int(gamepads_.size()); }
  DeviceControls& controls() { return controls_; }

 private:
  Vec2 toScreen(float windowX, float windowY) const;
  Vec2 touchToScreen(float x, float y) const;
  Answer lockPointer(std::string& why) override;
  void freePointer() override;
  void syncTextInput();
  void openGamepad(int deviceIndex);
  PadFrame readGamepads() const;

  World& world_;
  DeviceControls controls_;
  float pixelScale_ = 1;
  int screenHeight_ = 720;
  bool enteredSinceMotion_ = false;
  bool textInput_ = false;
  std::map<int, _SDL_GameController*> gamepads_;  // by joystick instance id
};

}  // namespace qv
