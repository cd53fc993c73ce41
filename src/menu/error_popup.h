#pragma once
// One error text shown over the menu, which hides behind it until the
// popup's button closes it.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/text.h"

class ErrorPopup : public qv::Component {
 public:
  qv::Ref<qv::SceneObject> popup;
  qv::Ref<qv::SceneObject> menu;
  qv::Ref<qv::ui::Text> text;

  void ShowPopup(const std::string& message);
  void HidePopup();

  void awake() override;
};
