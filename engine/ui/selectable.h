#pragma once
// The base of widgets a player uses (buttons, toggles, sliders, text inputs):
// whether it can be used, its state under the pointer and the keyboard focus,
// and the tint that state gives the Image on the same object.
#include "engine/core/component.h"
#include "engine/math/types.h"
#include "engine/ui/event_system.h"
#include "engine/ui/pointer.h"

namespace qv::ui {

struct ColorBlock {
  Color normal{1, 1, 1, 1};
  Color highlighted{0.96f, 0.96f, 0.96f, 1};
  Color pressed{0.78f, 0.78f, 0.78f, 1};
  Color selected{0.96f, 0.96f, 0.96f, 1};
  Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
};

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component {
 public:
  bool interactable = true;
  ColorBlock colors;

  // Interactable, enabled and on an active object.
  bool isInteractable() const { return interactable && isActiveAndEnabled(); }
  bool isPointerInside() const { return hovers_ > 0; }
  bool isPressed() const { return presses_ > 0; }
  bool isFocused() const;
  SelectionState state() const;
  Color tint() const;

  // ---- from the event system (only while interactable, except the hover counts) ----
  virtual void onPointerDown(const PointerEvent&) {}
  virtual void onPointerUp(const PointerEvent&) {}
  // Down and up on this widget, with no drag of another widget between.
  virtual void onPointerClick(const PointerEvent&) {}
  // Enter or Space while focused.
  virtual void onSubmit() {}
  // A key while focused; true when the widget used it (else it may move the focus).
  virtual bool onKey(Key, KeyModifiers) { return false; }
  virtual bool takesTextInput() const { return false; }
  virtual void onTextInput(const std::string&) {}
  virtual void onFocus() {}
  virtual void onBlur() {}

  void onDisable() override;

 private:
  friend class EventSystem;
  int hovers_ = 0;   // pointers over it
  int presses_ = 0;  // pointers holding it down
};

}  // namespace qv::ui
