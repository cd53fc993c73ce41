/*
 * Creates a WebGL 2 context on a page canvas and keeps the canvas' pixel size in step with its CSS
 * size. Opening makes the context current before reading its version, then takes the first
 * measurement; later size changes are seen only when followPageSize() is called again. Fullscreen
 * state is read from the browser, not stored here.
 */
#include "engine/window/web/browser_window.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

#include "engine/render/gl/gl_api.h"

namespace qv {

namespace {

EM_JS(void, setDocumentTitle, (const char* title), { document.title = UTF8ToString(title); });

}  // namespace

std::unique_ptr<BrowserWindow> BrowserWindow::open(const BrowserWindowOptions& options, std::string& error) {
  std::unique_ptr<BrowserWindow> w(new BrowserWindow());
  w->options_ = options;
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_TRUE;
  attributes.stencil = EM_TRUE;
  attributes.antialias = EM_FALSE;  // the renderer draws its own edges; MSAA costs a software GPU dearly
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  attributes.failIfMajorPerformanceCaveat = EM_FALSE;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(options.canvas.c_str(), &attributes);
  if (context <= 0) {
    error = "the browser gives no WebGL 2 context (code " + std::to_string(int(context)) + ")";
    return nullptr;
  }
  w->context_ = int(context);
  emscripten_webgl_make_context_current(context);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  w->glVersion_ = version ? version : "";
  w->followPageSize();
  return w;
}

BrowserWindow::~BrowserWindow() {
  // A failed open() also destroys its half-built window, with context_ still 0.
  if (context_ > 0) emscripten_webgl_destroy_context(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE(context_));
}

bool BrowserWindow::followPageSize() {
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(options_.canvas.c_str(), &cssWidth, &cssHeight);
  // std::clamp requires maxPixelRatio to be at least 0.5.
  float ratio = std::clamp(float(emscripten_get_device_pixel_ratio()), 0.5f, options_.maxPixelRatio);
  // At 400 CSS pixels and a device ratio of 3 capped to 2, this gives 800. A collapsed canvas
  // still gets one pixel.
  int width = std::max(1, int(std::lround(cssWidth * ratio)));
  int height = std::max(1, int(std::lround(cssHeight * ratio)));
  // Taken from the rounded width: 801 CSS pixels at 1.5 become 1202, a scale of about 1.5006.
  pixelScale_ = cssWidth > 0 ? float(width) / float(cssWidth) : ratio;
  // Setting a canvas' size clears it, even to the same values, so an unchanged size stops here.
  // The first call always passes, since width_ starts at 0.
  if (width == width_ && height == height_) return false;
  width_ = width;
  height_ = height;
  emscripten_set_canvas_element_size(options_.canvas.c_str(), width, height);
  return true;
}

void BrowserWindow::drawableSize(int& width, int& height) const {
  width = width_;
  height = height_;
}

bool BrowserWindow::fullscreen() const {
  EmscriptenFullscreenChangeEvent state;
  return emscripten_get_fullscreen_status(&state) == EMSCRIPTEN_RESULT_SUCCESS && state.isFullscreen;
}

void BrowserWindow::setFullscreen(bool on) {
  if (on == fullscreen()) return;
  if (!on) {
    emscripten_exit_fullscreen();
    return;
  }
  // The page's own layout keeps the canvas filling the screen; the browser
  // only takes the page's chrome away.
  EmscriptenFullscreenStrategy strategy{};
  strategy.scaleMode = EMSCRIPTEN_FULLSCREEN_SCALE_STRETCH;
  // Leaves the canvas' pixel count to followPageSize().
  strategy.canvasResolutionScaleMode = EMSCRIPTEN_FULLSCREEN_CANVAS_SCALE_NONE;
  strategy.filteringMode = EMSCRIPTEN_FULLSCREEN_FILTERING_DEFAULT;
  // EM_TRUE lets the request wait for a user event, so fullscreen() may still be false after this
  // returns.
  emscripten_request_fullscreen_strategy(options_.canvas.c_str(), EM_TRUE, &strategy);
}

void BrowserWindow::setTitle(const std::string& title) { setDocumentTitle(title.c_str()); }

}  // namespace qv
