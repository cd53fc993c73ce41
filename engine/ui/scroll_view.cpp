/*
 * Turns drag and wheel input into changes of the content's anchoredPosition. Both paths measure
 * the intended move with offsetFor, which says how far it leaves the content short of the
 * viewport's edges, and write through setContentPosition. A drag lasts from onBeginDrag to
 * onEndDrag; meanwhile lateUpdate only measures its speed, and afterwards uses that speed to
 * glide, spring back or stop. Positions and speeds are in canvas units, so pointer pixels are
 * divided by the canvas scale first.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/ui/layout.h"

namespace qv::ui {

namespace {

// The resistance of an elastic view: the further past its end, the less the content follows.
float rubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  // The result keeps the sign of the input and stays below viewSize however far the pull goes.
  // With a view of 200, a pull of 100 gives (1 - 1 / 1.275) * 200, about 43.
  return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.f : 1.f);
}

// A critically damped spring towards target, as game engines smooth a value.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * dt;
  float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // No overshoot past the target.
  if ((target - current > 0) == (out > target)) {
    // Reached when out lands on or beyond the target as seen from current; the velocity becomes 0,
    // so the next frame starts at rest.
    out = target;
    velocity = dt > 0 ? (out - target) / dt : 0;
  }
  return out;
}

}  // namespace

Placement* ScrollView::contentPlacement() const {
  RectTransform* c = content.get();
  if (!c) return nullptr;
  Vec2 screen = screenSizeOf(world());
  // The cached size starts at {-1, -1}, so the first call with a real screen size looks the canvas
  // up.
  if (screen.x != portraitScreen_.x || screen.y != portraitScreen_.y) {
    Canvas* canvas = rootCanvasOf(object());
    portrait_ = canvas && canvas->portraitAt(screen);
    portraitScreen_ = screen;
  }
  return placementOf(c->object(), portrait_);
}

// Fills the three outputs only when it returns true; callers leave them uninitialised, so they
// must test the result before reading any.
bool ScrollView::viewAndContent(Rect& view, Rect& contentRect, float& scale) const {
  RectTransform* c = content.get();
  if (!c) return false;
  const SceneObject& viewObject = viewport ? viewport->object() : object();
  std::optional<Rect> v = canvasRectOf(viewObject);
  std::optional<Rect> r = canvasRectOf(c->object());
  Canvas* canvas = rootCanvasOf(object());
  if (!v || !r || !canvas) return false;
  view = *v;
  contentRect = *r;
  scale = canvas->scaleAt(screenSizeOf(world()));
  return true;
}

// The rectangles come from the placement as it stands, so delta must be relative to the current
// anchoredPosition, not an absolute position. An axis that doesn't scroll gives 0.
Vec2 ScrollView::offsetFor(Vec2 delta) const {
  Rect view, box;
  float scale;
  if (!viewAndContent(view, box, scale)) return {};
  const Placement* c = contentPlacement();
  float offset[2] = {0, 0};
  const float viewMin[2] = {view.x, view.y}, viewSize[2] = {view.width, view.height};
  const float boxMin[2] = {box.x + delta.x, box.y + delta.y}, boxSize[2] = {box.width, box.height};
  const float pivot[2] = {c->pivot.x, c->pivot.y};
  const bool moves[2] = {horizontal, vertical};
  for (int axis = 0; axis < 2; ++axis) {
    if (!moves[axis]) continue;
    float lo = boxMin[axis], hi = boxMin[axis] + boxSize[axis];
    // Content smaller than the view counts as the view's size around its pivot.
    float excess = viewSize[axis] - boxSize[axis];
    // With a view of 0..100, content at 30..90 and pivot 1, the excess of 40 all goes below: the
    // span becomes -10..90 and the offset 10, which puts the content against the upper edge.
    if (excess > 0) {
      lo -= excess * pivot[axis];
      hi += excess * (1 - pivot[axis]);
    }
    // Content from 20 to 320 in a view of 0..100 leaves a gap of 20 at the low end, so the offset
    // is -20. The span is at least as long as the view here, so both ends can't be open at once.
    if (lo > viewMin[axis]) offset[axis] = viewMin[axis] - lo;
    else if (hi < viewMin[axis] + viewSize[axis]) offset[axis] = viewMin[axis] + viewSize[axis] - hi;
  }
  return {offset[0], offset[1]};
}

Vec2 ScrollView::overshoot() const { return offsetFor({}); }

void ScrollView::setContentPosition(Vec2 position) {
  Placement* c = contentPlacement();
  if (!c) return;
  // Callers compute both axes freely; the locked one is put back here.
  if (!horizontal) position.x = c->anchoredPosition.x;
  if (!vertical) position.y = c->anchoredPosition.y;
  c->anchoredPosition = position;
}

void ScrollView::onBeginDrag(const PointerEvent& e) {
  Rect view, box;
  float scale;
  if (!isActiveAndEnabled() || !viewAndContent(view, box, scale)) return;
  dragging_ = true;
  velocity_ = {};
  // From where the press began: the content keeps up with the threshold's pixels too.
  pointerStart_ = e.pressPosition * (1 / scale);
  contentStart_ = contentPlacement()->anchoredPosition;
  // Gives lateUpdate a starting point, so the first measured speed covers this drag alone.
  previousPosition_ = contentStart_;
}

void ScrollView::onDrag(const PointerEvent& e) {
  Rect view, box;
  float scale;
  if (!dragging_ || !viewAndContent(view, box, scale)) return;
  Vec2 pointer = e.position * (1 / scale);
  // Worked out from the start of the drag rather than added to the last position, so the
  // resistance below isn't applied again to an already resisted position.
  Vec2 position = contentStart_ + (pointer - pointerStart_);
  Vec2 current = contentPlacement()->anchoredPosition;
  Vec2 offset = offsetFor(position - current);
  if (movementType == MovementType::Clamped) {
    position = position + offset;
  } else if (movementType == MovementType::Elastic) {
    // Adding the offset puts the content at the edge, and subtracting the rubber delta lets it
    // back out by the reduced amount: 100 past the edge of a 200 wide view shows as about 43.
    if (offset.x != 0) position.x = position.x + offset.x - rubberDelta(offset.x, view.width);
    if (offset.y != 0) position.y = position.y + offset.y - rubberDelta(offset.y, view.height);
  }
  setContentPosition(position);
}

// The velocity stays, since lateUpdate glides on with it.
void ScrollView::onEndDrag(const PointerEvent&) { dragging_ = false; }

void ScrollView::onScroll(Vec2 delta) {
  Placement* c = contentPlacement();
  if (!c || !isActiveAndEnabled()) return;
  // A wheel on a view that moves only across scrolls that way.
  if (horizontal && !vertical && delta.x == 0) delta.x = -delta.y;
  // One step of {0, 1} at a sensitivity of 30 lowers y by 30. An elastic view isn't limited here;
  // lateUpdate springs it back.
  Vec2 position = c->anchoredPosition + Vec2{delta.x, -delta.y} * scrollSensitivity;
  Vec2 current = c->anchoredPosition;
  if (movementType == MovementType::Clamped) position = position + offsetFor(position - current);
  velocity_ = {};
  setContentPosition(position);
}

void ScrollView::lateUpdate() {
  Placement* c = contentPlacement();
  if (!c) return;
  float dt = world().time().unscaledDeltaTime;
  // The drag speed below divides by dt.
  if (dt <= 0) return;
  Vec2 position = c->anchoredPosition;
  if (dragging_) {
    // The speed of the drag, smoothed, for the glide after release.
    Vec2 now = (position - previousPosition_) * (1 / dt);
    // A frame of 0.02 s takes over a fifth of the new speed; from 0.1 s on it replaces the old
    // one. Holding still before release therefore lets the glide die away.
    float blend = std::min(1.0f, dt * 10);
    velocity_ = velocity_ + (now - velocity_) * blend;
    previousPosition_ = position;
    return;
  }
  Vec2 offset = offsetFor({});
  float speed[2] = {velocity_.x, velocity_.y};
  float pos[2] = {position.x, position.y};
  const float off[2] = {offset.x, offset.y};
  for (int axis = 0; axis < 2; ++axis) {
    if (movementType == MovementType::Elastic && off[axis] != 0) {
      if (std::fabs(off[axis]) < 0.01f) {
        pos[axis] += off[axis];  // close enough: settle instead of creeping on
        speed[axis] = 0;
      } else {
        // The spring takes over the speed left from the drag or glide and updates it in place.
        pos[axis] = smoothDamp(pos[axis], pos[axis] + off[axis], speed[axis], elasticity, dt);
      }
    } else if (inertia) {
      // Raising the rate to dt makes the slowing independent of the frame rate: at 0.135, half a
      // second leaves about 0.37 of the speed.
      speed[axis] *= std::pow(decelerationRate, dt);
      if (std::fabs(speed[axis]) < 1) speed[axis] = 0;
      pos[axis] += speed[axis] * dt;
    } else {
      speed[axis] = 0;
    }
  }
  if (movementType == MovementType::Clamped) {
    // The glide hasn't been written to the placement yet, so its step is passed as the delta.
    // Stopping the speed on a corrected axis keeps the content from pushing at the edge every
    // frame.
    Vec2 back = offsetFor(Vec2{pos[0], pos[1]} - position);
    pos[0] += back.x;
    pos[1] += back.y;
    if (back.x != 0) speed[0] = 0;
    if (back.y != 0) speed[1] = 0;
  }
  velocity_ = {speed[0], speed[1]};
  previousPosition_ = {pos[0], pos[1]};
  if (pos[0] != position.x || pos[1] != position.y) setContentPosition({pos[0], pos[1]});
}

void ScrollView::onDisable() {
  // Later onDrag calls are ignored until a new onBeginDrag, and no old glide resumes on enabling.
  dragging_ = false;
  velocity_ = {};
}

}  // namespace qv::ui
