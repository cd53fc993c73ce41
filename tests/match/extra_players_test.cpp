// A guest that creates further copies of the player template once the match
// runs: the host's match starts once, whatever the service lets through.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render/renderers.h"
#include "engine/net/objects/network_session.h"
#include "src/core/gameplay_settings.h"
#include "src/core/network_messages.h"
#include "src/crew/path_finder.h"
#include "src/game/two_client_match.h"
#include "src/match/player_messages.h"
#include "src/match/spieler_network_setup.h"

namespace {

TEST(Match, FurtherPlayerObjectsOfTheGuestStartNothing) {
  TwoClientMatchOptions o;
  o.seed = 4;
  o.rules = GameplaySettings::PublicDefault();
  o.service.playerTemplates.clear();  // a service that relays them all, as one of before did
  TwoClientMatch match(o);
  ASSERT_TRUE(match.startMatch());
  qv::World& host = match.traitor();
  auto crew = [&] { return host.findComponents<PathFinder>(true).size(); };
  ASSERT_TRUE(match.runUntil([&] { return crew() > 0; }, 5));
  match.runUntil([] { return false; }, 1);
  size_t crewAtStart = crew();
  double clockStart = PlayerMessages::Singleton(host)->securityStartTimestamp;
  int gamesPlayed = host.settings().getInt("numberOfGamesPlayed", 0);

  for (int i = 0; i < 5; ++i)
    qv::NetworkSession::of(match.security()).instantiate(NetworkMessages::PlayerTemplate, {}, {});
  match.runUntil([] { return false; }, 3);
  EXPECT_EQ(host.findComponents<SpielerNetworkSetup>().size(), 7u) << "the copies did arrive";
  EXPECT_EQ(crew(), crewAtStart);
  EXPECT_EQ(PlayerMessages::Singleton(host)->securityStartTimestamp, clockStart) << "the clock did not restart";
  EXPECT_EQ(host.settings().getInt("numberOfGamesPlayed", 0), gamesPlayed);
}

}  // namespace
