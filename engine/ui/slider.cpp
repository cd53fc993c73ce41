/*
 * Turns pointer positions and arrow keys into a value, and the value into anchors for the fill and
 * the handle. Changes to the value go through set, which clamps, moves the visuals and then
 * notifies.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/math/math.h"
#include "engine/ui/layout.h"

namespace qv::ui {

float Slider::clampValue(float v) const {
  // std::clamp needs its bounds in order, and minValue may be the larger one.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (!std::isfinite(v)) v = lo;
  v = std::clamp(v, lo, hi);
  return wholeNumbers ? roundHalfEven(v) : v;
}

float Slider::normalizedValue() const {
  // An empty range would divide by zero below.
  if (maxValue == minValue) return 0;
  // Also holds for a range that runs backwards: from 10 to 0, the value 2 gives -8 / -10 = 0.8.
  return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::set(float v, bool notify) {
  float next = clampValue(v);
  bool changed = next != value;
  value = next;
  // Listeners run last, so they find the value and the visuals already up to date.
  updateVisuals();
  if (changed && notify) onValueChanged.invoke(value);
}

void Slider::follow(Vec2 screen) {
  if (!isInteractable()) return;
  SceneObject* area = &object();
  if (RectTransform* h = handleRect.get(); h && h->object().parent()) area = h->object().parent();
  else if (RectTransform* f = fillRect.get(); f && f->object().parent()) area = f->object().parent();
  std::optional<Rect> r = screenRectOf(*area);
  if (!r) return;
  float n = horizontal() ? (r->width > 0 ? (screen.x - r->x) / r->width : 0)
                         : (r->height > 0 ? (screen.y - r->y) / r->height : 0);
  n = std::clamp(n, 0.0f, 1.0f);
  // Pressing a quarter along a reversed slider gives 0.75.
  setNormalizedValue(reversed() ? 1 - n : n);
}

bool Slider::onKey(Key key, KeyModifiers) {
  if (!isInteractable()) return false;
  float step = wholeNumbers ? 1 : (maxValue - minValue) * 0.1f;
  bool up = horizontal() ? key == Key::Right : key == Key::Up;
  bool down = horizontal() ? key == Key::Left : key == Key::Down;
  // An unused key is reported back, so it may move the focus.
  if (!up && !down) return false;
  if (reversed()) std::swap(up, down);
  setValue(value + (up ? step : -step));
  return true;
}

void Slider::updateVisuals() {
  float n = normalizedValue();
  int axis = horizontal() ? 0 : 1;
  auto setAxis = [axis](Vec2& v, float x) { (axis == 0 ? v.x : v.y) = x; };
  if (RectTransform* fill = fillRect.get()) {
    // The fill spans from its start to the value.
    setAxis(fill->anchorMin, reversed() ? 1 - n : 0);
    setAxis(fill->anchorMax, reversed() ? 1 : n);
  }
  if (RectTransform* handle = handleRect.get()) {
    float at = reversed() ? 1 - n : n;
    setAxis(handle->anchorMin, at);
    setAxis(handle->anchorMax, at);
  }
}

}  // namespace qv::ui
