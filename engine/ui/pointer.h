#pragma once
// What the event system tells widgets about a pointer (the mouse, or a finger).
#include "engine/math/types.h"

namespace qv::ui {

struct PointerEvent {
  int pointerId = -1;  // -1 the mouse, else the touch's finger
  Vec2 position;       // screen pixels, origin lower left
  Vec2 delta;          // since the last event of this pointer
  Vec2 pressPosition;  // where it went down
};

// A widget that follows a pointer held down and moved: a slider's handle, a
// scroll view's content. A drag starts once the pointer has moved a few pixels
// (at once for dragsAtOnce), and a press on a button inside it is then cancelled.
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual bool dragsAtOnce() const { return false; }
  virtual void onBeginDrag(const PointerEvent& e) = 0;
  virtual void onDrag(const PointerEvent& e) = 0;
  virtual void onEndDrag(const PointerEvent& e) = 0;
};

// A widget that takes the mouse wheel.
class ScrollHandler {
 public:
  virtual ~ScrollHandler() = default;
  virtual void onScroll(Vec2 delta) = 0;
};

}  // namespace qv::ui
