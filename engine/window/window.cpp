/*
 * Opens an SDL window with an OpenGL context and wraps the calls made on it later. Opening runs
 * through video start, display check, window, context and driver version in that order, as each
 * step needs the one before. The first failure returns null with a reason in the error string, and
 * the partly built window frees whatever it already holds.
 */
#include "engine/window/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "engine/render/gl/gl_api.h"

namespace qv {

namespace {

bool startVideo(std::string& reason) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    reason = std::string("no display could be opened (") + SDL_GetError() + ")";
    return false;
  }
  return true;
}

// "3.3 (Core Profile) Mesa ..." or "OpenGL ES 3.0 ...": at least 3.3 core or ES 3.0.
bool versionSuffices(const std::string& text) {
  int major = 0, minor = 0;
  const char* p = text.c_str();
  bool es = text.rfind("OpenGL ES", 0) == 0;
  // Steps over "OpenGL ES" and the space after it, so that "OpenGL ES 3.0" scans as 3 and 0.
  if (es) p += 10;
  if (std::sscanf(p, "%d.%d", &major, &minor) != 2) return false;
  // Desktop 3.2 fails while 3.3 and 4.0 pass; for ES the major version alone decides.
  return es ? major >= 3 : (major > 3 || (major == 3 && minor >= 3));
}


// SDL falls back to drawing nowhere when there is no display; a player's
// window must be seen, so only a hidden window may live there.
bool showsNothing() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

// Leaves the video subsystem running, so a later open() finds it already started.
bool displayAvailable(std::string& reason) {
  if (!startVideo(reason)) return false;
  if (showsNothing()) {
    reason = "no display was found";
    return false;
  }
  return true;
}

std::unique_ptr<Window> Window::open(const WindowOptions& o, std::string& error) {
  if (!startVideo(error)) return nullptr;
  if (showsNothing() && !o.hidden) {
    error = "no display was found (DISPLAY and WAYLAND_DISPLAY are unset or unreachable)";
    return nullptr;
  }
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  std::unique_ptr<Window> w(new Window());
  w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
  if (!w->window_) {
    error = std::string("no window could be opened (") + SDL_GetError() + ")";
    return nullptr;
  }
  w->fullscreen_ = o.fullscreen;
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = std::string("no OpenGL 3.3 core context could be had (") + SDL_GetError() + ")";
    return nullptr;
  }
  // Creating the context also made it current, which glGetString needs.
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  w->glVersion_ = version ? version : "";
  if (!versionSuffices(w->glVersion_)) {
    error = "OpenGL 3.3 is needed, the driver offers \"" + w->glVersion_ + "\"";
    return nullptr;
  }
  // Records whether vertical sync was really granted, not just asked for.
  w->vsync_ = o.vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!o.vsync) SDL_GL_SetSwapInterval(0);
  return w;
}

// The context goes before the window it was made for. Either may be null when open() failed
// halfway.
Window::~Window() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
}

void Window::drawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }

// A window 800 units wide with 1600 pixels gives 2. A width of 0 gives 1 instead of a division by
// zero.
float Window::pixelScale() const {
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  return w > 0 ? float(dw) / float(w) : 1.0f;
}

void Window::swap() { SDL_GL_SwapWindow(window_); }

void Window::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Window::setFullscreen(bool on) {
  // The flag changes just when SDL made the switch, so it keeps matching the window after a
  // failure.
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

}  // namespace qv
