#pragma once
// What draws a world's frame: the headless recorder (tests, headless worlds)
// or the OpenGL renderer of engine/render/gl. Both get the same plan of the
// cameras' passes and the same widget draw list, so game code cannot tell
// them apart.
#include "engine/render/frame_plan.h"
#include "engine/ui/draw_list.h"

namespace qv {

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual const char* name() const = 0;
  // Draws one frame: every pass in order, then the widgets over them.
  virtual void drawFrame(const FramePlan& plan, const ui::DrawList& widgets) = 0;
};

}  // namespace qv
