#pragma once
// A world shown on the desktop: its window, the OpenGL renderer as the
// world's render backend, and the devices as an input source. Closing puts
// the recorder back before the context goes, so the world outlives it safely.
#include <functional>
#include <memory>
#include <string>

#include "engine/render/gl/gl_renderer.h"
#include "engine/window/device_input.h"
#include "engine/window/window.h"

namespace qv {
class World;
}

// Whether the devices play the world (its named axes, buttons and widgets),
// or the window's events go only to whoever pumps them (an onlooker's keys
// must not reach the players of the world it shows).
enum class DeviceRouting { World, Caller };

class Graphics {
 public:
  using EventHandler = std::function<void(const SDL_Event&)>;

  // offscreen: a hidden window whose renderer draws into a picture of the
  // window's size (screenshots, tests). Null with the reason on failure.
  static std::unique_ptr<Graphics> open(qv::World& world, const qv::WindowOptions& options, bool offscreen,
                                        std::string& error, DeviceRouting routing = DeviceRouting::World);
  ~Graphics();

  qv::Window& window() { return *window_; }
  qv::gl::GlRenderer& renderer() { return *renderer_; }
  // Null while the devices go to the caller.
  qv::DeviceInput* input() { return input_.get(); }
  // Hands the devices to the world (its axes, buttons and widgets) or takes
  // them back for the caller alone; what they held is let go either way.
  void routeDevices(DeviceRouting routing);
  // Follows the drawable's size: the screen of cameras, widgets and input.
  void syncSize();
  // Takes the pending window events; false once the window was asked to
  // close. F11 and Alt+Enter toggle fullscreen; every other event also goes
  // to handler when one is given.
  bool pumpEvents(const EventHandler& handler = {});
  // Writes the last frame as a PNG. False with the reason.
  bool writeScreenshot(const std::string& path, std::string& error);

 private:
  Graphics(qv::World& world) : world_(world) {}
  qv::World& world_;
  std::unique_ptr<qv::Window> window_;
  qv::gl::GlRenderer* renderer_ = nullptr;  // owned by the world's render system
  std::shared_ptr<qv::DeviceInput> input_;
  bool offscreen_ = false;
  int offscreenWidth_ = 0, offscreenHeight_ = 0;
};

// Writes RGBA8 pixels (rows from the bottom, as OpenGL reads them) as a PNG.
bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, std::string& error);
