#pragma once
// A button: a click (or Enter or Space while focused) raises onClick.
#include <variant>

#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace qv::ui {

class Button : public Selectable {
 public:
  UiEvent<std::monostate> onClick;

  void onPointerClick(const PointerEvent&) override { press(); }
  void onSubmit() override { press(); }

 private:
  void press() {
    if (!isInteractable()) return;
    if (const auto& pressed = EventSystem::of(world()).onButtonPressed) pressed(object());
    onClick.invoke({});
  }
};

}  // namespace qv::ui
