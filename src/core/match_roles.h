#pragma once
// Who this client is in the match: what is being played, and who decides for
// the crew (the master client of a room, or in the tutorial the only client).
// Everywhere else the crew are copies that take no decisions.
#include "src/core/game_type.h"

namespace qv {
class World;
}

struct MatchRoles {
  // Set by the connection manager when a room is hosted or joined, and by the
  // main menu for the tutorial.
  GameType gameType = GameType::MultiplayerHost;

  static MatchRoles& of(qv::World& world);
};

bool isMasterClient(qv::World& world);
bool isTutorial(qv::World& world);
// Watching another pair's match: no player of its own, nothing sent.
bool isSpectator(qv::World& world);
// The tutorial, or the master client.
bool simulatesCrew(qv::World& world);
