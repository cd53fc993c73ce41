#pragma once
// The rectangle of a widget inside its parent's rectangle: anchors (fractions of
// the parent), a pivot (fraction of its own size) and offsets in canvas units.
// The anchors pin the rectangle's corners to the parent; anchoredPosition moves
// the pivot from the anchors' reference point and sizeDelta adds to the size the
// anchors span.
#include "engine/core/component.h"
#include "engine/math/types.h"

namespace qv::ui {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // lower left corner, y up
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

// Where a rectangle lies in its parent's: the values a RectTransform and its
// portrait variant share.
struct Placement {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // The rectangle given the parent's rectangle.
  Rect rectIn(const Rect& parent) const;
  // Width and height given the parent's size.
  Vec2 sizeIn(Vec2 parentSize) const;
};

class RectTransform : public Component, public Placement {
 public:
  // The rectangle in canvas units: the parents' rectangles from the nearest
  // object without a RectTransform parent, whose own rectangle is root. It
  // takes no portrait variant; the layout (engine/ui/layout.h) does.
  Rect worldRect(const Rect& root) const;
};

// The widget's placement on a canvas taller than wide, in place of its
// RectTransform's (which still serves on a wide one): how a screen rearranges
// for a phone held upright. Code that moves a widget at run time moves its
// RectTransform, so such widgets take their portrait variant on a parent.
class PortraitRect : public Component, public Placement {};

}  // namespace qv::ui
