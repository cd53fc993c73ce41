/*
 * Stores the new state and updates the graphic before calling listeners, so they see both already
 * changed.
 */
#include "engine/ui/toggle.h"

namespace qv::ui {

void Toggle::setIsOn(bool on, bool notify) {
  bool changed = on != isOn;
  isOn = on;
  showGraphic();
  if (changed && notify) onValueChanged.invoke(isOn);
}

void Toggle::showGraphic() {
  if (SceneObject* g = graphic.get(); g && g->activeSelf() != isOn) g->setActive(isOn);
}

}  // namespace qv::ui
