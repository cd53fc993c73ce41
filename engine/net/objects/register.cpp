/*
 * Makes NetworkView and MovementSync known to a component registry, binding each listed field name
 * to its member, so a renamed member can keep the name that the registry knows.
 */
#include "engine/net/objects/register.h"

#include "engine/net/objects/movement_sync.h"
#include "engine/net/objects/network_view.h"

namespace qv {

void registerNetObjectComponents(ComponentRegistry& registry) {
  registry.add<NetworkView>("NetworkView").field("masterOnly", &NetworkView::masterOnly);
  registry.add<MovementSync>("MovementSync")
      .field("sendRate", &MovementSync::sendRate)
      .field("interpolationDelay", &MovementSync::interpolationDelay)
      .field("teleportDistance", &MovementSync::teleportDistance)
      .field("syncAnimator", &MovementSync::syncAnimator);
}

}  // namespace qv
