#include "src/net/register.h"

#include "engine/core/registry.h"
#include "engine/net/objects/register.h"
#include "src/crew/spawn_bot.h"
#include "src/net/qv_network_manager.h"

void registerNetComponents(qv::ComponentRegistry& registry) {
  qv::registerNetObjectComponents(registry);
  registry.add<QVNetworkManager>("QVNetworkManager")
      .field("playerTemplate", &QVNetworkManager::playerTemplate)
      .field("gameVersion", &QVNetworkManager::gameVersion)
      .field("outfits", &QVNetworkManager::outfits);
  registry.add<BoxArea>("BoxArea").field("center", &BoxArea::center).field("size", &BoxArea::size);
  registry.add<SpawnBot>("SpawnBot")
      .field("botGreen", &SpawnBot::botGreen)
      .field("botYellow", &SpawnBot::botYellow)
      .field("botBlue", &SpawnBot::botBlue);
}
