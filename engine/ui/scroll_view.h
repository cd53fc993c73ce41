#pragma once
// A scroll view: its content (a larger rectangle) moves inside the viewport by
// dragging and by the wheel. Elastic views let the content be pulled past its
// ends, with growing resistance, and spring back once released; clamped views
// stop at the ends. Released content glides on and slows (inertia). What moves
// is the content's placement in effect: on a portrait canvas, its PortraitRect.
#include "engine/core/ref.h"
#include "engine/math/types.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"

namespace qv::ui {

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollView : public Component, public DragHandler, public ScrollHandler {
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // none: the scroll view's own rectangle
  bool horizontal = false;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;  // seconds the spring takes, roughly
  bool inertia = true;
  float decelerationRate = 0.135f;  // of the speed left after a second
  float scrollSensitivity = 30;     // canvas units per wheel step

  Vec2 velocity() const { return velocity_; }
  bool dragging() const { return dragging_; }
  // The move, in canvas units, that brings the content back to the viewport's
  // edges: zero when it covers the viewport (or, when smaller, lies inside it
  // as its pivot wants).
  Vec2 overshoot() const;

  void onBeginDrag(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onEndDrag(const PointerEvent& e) override;
  void onScroll(Vec2 delta) override;
  // Springs back and glides on real time, so a paused game's menu still moves.
  void lateUpdate() override;
  void onDisable() override;

 private:
  // The offset that brings the content, moved by delta, back to the viewport's edges.
  Vec2 offsetFor(Vec2 delta) const;
  bool viewAndContent(Rect& view, Rect& content, float& scale) const;
  // The content's placement in effect (its portrait one on a portrait canvas):
  // the one a scroll moves. Null without content. Whether the canvas stands
  // upright is asked again only when the screen's size changed.
  Placement* contentPlacement() const;
  void setContentPosition(Vec2 position);

  bool dragging_ = false;
  Vec2 pointerStart_;   // canvas units
  Vec2 contentStart_;
  Vec2 velocity_;
  Vec2 previousPosition_;
  mutable Vec2 portraitScreen_{-1, -1};  // the screen size the portrait check was made for
  mutable bool portrait_ = false;
};

}  // namespace qv::ui
