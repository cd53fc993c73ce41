#pragma once
// A touch screen's button for play: while a finger that went down on it
// stays, the devices hold the named input button ("Run", "Interact"), as a key
// would. It takes fingers only while its widget takes the pointer (shown, its
// image enabled), so a hidden button leaves the finger to the view.
#include <string>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/ui/event_system.h"

namespace qv::ui {

class OnScreenButton : public Component {
 public:
  std::string button;

  // The button under a point of the screen: the one on the topmost widget
  // there or on a widget around it (a button's symbol lies on top of it).
  static const OnScreenButton* at(World& world, Vec2 screen) {
    for (SceneObject* o = EventSystem::of(world).widgetAt(screen); o; o = o->parent())
      if (auto* b = o->getComponent<OnScreenButton>(); b && b->enabled() && !b->button.empty()) return b;
    return nullptr;
  }
};

}  // namespace qv::ui
