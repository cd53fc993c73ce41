#pragma once
// The browser's devices as one input source: the keyboard (keys by their
// place), the mouse on the canvas, the wheel and touches with several
// fingers, through the shared device controls (device_controls.h) into the
// named axes, buttons, widgets' events, the device in use and the pointer's
// capture. The lock is asked of the browser during the click that captures
// it; the browser lets it go by itself on Escape, which counts as Escape.
// F11 and Alt+Enter ask for fullscreen.
#include <memory>

#include "engine/core/input.h"
#include "engine/window/device_controls.h"

namespace qv {

class BrowserWindow;
class World;

class BrowserInput final : public InputSource, PointerLockDevice {
 public:
  BrowserInput(World& world, BrowserWindow& window);
  ~BrowserInput() override;
  BrowserInput(const BrowserInput&) = delete;
  BrowserInput& operator=(const BrowserInput&) = delete;

  void poll(InputFrame& frame) override;
  DeviceControls& controls() { return controls_; }

  // The browser's callbacks (not for callers); true when the page should not
  // also act on the event (scrolling, the browser's own keys).
  bool onKey(const void* event, bool down);
  bool onMouse(const void* event, int kind);
  bool onWheel(const void* event);
  bool onTouch(const void* event, int kind);
  void onPointerLock(bool active);
  void onPointerLockRefused();
  void onBlur();

 private:
  Vec2 toScreen(long cssX, long cssY) const;
  Answer lockPointer(std::string& why) override;
  void freePointer() override;

  World& world_;
  BrowserWindow& window_;
  DeviceControls controls_;
  double lastEscape_ = -1e9;  // when the page last saw Escape go down (ms)
};

}  // namespace qv
