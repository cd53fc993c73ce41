#include "src/core/match_roles.h"

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"

MatchRoles& MatchRoles::of(qv::World& world) { return world.state<MatchRoles>(); }

bool isMasterClient(qv::World& world) {
  // A world that never touched the network is in no room and so not the master.
  const qv::NetworkSession* session = world.findState<qv::NetworkSession>();
  return session && session->isMasterClient();
}

bool isTutorial(qv::World& world) {
  const MatchRoles* roles = world.findState<MatchRoles>();
  return roles && roles->gameType == GameType::Tutorial;
}

bool isSpectator(qv::World& world) {
  const MatchRoles* roles = world.findState<MatchRoles>();
  return roles && roles->gameType == GameType::Spectator;
}

bool simulatesCrew(qv::World& world) { return isTutorial(world) || isMasterClient(world); }
