// Autopilots in whole matches over the in-memory service (and one over ENet on
// loopback): through the controls alone they reach what their plans aim at,
// and a seed plays the same match every time.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/core/gameplay_settings.h"
#include "src/game/two_client_match.h"

namespace {

// Takes the public defaults and replaces three values. A test that passes just a time limit gets
// an upload goal of 2500 and a carry limit of 1000.
std::shared_ptr<GameplaySettings> rules(int timeLimit, int uploadGoal = 2500, int carryLimit = 1000) {
  auto r = GameplaySettings::PublicDefault();
  r->timeLimit = timeLimit;
  r->uploadGoal = uploadGoal;
  r->carryLimit = carryLimit;
  return r;
}

// A default match under way with these plans.
std::unique_ptr<TwoClientMatch> startedMatch(PlanKind traitor, PlanKind security) {
  TwoClientMatchOptions o;
  o.traitorPlan = traitor;
  o.securityPlan = security;
  auto match = std::make_unique<TwoClientMatch>(o);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns the match. A failed start is recorded and the match is still handed back.
  EXPECT_TRUE(match->startMatch());
  return match;
}

// Takes the options by value, so a caller can play the same set twice.
TwoClientMatchResult play(TwoClientMatchOptions o) {
  TwoClientMatch match(std::move(o));
  return match.play();
}

TEST(AutopilotMatch, UploadPlanFetchesAndBringsDataUntilTheGoal) {
  TwoClientMatchOptions o;
  o.rules = rules(300, 200, 100);  // two trips at the least
  o.traitorPlan = PlanKind::Upload;
  TwoClientMatchResult r = play(o);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.winner, "traitor");
  EXPECT_EQ(r.reason, "StationStatus.SaboteurWonUpload");
  // Carrying is limited to 100 at a time, and the total must stop at the goal of 200 without
  // running over.
  EXPECT_FLOAT_EQ(r.uploaded, 200.f);
  EXPECT_LT(r.elapsed, 300);
}

TEST(AutopilotMatch, AccusePlansEndTheMatchEachTheirWay) {
  struct Case {
    PlanKind security;
    const char* winner;
    const char* reason;
  } cases[] = {
      {PlanKind::AccuseTraitor, "security", "Interaction.InteractCrewCorrect"},
      {PlanKind::AccuseWrong, "traitor", "Interaction.InteractCrewWrongMax"},
  };
  for (const Case& c : cases) {
    TwoClientMatchOptions o;
    o.rules = rules(240);
    o.traitorPlan = PlanKind::Crew;
    o.securityPlan = c.security;
    TwoClientMatchResult r = play(o);
    ASSERT_TRUE(r.ok()) << planName(c.security) << ": " << r.error;
    EXPECT_EQ(r.winner, c.winner) << planName(c.security);
    EXPECT_EQ(r.reason, c.reason) << planName(c.security);
    // Both clients must show their player the same outcome text.
    EXPECT_EQ(r.traitor.resultText, r.security.resultText);
  }
}

TEST(AutopilotMatch, CrewPlanWalksAndWaitsBetweenTheCrewsSpots) {
  auto match = startedMatch(PlanKind::Crew, PlanKind::Idle);
  const ClientView& view = match->traitorPilot().view();
  const std::vector<qv::Vec3>& spots = view.crewSpots();
  ASSERT_FALSE(spots.empty());
  std::set<size_t> visited;
  for (int second = 0; second < 90; ++second) {
    // The condition is never true, so this runs the full second. Positions are sampled once a
    // second, and a spot crossed between two samples is missed; the pilot's waiting at a spot is
    // what makes it likely to be seen.
    match->runUntil([] { return false; }, 1.0);
    qv::Vec3 here = view.self()->position();
    for (size_t i = 0; i < spots.size(); ++i)
      if (flatDistance(here, spots[i]) < 0.6f) visited.insert(i);
  }
  EXPECT_GE(visited.size(), 2u);
}

TEST(AutopilotMatch, InspectPlanReadsTheStatusOfOneTerminalAfterAnother) {
  auto match = startedMatch(PlanKind::Idle, PlanKind::Inspect);
  const ClientView& view = match->securityPilot().view();
  std::set<std::string> read;
  for (int frame = 0; frame < 90 * 60; ++frame) {
    match->step();
    if (!parseShownAmount(view.hint())) continue;  // a terminal's "remaining/initial"
    // The hint gives amounts but not which terminal they belong to, so the reading is credited to
    // the terminal nearest the player.
    const SeenDevice* nearest = nullptr;
    for (const SeenDevice& d : view.terminals())
      if (!nearest || flatDistance(view.self()->position(), d.position) <
                          flatDistance(view.self()->position(), nearest->position))
        nearest = &d;
    // A set of names, so a terminal read over many steps counts once.
    read.insert(nearest->object->name());
  }
  EXPECT_GE(read.size(), 3u);
}

TEST(AutopilotMatch, TheSameSeedPlaysTheSameMatch) {
  TwoClientMatchOptions o;
  o.seed = 5;
  o.rules = rules(90, 2500, 300);
  o.traitorPlan = PlanKind::Disguise;
  o.securityPlan = PlanKind::Inspect;
  TwoClientMatchResult a = play(o), b = play(o);
  ASSERT_TRUE(a.ok()) << a.error;
  ASSERT_TRUE(b.ok()) << b.error;
  // Guards the comparisons below: two matches in which nothing was uploaded would agree without
  // proving much.
  EXPECT_GT(a.uploaded, 0.f) << "the traitor got something across";
  // Exact equality on purpose, with no tolerance: the same seed must lead to the same arithmetic,
  // step by step.
  EXPECT_EQ(a.uploaded, b.uploaded);
  EXPECT_EQ(a.elapsed, b.elapsed);
  EXPECT_EQ(a.traitor.replay.colorChanges, b.traitor.replay.colorChanges);
  // The recorded replays are compared too, since two matches could end alike after different
  // movements.
  EXPECT_EQ(a.security.replay.samples, b.security.replay.samples);
}

TEST(AutopilotMatch, PrivateGameOverEnetOnLoopback) {
  TwoClientMatchOptions o;
  // A short limit, so the match runs out of time, which is the ending expected below.
  o.rules = rules(20);
  o.key = "loopback-key";
  o.transport = MatchTransport::Enet;
  TwoClientMatchResult r = play(o);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.reason, "StationStatus.TimeIsUp");
  EXPECT_EQ(r.traitor.scene, "Replay");
  EXPECT_EQ(r.security.scene, "Replay");
}

}  // namespace
