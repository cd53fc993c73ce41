/*
 * Ties planning, widget layout and the backend together in one draw step that a world hook runs.
 * The plan and the widget list are members that are refilled for each draw, so references to them
 * show the latest frame.
 */
#include "engine/render/backend/render_system.h"

#include "engine/core/world.h"

namespace qv {

RenderSystem::RenderSystem(World& world) : world_(world) {
  // The backend is in place before the hook exists, so draw() has one to call from the start.
  setBackend(std::make_unique<HeadlessRenderBackend>());
  hook_ = world.addHook(FramePhase::Draw, [this](World&) { draw(); });
}

// The hook's lambda holds this, so it must not outlive the object.
RenderSystem::~RenderSystem() { world_.removeHook(hook_); }

RenderSystem& RenderSystem::of(World& world) { return world.state<RenderSystem>(); }

void RenderSystem::setBackend(std::unique_ptr<RenderBackend> backend) {
  backend_ = std::move(backend);
  headless_ = dynamic_cast<HeadlessRenderBackend*>(backend_.get());
}

void RenderSystem::setScreenSize(int width, int height) {
  RenderSettings& s = RenderSettings::of(world_);
  s.screenWidth = std::max(width, 1);
  s.screenHeight = std::max(height, 1);
  world_.input().setScreenSize({float(s.screenWidth), float(s.screenHeight)});
}

void RenderSystem::draw() {
  auto started = std::chrono::steady_clock::now();
  // With no drawing camera set, or once it is destroyed, this passes null and the world's own
  // cameras are planned.
  planner_.build(world_, plan_, drawingCamera_.get());
  ui::buildDrawList(world_, widgets_);
  backend_->drawFrame(plan_, widgets_);
  lastDrawSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace qv
