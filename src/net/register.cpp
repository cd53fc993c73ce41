/*
 * Registers the engine's networked-object components first, then the connection manager under its
 * scene name with the three fields that scene data may fill in.
 */
#include "src/net/register.h"

#include "engine/core/registry.h"
#include "engine/net/objects/register.h"
#include "src/net/qv_network_manager.h"

void registerNetComponents(qv::ComponentRegistry& registry) {
  qv::registerNetObjectComponents(registry);
  registry.add<QVNetworkManager>("QVNetworkManager")
      .field("playerTemplate", &QVNetworkManager::playerTemplate)
      .field("gameVersion", &QVNetworkManager::gameVersion)
      .field("outfits", &QVNetworkManager::outfits);
}
