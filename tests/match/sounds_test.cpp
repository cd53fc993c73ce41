// What each client of a match plays: the crew's and the other player's steps
// where they walk, the buzz of a wrong accusation on the security's side, and
// the result in the winner's and the loser's ears. Read from the headless
// backend, which records what it was asked to play.
#include <gtest/gtest.h>

#include <set>

#include "engine/audio/audio_system.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "src/core/game_sounds.h"
#include "src/core/gameplay_settings.h"
#include "src/game/two_client_match.h"

namespace {

const qv::HeadlessAudioBackend& recorder(qv::World& world) { return *qv::AudioSystem::of(world).headless(); }

std::vector<qv::PlayRecord> playsOf(qv::World& world, const std::string& clip) {
  std::vector<qv::PlayRecord> out;
  for (const qv::PlayRecord& r : recorder(world).plays())
    if (r.clip == clip) out.push_back(r);
  return out;
}

}  // namespace

TEST(MatchSounds, StepsWrongAccusationsAndTheResultAreHeardOnEachClient) {
  TwoClientMatchOptions o;
  o.seed = 12;
  qv::Log log("rules", "", false);
  o.rules = GameplaySettings::FromJson(nlohmann::json::parse(R"({"timeLimit": 300, "allowedAccusations": 2})"), log,
                                       "test rules");
  ASSERT_NE(o.rules, nullptr);
  o.traitorPlan = PlanKind::Crew;
  o.securityPlan = PlanKind::AccuseWrong;
  TwoClientMatch match(o);
  ASSERT_TRUE(match.startMatch());
  TwoClientMatchResult r = match.play();
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.winner, "traitor");
  // Long enough for the players to walk a few strides before the second accusation.
  ASSERT_GT(r.elapsed, 5.0);

  for (qv::World* w : {&match.traitor(), &match.security()}) {
    // Steps of the crew, simulated on one client and only moved on the
    // other, and of the other player: placed where each walked.
    std::set<std::string> walkers;
    for (const qv::PlayRecord& step : playsOf(*w, "footstep")) {
      EXPECT_EQ(step.spatialBlend, 1.f);
      EXPECT_TRUE(step.oneShot);
      walkers.insert(step.source);
    }
    int crew = 0;
    for (const std::string& name : walkers) crew += name.rfind("Crew", 0) == 0;
    EXPECT_GE(crew, 6) << "most crew members were heard walking";
    EXPECT_TRUE(walkers.count("PlayerMultiplayer(Clone)")) << "the other player walks audibly";
  }
  // The first of the two wrong accusations buzzes for the security; the
  // second ends the match, which the traitor hears as a win.
  EXPECT_EQ(playsOf(match.security(), GameSounds::kWrongAccusation).size(), 1u);
  EXPECT_EQ(playsOf(match.traitor(), GameSounds::kWrongAccusation).size(), 0u);
  EXPECT_EQ(playsOf(match.traitor(), GameSounds::kWin).size(), 1u);
  EXPECT_EQ(playsOf(match.traitor(), GameSounds::kLoss).size(), 0u);
  EXPECT_EQ(playsOf(match.security(), GameSounds::kLoss).size(), 1u);
  EXPECT_EQ(playsOf(match.security(), GameSounds::kWin).size(), 0u);
  for (qv::World* w : {&match.traitor(), &match.security()})
    for (const char* clip : {GameSounds::kWin, GameSounds::kLoss})
      for (const qv::PlayRecord& r : playsOf(*w, clip)) EXPECT_EQ(r.spatialBlend, 0.f) << "heard flat";
}
