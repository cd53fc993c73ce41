/*
 * Turns anchors, pivot and offsets into a rectangle, with each parent's result feeding its
 * child's.
 */
#include "engine/ui/rect_transform.h"

#include "engine/core/scene_object.h"

namespace qv::ui {

// Anchors 0 and 1 with a sizeDelta of -20 in a parent 200 wide give 180.
Vec2 Placement::sizeIn(Vec2 parentSize) const {
  return {(anchorMax.x - anchorMin.x) * parentSize.x + sizeDelta.x,
          (anchorMax.y - anchorMin.y) * parentSize.y + sizeDelta.y};
}

// In a parent from 0 to 200, with both anchors 0.5, pivot 1, offset 10 and width 100, the pivot
// lies at 110 and x is 10.
Rect Placement::rectIn(const Rect& parent) const {
  Vec2 size = sizeIn({parent.width, parent.height});
  // The reference point between the anchors, where the pivot sits at zero offset.
  float refX = parent.x + parent.width * (anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x);
  float refY = parent.y + parent.height * (anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y);
  float pivotX = refX + anchoredPosition.x;
  float pivotY = refY + anchoredPosition.y;
  return {pivotX - size.x * pivot.x, pivotY - size.y * pivot.y, size.x, size.y};
}

Rect RectTransform::worldRect(const Rect& root) const {
  SceneObject* parent = object().parent();
  RectTransform* parentRect = parent ? parent->getComponent<RectTransform>() : nullptr;
  return rectIn(parentRect ? parentRect->worldRect(root) : root);
}

}  // namespace qv::ui
