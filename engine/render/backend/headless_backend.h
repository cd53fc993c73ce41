#pragma once
// The headless renderer: draws nothing and remembers what it was asked to
// draw, frame by frame, so tests read back what a screen would have shown.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/backend/backend.h"

namespace qv {

struct PassRecord {
  std::string camera;  // the camera object's name
  size_t opaqueDraws = 0, blendedDraws = 0, batches = 0;
  size_t outlines = 0, skinnedDraws = 0;
  size_t sprites = 0, lines = 0, particleSystems = 0, pointLights = 0;
  int culled = 0;
  bool hasSun = false;
  // The renderer objects drawn, each once, in drawing order.
  std::vector<std::string> objects;
};

struct FrameRecord {
  int width = 0, height = 0;
  std::vector<PassRecord> passes;
  size_t widgetQuads = 0, widgetCommands = 0;
  size_t worldWidgetQuads = 0;  // of widgetQuads, those on planes in the world
};

class HeadlessRenderBackend final : public RenderBackend {
 public:
  const char* name() const override { return "headless"; }
  void drawFrame(const FramePlan& plan, const ui::DrawList& widgets) override;

  int64_t frames() const { return frames_; }
  const FrameRecord& lastFrame() const { return last_; }
  // Whether the last frame drew an object of this name in any pass.
  bool drew(const std::string& objectName) const;

 private:
  int64_t frames_ = 0;
  FrameRecord last_;
};

}  // namespace qv
