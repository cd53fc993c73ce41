// A disguise seen on both clients, and a whole match over ENet on loopback.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"
#include "engine/render/texture.h"
#include "src/core/gameplay_settings.h"
#include "src/core/local_player.h"
#include "src/core/match_progress.h"
#include "src/core/network_messages.h"
#include "src/crew/bot_aussehen.h"
#include "src/autopilot/client_view.h"
#include "src/game/two_client_match.h"
#include "src/interaction/spieler_interakt.h"

namespace {

// The suit the traitor's body wears on a client.
std::string suitOf(qv::SceneObject* traitor) {
  // Each step passes a null on, so a missing object, driver, renderer, material or texture gives
  // "" instead of a crash. The suit is identified by the name of its main texture.
  auto* driver = traitor ? traitor->getComponent<Interaktion::SpielerInterakt>() : nullptr;
  qv::Renderer* body = driver ? driver->MainRenderer.get() : nullptr;
  const qv::Material* suit = body ? body->material(BotAussehen::suitMaterial) : nullptr;
  return suit && suit->mainTexture() ? suit->mainTexture()->name : "";
}

TEST(Match, ADisguiseIsSeenAndRecordedOnBothClients) {
  TwoClientMatchOptions o;
  o.seed = 11;
  o.rules = GameplaySettings::PublicDefault();
  o.traitorPlan = PlanKind::Disguise;
  TwoClientMatch match(o);
  ASSERT_TRUE(match.startMatch());
  std::string before = suitOf(LocalPlayer::object(match.traitor()));
  // Without this check two missing bodies would compare equal as "" and the test would pass
  // without seeing a suit.
  ASSERT_FALSE(before.empty());
  // On the security's client the traitor is not the local player, so its body is found by the
  // clone's object name.
  EXPECT_EQ(suitOf(match.security().find(NetworkMessages::PlayerCloneName)), before);
  // Until the traitor has changed clothes.
  ASSERT_TRUE(match.runUntil([&] { return readReplay(match.traitor()).colorChanges.size() >= 2; }, 500));
  // The wait looks only at the traitor's own recording, whose first colour is the starting one and
  // whose second is the disguise. One more step lets the change show on the security's client too.
  match.step();
  std::string own = suitOf(LocalPlayer::object(match.traitor()));
  EXPECT_EQ(suitOf(match.security().find(NetworkMessages::PlayerCloneName)), own)
      << "the security sees the suit the traitor put on";
  auto traitorChanges = readReplay(match.traitor()).colorChanges;
  auto securityChanges = readReplay(match.security()).colorChanges;
  // Must hold before the loop, which indexes both lists by the traitor's length.
  ASSERT_EQ(securityChanges.size(), traitorChanges.size());
  for (size_t i = 0; i < traitorChanges.size(); ++i) {
    EXPECT_EQ(securityChanges[i].second, traitorChanges[i].second) << "both record the same colours";
    EXPECT_NEAR(securityChanges[i].first, traitorChanges[i].first, 1) << "each by its own recording's seconds";
  }
  EXPECT_EQ(own, "Crew" + traitorChanges.back().second + "Suit") << "the last recorded colour is the one worn";
}

// Over ENet, and with the security over WebSocket (as a browser comes) while
// the traitor stays on ENet: one service, one room.
TEST(Match, APublicMatchOverLoopbackTransportsPlaysToTheReplay) {
  for (MatchTransport transport : {MatchTransport::Enet, MatchTransport::Mixed}) {
    SCOPED_TRACE(transport == MatchTransport::Enet ? "ENet" : "ENet and WebSocket");
    TwoClientMatchOptions o;
    o.seed = 3;
    auto rules = GameplaySettings::PublicDefault();
    rules->timeLimit = 20;
    o.rules = rules;
    o.transport = transport;
    TwoClientMatch match(o);
    TwoClientMatchResult r = match.play();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.winner, "security");
    EXPECT_EQ(r.reason, "StationStatus.TimeIsUp");
    EXPECT_EQ(r.traitor.resultText, r.security.resultText);
    EXPECT_EQ(r.traitor.endMessages, 2);
    EXPECT_EQ(r.security.endMessages, 2);
  }
}

}  // namespace

namespace {

// 10 % of the unreliable datagrams lost, 200 ms each way on both channels:
// the match still ends the same on both clients.
TEST(Match, UnderLossAndDelayBothClientsAgreeOnTheEnd) {
  TwoClientMatchOptions o;
  o.seed = 5;
  auto rules = GameplaySettings::PublicDefault();
  rules->timeLimit = 300;
  // The goal is above the carry limit, so one load cannot reach it: after 300 at least another 200
  // must be uploaded.
  rules->uploadGoal = 500;
  rules->carryLimit = 300;
  o.rules = rules;
  o.traitorPlan = PlanKind::Upload;
  o.securityPlan = PlanKind::Inspect;
  o.faults.unreliableLoss = 0.1;
  o.faults.delaySeconds = 0.2;
  o.faults.seed = 9;
  TwoClientMatch match(o);
  ASSERT_TRUE(match.startMatch());
  auto shown = [](qv::World& w) { return !ClientView(w).resultText().empty(); };
  // The bound is the 300 of the time limit plus 60 to spare.
  ASSERT_TRUE(match.runUntil([&] { return shown(match.traitor()) && shown(match.security()); }, 360));
  // The uploaded amount still streams while the result shows; give it the delay.
  match.runUntil([] { return false; }, 1);
  // -1 stands for a client without match progress, so it cannot be mistaken for an amount of 0.
  auto uploaded = [](qv::World& w) { return MatchProgress::current(w) ? MatchProgress::current(w)->SaboteurProgress() : -1.0f; };
  EXPECT_FLOAT_EQ(uploaded(match.traitor()), 500);
  EXPECT_FLOAT_EQ(uploaded(match.security()), 500);
  // play also takes on a match already under way; here it carries it through to the replay and
  // collects both outcomes.
  TwoClientMatchResult r = match.play();
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.winner, "traitor");
  EXPECT_EQ(r.reason, "StationStatus.SaboteurWonUpload");
  EXPECT_EQ(r.traitor.resultText, r.security.resultText);
}

}  // namespace
