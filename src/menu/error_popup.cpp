/*
 * Swaps the menu for an error text and back again; HidePopup is also offered by name, and unset
 * references are skipped, so a partly wired popup still works.
 */
#include "src/menu/error_popup.h"

void ErrorPopup::awake() {
  offer("HidePopup", [this](const qv::MessageArg&) { HidePopup(); });
}

void ErrorPopup::ShowPopup(const std::string& message) {
  if (qv::ui::Text* label = text.get()) label->text = message;
  if (qv::SceneObject* m = menu.get()) m->setActive(false);
  if (qv::SceneObject* p = popup.get()) p->setActive(true);
}

void ErrorPopup::HidePopup() {
  if (qv::SceneObject* p = popup.get()) p->setActive(false);
  if (qv::SceneObject* m = menu.get()) m->setActive(true);
}
