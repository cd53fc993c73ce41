/*
 * Ties one world to an SDL window, an OpenGL renderer and, when asked, the input devices. Opening
 * creates the window first, since the renderer needs its context, then hands the renderer to the
 * world's render system and keeps a plain pointer to it. Each event pump ends by passing the
 * current size on to the renderer, the screen and the input, and destruction undoes the wiring
 * before the window goes.
 */
#include "apps/quorvane/graphics.h"

#include <SDL.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "engine/core/world.h"
#include "engine/render/backend/render_system.h"

std::unique_ptr<Graphics> Graphics::open(qv::World& world, const qv::WindowOptions& options, bool offscreen,
                                         std::string& error, DeviceRouting routing) {
  std::unique_ptr<Graphics> g(new Graphics(world));
  qv::WindowOptions o = options;
  // Nobody sees a hidden window, so waiting for vertical sync would only slow its frames.
  if (offscreen) {
    o.hidden = true;
    o.vsync = false;
  }
  g->window_ = qv::Window::open(o, error);
  if (!g->window_) return nullptr;
  // Declared after g, so a failed return destroys the renderer before the window that holds its
  // context.
  auto renderer = std::make_unique<qv::gl::GlRenderer>();
  if (!renderer->init(error)) {
    error = "the renderer could not start: " + error;
    return nullptr;
  }
  g->offscreen_ = offscreen;
  if (offscreen) {
    g->offscreenWidth_ = options.width;
    g->offscreenHeight_ = options.height;
    if (!renderer->useOffscreenTarget(options.width, options.height)) {
      error = "no offscreen picture of " + std::to_string(options.width) + "x" + std::to_string(options.height);
      return nullptr;
    }
  }
  // The plain pointer has to be taken before the move, which empties the unique_ptr.
  g->renderer_ = renderer.get();
  qv::RenderSystem::of(world).setBackend(std::move(renderer));
  g->routeDevices(routing);
  world.log().info("Window open: OpenGL " + g->window_->glVersion() + (g->window_->vsync() ? ", vertical sync" : ""));
  g->syncSize();
  return g;
}

Graphics::~Graphics() {
  // Takes the input source out of the world, which outlives this object.
  routeDevices(DeviceRouting::Caller);
  // The renderer's GL objects go while the context is still there.
  if (renderer_) qv::RenderSystem::of(world_).setBackend(std::make_unique<qv::HeadlessRenderBackend>());
}

void Graphics::routeDevices(DeviceRouting routing) {
  bool toWorld = routing == DeviceRouting::World;
  // input_ doubles as the record of the current routing, so asking for the same routing twice
  // changes nothing.
  if (toWorld == (input_ != nullptr)) return;
  if (toWorld) {
    input_ = std::make_shared<qv::DeviceInput>(world_);
    world_.input().addSource(input_);
    if (window_) syncSize();
    return;
  }
  world_.input().removeSource(input_.get());
  input_.reset();
}

void Graphics::syncSize() {
  // An offscreen picture keeps the size it was opened with, whatever the hidden window reports.
  int w = offscreenWidth_, h = offscreenHeight_;
  if (!offscreen_) {
    window_->drawableSize(w, h);
    renderer_->setDrawableSize(w, h);
  }
  qv::RenderSystem::of(world_).setScreenSize(w, h);
  if (!input_) return;
  input_->setPixelScale(offscreen_ ? 1.0f : window_->pixelScale());
  input_->setScreenHeight(h);
}

bool Graphics::pumpEvents(const EventHandler& handler) {
  bool open = true;
  SDL_Event e;
  // The queue is drained even after a request to close, so the handler still sees the events
  // behind it.
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_KEYDOWN && !e.key.repeat &&
        (e.key.keysym.sym == SDLK_F11 || (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
      window_->toggleFullscreen();
      continue;
    }
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) open = false;
    if (input_ && input_->handle(e)) open = false;
    if (handler) handler(e);
  }
  syncSize();
  return open;
}

bool Graphics::writeScreenshot(const std::string& path, std::string& error) {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  if (!renderer_->readPixels(rgba, w, h)) {
    error = "the picture could not be read back";
    return false;
  }
  return writePng(path, rgba, w, h, error);
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, std::string& error) {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    error = "no picture to write";
    return false;
  }
  // PNG rows run from the top: start at the last row and step backwards.
  const int stride = width * 4;
  // For a 2x3 picture the stride is 8, so writing starts at byte 16 and steps back to 8 and then
  // 0.
  const uint8_t* last = rgba.data() + size_t(height - 1) * size_t(stride);
  if (!stbi_write_png(path.c_str(), width, height, 4, last, -stride)) {
    error = "could not write " + path;
    return false;
  }
  return true;
}
