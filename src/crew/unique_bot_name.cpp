/*
 * Appends the network view's id to the object's name at start: "CrewBlue" with id 7 becomes
 * "CrewBlue7". Without a view or a positive id the name stays unchanged.
 */
#include "src/crew/unique_bot_name.h"

#include <string>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/net/objects/network_view.h"

void UniqueBotName::start() {
  const auto* view = object().getComponent<qv::NetworkView>();
  if (!view || view->viewId() <= 0) {
    world().log().error("Crew member \"" + object().name() +
                            "\" has no network identity; its name stays as it is and may not be unique",
                        object().name());
    return;
  }
  object().setName(object().name() + std::to_string(view->viewId()));
}
