#include "src/crew/crew_authority.h"

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "src/net/qv_network_manager.h"

bool isMasterClient(qv::World& world) {
  // A world that never touched the network is in no room and so not the master.
  const qv::NetworkSession* session = world.findState<qv::NetworkSession>();
  return session && session->isMasterClient();
}

bool isTutorial(qv::World& world) {
  const QVNetworkManager* manager = QVNetworkManager::singleton(world);
  return manager && manager->gameType == GameType::Tutorial;
}

bool simulatesCrew(qv::World& world) { return isTutorial(world) || isMasterClient(world); }
