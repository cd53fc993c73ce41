/*
 * Derives a widget's state, and from it the tint, anew on each call from the pointer counts, the
 * focus and whether it can be used. Nothing is cached, so there is no state to refresh when one of
 * these changes.
 */
#include "engine/ui/selectable.h"

#include "engine/core/world.h"

namespace qv::ui {

bool Selectable::isFocused() const {
  EventSystem* events = world().findState<EventSystem>();
  return events && events->focused() == &object();
}

// The first match wins: a focused widget under the pointer is Highlighted, and Pressed while held.
SelectionState Selectable::state() const {
  if (!isInteractable()) return SelectionState::Disabled;
  if (isPressed()) return SelectionState::Pressed;
  if (isPointerInside()) return SelectionState::Highlighted;
  if (isFocused()) return SelectionState::Selected;
  return SelectionState::Normal;
}

Color Selectable::tint() const {
  switch (state()) {
    case SelectionState::Disabled: return colors.disabled;
    case SelectionState::Pressed: return colors.pressed;
    case SelectionState::Highlighted: return colors.highlighted;
    case SelectionState::Selected: return colors.selected;
    default: return colors.normal;
  }
}

void Selectable::onDisable() {
  // A hidden widget keeps neither the pointer nor the focus.
  hovers_ = 0;
  presses_ = 0;
  if (EventSystem* events = world().findState<EventSystem>(); events && events->focused() == &object())
    events->setFocus(nullptr);
}

}  // namespace qv::ui
