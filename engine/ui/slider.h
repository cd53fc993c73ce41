#pragma once
// A slider: a value between minValue and maxValue, set by pressing or dragging
// along its slide area (the handle's parent, else the fill's parent, else the
// slider itself) and by the arrow keys. The fill and the handle follow the
// value through their anchors.
#include "engine/core/ref.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace qv::ui {

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public Selectable, public DragHandler {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  float value = 0;
  SliderDirection direction = SliderDirection::LeftToRight;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  UiEvent<float> onValueChanged;

  // Clamps (and rounds for whole numbers); raises onValueChanged when the value changed.
  void setValue(float v) { set(v, true); }
  void setValueWithoutNotify(float v) { set(v, false); }
  // The value as a fraction of the range, 0..1.
  float normalizedValue() const;
  void setNormalizedValue(float n) { setValue(minValue + (maxValue - minValue) * n); }

  void onFieldsLoaded() override { set(value, false); }
  void start() override { updateVisuals(); }
  void onPointerDown(const PointerEvent& e) override { follow(e.position); }
  bool dragsAtOnce() const override { return true; }
  void onBeginDrag(const PointerEvent& e) override { follow(e.position); }
  void onDrag(const PointerEvent& e) override { follow(e.position); }
  void onEndDrag(const PointerEvent&) override {}
  bool onKey(Key key, KeyModifiers modifiers) override;

 private:
  bool horizontal() const { return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft; }
  bool reversed() const { return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom; }
  float clampValue(float v) const;
  void set(float v, bool notify);
  void follow(Vec2 screen);
  void updateVisuals();
};

}  // namespace qv::ui
