#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context,
// resizable, aware of high-DPI screens, with vertical sync where the driver
// offers it. Opening fails with a clear reason (no display, no OpenGL 3.3)
// instead of a crash.
#include <memory>
#include <string>

struct SDL_Window;

namespace qv {

struct WindowOptions {
  std::string title = "Quorvane";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool hidden = false;  // for screenshots: nothing shows on the desktop
  bool vsync = true;
};

class Window {
 public:
  // Null with the reason in error when no window or context can be had.
  static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The drawable in pixels (larger than the window's size on high-DPI screens).
  void drawableSize(int& width, int& height) const;
  // Drawable pixels per window unit.
  float pixelScale() const;
  // Shows the frame drawn; waits for the display when vertical sync is on.
  void swap();
  bool vsync() const { return vsync_; }
  bool fullscreen() const { return fullscreen_; }
  void setFullscreen(bool on);
  void toggleFullscreen() { setFullscreen(!fullscreen_); }
  void setTitle(const std::string& title);
  // The context's version text, as the driver reports it.
  const std::string& glVersion() const { return glVersion_; }
  SDL_Window* handle() const { return window_; }

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool vsync_ = false;
  bool fullscreen_ = false;
  std::string glVersion_;
};

// Whether a display can be reached at all (SDL's video subsystem starts).
bool displayAvailable(std::string& reason);

}  // namespace qv
