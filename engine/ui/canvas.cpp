/*
 * Turns a canvas' settings and a screen size into pixels per unit, a rectangle in canvas units and
 * the choice of portrait placement. rectAt divides the screen by scaleAt, which for FitScreenShape
 * takes its reference from referenceFor, and portraitAt only compares the sides of rectAt's
 * result.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/ui/layout.h"

namespace qv::ui {

void Canvas::onEnable() { CanvasList::of(world()).canvases.add(this); }
void Canvas::onDisable() { CanvasList::of(world()).canvases.remove(this); }

float Canvas::scaleAt(Vec2 screen) const {
  // Scene data may hold anything: a scale that is no positive number is 1.
  auto usable = [](float s) { return std::isfinite(s) && s > 0 ? s : 1.0f; };
  if (inWorld() || scaleMode == CanvasScaleMode::ConstantPixelSize) return usable(scaleFactor);
  // Written as a negated test so that NaN, which fails every comparison, also ends at scale 1.
  if (!(screen.x > 0) || !(screen.y > 0)) return 1;
  if (scaleMode == CanvasScaleMode::FitScreenShape) {
    Vec2 reference = referenceFor(screen);
    if (!(reference.x > 0) || !(reference.y > 0)) return 1;
    return usable(std::min(screen.x / reference.x, screen.y / reference.y));
  }
  if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0)) return 1;
  float match = std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0.5f;
  // A 2560 x 720 screen on a 1280 x 720 reference gives logarithms 1 and 0; at match 0.5 the scale
  // is 2^0.5, about 1.41.
  float logWidth = std::log2(screen.x / referenceResolution.x);
  float logHeight = std::log2(screen.y / referenceResolution.y);
  return usable(std::exp2(logWidth + (logHeight - logWidth) * match));
}

Vec2 Canvas::referenceFor(Vec2 screen) const {
  Vec2 wide{std::max(referenceResolution.x, referenceResolution.y), std::min(referenceResolution.x, referenceResolution.y)};
  if (screen.y <= screen.x) return wide;
  if (portraitReferenceResolution.x > 0 && portraitReferenceResolution.y > 0) return portraitReferenceResolution;
  return {wide.y, wide.x};
}

bool Canvas::portraitAt(Vec2 screen) const {
  Rect r = rectAt(screen);
  return r.height > r.width;
}

Rect Canvas::rectAt(Vec2 screen) const {
  if (inWorld()) {
    const RectTransform* rt = object().getComponent<RectTransform>();
    return rt ? rt->rectIn(Rect{}) : Rect{-50, -50, 100, 100};  // a RectTransform's default size
  }
  float s = scaleAt(screen);
  // The scale is positive by now, and a side of 0 pixels counts as 1, so the rectangle is never
  // empty for a window without area.
  return {0, 0, std::max(screen.x, 1.0f) / s, std::max(screen.y, 1.0f) / s};
}

}  // namespace qv::ui
