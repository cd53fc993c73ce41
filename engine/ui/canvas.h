#pragma once
// The root of a widget tree, laid over the whole screen. It scales with the
// window: canvas units are the reference resolution's pixels, and the scale
// follows the screen's width, its height, or a blend of both (in logarithmic
// steps, so a window twice as wide and half as high keeps scale 1 at 0.5).
#include "engine/core/component.h"
#include "engine/math/types.h"
#include "engine/ui/rect_transform.h"

namespace qv::ui {

enum class CanvasScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

class Canvas : public Component {
 public:
  CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  float scaleFactor = 1;  // ConstantPixelSize: screen pixels per canvas unit
  Vec2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;  // 0 follows the width, 1 the height
  int sortingOrder = 0;             // higher canvases are drawn over lower ones and hit first

  // Screen pixels per canvas unit at a screen size.
  float scaleAt(Vec2 screenSize) const;
  // The canvas' own rectangle in canvas units: the whole screen.
  Rect rectAt(Vec2 screenSize) const;

  void onEnable() override;
  void onDisable() override;
};

// A widget whose children are cut to its rectangle (the viewport of a scroll view).
class RectMask : public Component {};

}  // namespace qv::ui
