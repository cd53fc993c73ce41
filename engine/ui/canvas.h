#pragma once
// The root of a widget tree, laid over the whole screen. It scales with the
// window: canvas units are the reference resolution's pixels, and the scale
// follows the screen's width, its height, or a blend of both (in logarithmic
// steps, so a window twice as wide and half as high keeps scale 1 at 0.5);
// or the screen's shape: the reference turned the way the screen is held, as
// large as fits whole, so a phone held upright gets a tall canvas instead of
// a wide one cut at its sides.
#include "engine/core/component.h"
#include "engine/math/types.h"
#include "engine/ui/rect_transform.h"

namespace qv::ui {

enum class CanvasScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, FitScreenShape = 2 };

// Where a canvas lies: over the screen, or in the world on its object's plane
// (x right, y up, read from the side of -z), where a canvas unit is a unit of
// the object's own space and the canvas' rectangle is its RectTransform about
// the object's origin. A world canvas is drawn by the cameras that see its
// object's layer, hidden by what stands before it, and takes no pointer.
enum class CanvasRenderMode { ScreenOverlay = 0, World = 1 };

class Canvas : public Component {
 public:
  CanvasRenderMode renderMode = CanvasRenderMode::ScreenOverlay;
  CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
  // ConstantPixelSize: screen pixels per canvas unit. World: the pixels per
  // canvas unit that its letters are drawn at (their sharpness, not their size).
  float scaleFactor = 1;
  Vec2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;  // 0 follows the width, 1 the height
  // FitScreenShape on a screen taller than wide: the reference there; none
  // (0 x 0) is the reference resolution turned upright.
  Vec2 portraitReferenceResolution{0, 0};
  int sortingOrder = 0;             // higher canvases are drawn over lower ones and hit first

  bool inWorld() const { return renderMode == CanvasRenderMode::World; }
  // Screen pixels (in the world: the plane's pixels) per canvas unit.
  float scaleAt(Vec2 screenSize) const;
  // The canvas' own rectangle in canvas units: the whole screen, or in the
  // world its RectTransform's rectangle about the object's origin.
  Rect rectAt(Vec2 screenSize) const;
  // Whether the canvas is taller than wide: its widgets take their portrait
  // placement (PortraitRect) where they have one.
  bool portraitAt(Vec2 screenSize) const;

  void onEnable() override;
  void onDisable() override;

 private:
  // FitScreenShape's reference for a screen of this shape.
  Vec2 referenceFor(Vec2 screen) const;
};

// A widget whose children are cut to its rectangle (the viewport of a scroll view).
class RectMask : public Component {};

}  // namespace qv::ui
