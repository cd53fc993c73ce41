// A spectator's client beside two AI players, through the service over ENet:
// it sees the match the players play, the room's delay late, and the same end.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "src/core/gameplay_settings.h"
#include "service/service.h"
#include "src/game/two_client_match.h"
#include "src/interaction/interakt_besatzung.h"

namespace {

std::shared_ptr<GameplaySettings> watchableRules(int timeLimit, int delay) {
  auto r = GameplaySettings::PublicDefault();
  r->timeLimit = timeLimit;
  r->allowSpectators = true;
  r->spectatorDelay = delay;
  return r;
}

TwoClientMatchOptions watchedMatch(int timeLimit, double arrives) {
  TwoClientMatchOptions o;
  o.seed = 3;
  o.key = "watched";
  o.rules = watchableRules(timeLimit, 10);
  o.traitorPlan = PlanKind::Blend;
  o.securityPlan = PlanKind::Deduce;
  o.transport = MatchTransport::Enet;
  o.spectatorArrives = arrives;
  return o;
}

// Where each crew member stands in a world, by its name (the same on every client).
std::map<std::string, qv::Vec3> crewPositions(qv::World& world) {
  std::map<std::string, qv::Vec3> at;
  for (auto* crew : world.findComponents<Interaktion::Interakt_Besatzung>())
    if (!crew->istSaboteur) at[crew->object().name()] = crew->object().position();
  return at;
}

TEST(SpectatorMatch, AWholeMatchEndsForTheSpectatorAsForThePlayers) {
  TwoClientMatch match(watchedMatch(90, 0));
  TwoClientMatchResult r = match.play();
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_TRUE(r.spectator.has_value());
  EXPECT_GT(r.uploaded, 0);  // something to compare
  EXPECT_FALSE(r.spectator->resultText.empty());
  EXPECT_EQ(r.spectator->resultText, r.traitor.resultText);
  EXPECT_EQ(r.spectator->resultText, r.security.resultText);
  EXPECT_FLOAT_EQ(r.spectatorUploaded, r.uploaded);
  EXPECT_EQ(r.spectator->scene, "Replay");
  // Its own recording, of the crew and both players.
  ASSERT_TRUE(r.spectator->replay.present);
  EXPECT_EQ(r.spectator->replay.movables.size(), r.security.replay.movables.size());
  EXPECT_EQ(r.spectator->replay.accusations.size(), r.security.replay.accusations.size());
}

TEST(SpectatorMatch, OneArrivingAt120SecondsSeesTheCrewWhereThePlayersSawThemTheDelayAgo) {
  TwoClientMatch match(watchedMatch(300, 120));
  ASSERT_TRUE(match.startMatch());
  // The crew on the security's client, frame by frame, over the last 15 s.
  std::deque<std::pair<double, std::map<std::string, qv::Vec3>>> seen;
  size_t heldBytes = 0, heldMessages = 0;  // what the service holds back for the delay, at most
  auto record = [&] {
    seen.emplace_back(match.now(), crewPositions(match.security()));
    while (seen.front().first < match.now() - 15) seen.pop_front();
    for (const auto& room : match.service().rooms()) {
      heldBytes = std::max(heldBytes, room.spectatorBufferBytes);
      heldMessages = std::max(heldMessages, room.spectatorBufferMessages);
    }
  };
  ASSERT_TRUE(match.runUntil(
      [&] {
        record();
        qv::World* spectator = match.spectator();
        return spectator && crewPositions(*spectator).size() == crewPositions(match.security()).size();
      },
      240));
  // Arrived mid-match: every crew member at once, and the clock the delay behind.
  match.runUntil([&] { return record(), false; }, 2);
  std::printf("held back for a delay of 10 s: at most %zu bytes in %zu messages\n", heldBytes, heldMessages);
  auto watched = crewPositions(*match.spectator());
  ASSERT_EQ(watched.size(), crewPositions(match.security()).size());
  double then = match.now() - 10;
  for (const auto& [name, position] : watched) {
    float nearest = 1e9f;
    for (const auto& [t, crew] : seen)
      if (std::abs(t - then) <= 1.0 && crew.count(name)) nearest = std::min(nearest, qv::distance(crew.at(name), position));
    EXPECT_LT(nearest, 0.75f) << name;
  }
}

}  // namespace
