#pragma once
// The browser's window: the page's canvas, which fills the page and follows
// its size (resizes, a phone turned on its side) at the screen's pixel
// density, with a WebGL 2 context for the OpenGL ES 3.0 renderer. Fullscreen
// is asked of the browser, which grants it only during a click or a key.
#include <memory>
#include <string>

namespace qv {

struct BrowserWindowOptions {
  std::string canvas = "#canvas";  // the canvas element, as a CSS selector
  float maxPixelRatio = 2;         // denser screens draw at this and are scaled up
};

class BrowserWindow {
 public:
  // Null with the reason in error when the browser gives no WebGL 2.
  static std::unique_ptr<BrowserWindow> open(const BrowserWindowOptions& options, std::string& error);
  ~BrowserWindow();
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  // Matches the canvas' pixels to its size on the page; true when they changed.
  bool followPageSize();
  // The drawable in pixels, and pixels per CSS pixel.
  void drawableSize(int& width, int& height) const;
  float pixelScale() const { return pixelScale_; }
  const std::string& canvas() const { return options_.canvas; }

  bool fullscreen() const;
  // Asked now, or at the next click or key when not inside one.
  void setFullscreen(bool on);
  void toggleFullscreen() { setFullscreen(!fullscreen()); }
  void setTitle(const std::string& title);
  const std::string& glVersion() const { return glVersion_; }

 private:
  BrowserWindow() = default;
  BrowserWindowOptions options_;
  int context_ = 0;
  int width_ = 0, height_ = 0;
  float pixelScale_ = 1;
  std::string glVersion_;
};

}  // namespace qv
