/*
 * Turns each frame's plan into plain counts and object names, replacing the record of the frame
 * before. The names are copied, so drew() can search them even after the objects are gone.
 */
#include "engine/render/backend/headless_backend.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/render/particles.h"

namespace qv {

namespace {

void note(PassRecord& r, const Renderer* renderer) {
  const std::string& name = renderer->object().name();
  if (std::find(r.objects.begin(), r.objects.end(), name) == r.objects.end()) r.objects.push_back(name);
}

}  // namespace

void HeadlessRenderBackend::drawFrame(const FramePlan& plan, const ui::DrawList& widgets) {
  ++frames_;
  last_ = {};
  last_.width = plan.width;
  last_.height = plan.height;
  // Goes by passCount, since plan.passes may still hold passes of earlier frames behind it.
  for (size_t i = 0; i < plan.passCount; ++i) {
    const CameraPass& pass = plan.passes[i];
    PassRecord r;
    r.camera = pass.camera->object().name();
    r.opaqueDraws = pass.opaque.size();
    r.blendedDraws = pass.blended.size();
    // Each blended draw counts as a batch of its own, while opaque draws count by runs: opaque A,
    // A, B and two blended draws make 2 + 2 = 4.
    r.batches = batchCount(pass.opaque) + pass.blended.size();
    for (const auto* list : {&pass.opaque, &pass.blended})
      for (const MeshDraw& d : *list) {
        // Adds 0 or 1. An outline draw is not blended, so it is also part of opaqueDraws.
        r.outlines += d.outline;
        r.skinnedDraws += d.bones >= 0;
        note(r, d.renderer);
      }
    for (const SpriteDraw& s : pass.sprites) note(r, s.sprite);
    for (const LineRenderer* l : pass.lines) note(r, l);
    for (const auto* p : pass.particles) note(r, p);
    r.sprites = pass.sprites.size();
    r.lines = pass.lines.size();
    r.particleSystems = pass.particles.size();
    r.pointLights = pass.lights.size();
    r.culled = pass.culled;
    r.hasSun = pass.hasSun;
    last_.passes.push_back(std::move(r));
  }
  last_.widgetQuads = widgets.quadCount();
  last_.widgetCommands = widgets.commands.size();
  last_.worldWidgetQuads = widgets.worldQuadCount();
}

// Searches every pass of the last frame; before the first frame there are none, and the answer is
// false.
bool HeadlessRenderBackend::drew(const std::string& objectName) const {
  for (const PassRecord& p : last_.passes)
    if (std::find(p.objects.begin(), p.objects.end(), objectName) != p.objects.end()) return true;
  return false;
}

}  // namespace qv
