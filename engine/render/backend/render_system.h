#pragma once
// A world's drawing: at FramePhase::Draw it plans the cameras' passes, lays
// out and lists the widgets, and hands both to its backend. A world draws
// only once something asks for its render system (the windowed client, the
// screenshot tool, tests); the headless simulation pays nothing for it.
#include <chrono>
#include <memory>

#include "engine/core/ref.h"
#include "engine/render/backend/backend.h"
#include "engine/render/backend/headless_backend.h"
#include "engine/render/frame_plan.h"
#include "engine/ui/draw_list.h"

namespace qv {

class World;

class RenderSystem {
 public:
  explicit RenderSystem(World& world);
  ~RenderSystem();
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;
  static RenderSystem& of(World& world);

  RenderBackend& backend() { return *backend_; }
  // The recorder while it is the backend in use, else null.
  HeadlessRenderBackend* headless() { return headless_; }
  void setBackend(std::unique_ptr<RenderBackend> backend);

  // The screen in pixels: the cameras' aspect, the widgets' canvas and the
  // input's screen size follow it.
  void setScreenSize(int width, int height);

  // While set (and not destroyed), the world is drawn through this camera
  // alone in place of its own cameras: an onlooker's view that the game's
  // cameras, and the game code that asks for them, know nothing of. The
  // camera may stay disabled, so that it is never one of the world's cameras.
  void drawThrough(Ref<Camera> camera) { drawingCamera_ = camera; }
  Camera* drawingCamera() const { return drawingCamera_.get(); }

  const FramePlan& plan() const { return plan_; }
  const ui::DrawList& widgets() const { return widgets_; }
  // Seconds the last frame spent planning and submitting its draws.
  double lastDrawSeconds() const { return lastDrawSeconds_; }

  // Draws now; the world does it at its draw step.
  void draw();

 private:
  World& world_;
  std::unique_ptr<RenderBackend> backend_;
  HeadlessRenderBackend* headless_ = nullptr;
  FramePlanner planner_;
  Ref<Camera> drawingCamera_;
  FramePlan plan_;
  ui::DrawList widgets_;
  double lastDrawSeconds_ = 0;
  int hook_ = 0;
};

}  // namespace qv
