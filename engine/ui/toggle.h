#pragma once
// A toggle: a click flips isOn, shows its graphic (the check mark) while on,
// and raises onValueChanged with the new state.
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace qv::ui {

class Toggle : public Selectable {
 public:
  bool isOn = true;
  Ref<SceneObject> graphic;
  UiEvent<bool> onValueChanged;

  // Sets the state; raises onValueChanged when it changed and notify is set.
  void setIsOn(bool on, bool notify = true);

  void onFieldsLoaded() override { showGraphic(); }
  void start() override { showGraphic(); }
  void onPointerClick(const PointerEvent&) override { flip(); }
  void onSubmit() override { flip(); }

 private:
  void flip() {
    if (isInteractable()) setIsOn(!isOn);
  }
  void showGraphic();
};

}  // namespace qv::ui
