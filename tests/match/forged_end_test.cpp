// The end of a match that the other client claims is taken only where this
// client's own match agrees: what each claim needs, and forged claims sent
// into a real match over the in-memory service, which go on to end normally.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render/renderers.h"
#include "engine/net/objects/network_view.h"
#include "src/autopilot/client_view.h"
#include "src/core/gameplay_settings.h"
#include "src/core/local_player.h"
#include "src/core/match_progress.h"
#include "src/game/two_client_match.h"
#include "src/match/match_controller.h"
#include "src/match/player_messages.h"
#include "src/match/spieler_network_setup.h"
#include "src/replay/replay_manager.h"

namespace {

using EndClaim = PlayerMessages::EndClaim;

struct ClaimCase {
  const char* what;
  bool traitorWon;
  const char* reason;
  double clockSeconds;  // since the start moment; below 0: no clock here yet
  float uploaded;
  int wrong;
  bool accused;
  EndClaim expected;
};

TEST(EndClaims, EachReasonNeedsItsOwnStateHereWithTheClockWithinASecond) {
  // Rules: a 600-second limit, a goal of 2500, three wrong accusations.
  const ClaimCase cases[] = {
      {"time up at the limit", false, EndReason::TimeIsUp, 600, 0, 0, false, EndClaim::Agrees},
      {"time up with this clock half a second behind", false, EndReason::TimeIsUp, 599.5, 0, 0, false, EndClaim::Agrees},
      {"time up with this clock two seconds behind", false, EndReason::TimeIsUp, 598, 0, 0, false, EndClaim::NotYet},
      {"time up three seconds into the match", false, EndReason::TimeIsUp, 3, 0, 0, false, EndClaim::NotYet},
      {"time up before the clock started here", false, EndReason::TimeIsUp, -1, 0, 0, false, EndClaim::NotYet},
      {"upload at the goal", true, EndReason::SaboteurWonUpload, 30, 2500, 0, false, EndClaim::Agrees},
      {"upload below the goal", true, EndReason::SaboteurWonUpload, 30, 2499.9f, 0, false, EndClaim::NotYet},
      {"the traitor accused here", false, EndReason::InteractCrewCorrect, 3, 0, 0, true, EndClaim::Agrees},
      {"no accusation here", false, EndReason::InteractCrewCorrect, 3, 0, 0, false, EndClaim::NotYet},
      {"the last wrong accusation", true, EndReason::InteractCrewWrongMax, 30, 0, 3, false, EndClaim::Agrees},
      {"two of three wrong", true, EndReason::InteractCrewWrongMax, 30, 0, 2, false, EndClaim::NotYet},
      {"a reason of no end", true, "StationStatus.Whatever", 700, 2500, 3, true, EndClaim::Refused},
      {"a text as the reason", false, "The security won.\n[host] info: Result", 700, 0, 0, true, EndClaim::Refused},
      {"time up for the traitor", true, EndReason::TimeIsUp, 700, 0, 0, false, EndClaim::Refused},
      {"upload for the security", false, EndReason::SaboteurWonUpload, 30, 2500, 0, false, EndClaim::Refused},
      {"the accusation for the traitor", true, EndReason::InteractCrewCorrect, 3, 0, 0, true, EndClaim::Refused},
      {"wrong ones for the security", false, EndReason::InteractCrewWrongMax, 30, 0, 3, false, EndClaim::Refused},
  };
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.what);
    qv::WorldOptions o;
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    qv::World world(o);
    auto rules = GameplaySettings::PublicDefault();
    rules->timeLimit = 600;
    rules->uploadGoal = 2500;
    rules->allowedAccusations = 3;
    GameplaySettings::setSingleton(world, rules);
    auto* match = world.createObject("PlayerMessages")->addComponent<PlayerMessages>();
    world.frame();
    if (c.clockSeconds >= 0)
      match->securityStartTimestamp = double(world.clock().utcMilliseconds()) - c.clockSeconds * 1000;
    match->SaboteurProgressValue = c.uploaded;
    match->wrongAccusationsValue = c.wrong;
    if (c.accused) match->TraitorAccused();
    EXPECT_EQ(match->CheckEndClaim(c.traitorWon, c.reason), c.expected);
  }
}

struct ForgedCase {
  const char* what;
  bool fromTraitor;  // else from the security, to the traitor's client
  bool traitorWon;
  const char* reason;
};

void PrintTo(const ForgedCase& c, std::ostream* os) { *os << c.what; }

class ForgedEnd : public ::testing::TestWithParam<ForgedCase> {};

// A forged end sent to the other client only, three seconds into the match:
// refused with an error line, the match goes on and ends at the time limit on
// both clients alike.
TEST_P(ForgedEnd, IsRefusedAndTheMatchGoesOnToItsRealEnd) {
  const ForgedCase& c = GetParam();
  TwoClientMatchOptions o;
  o.seed = 5;
  auto rules = GameplaySettings::PublicDefault();
  rules->timeLimit = 20;
  o.rules = rules;
  std::vector<std::string> refusals;
  const char* receiver = c.fromTraitor ? "security" : "traitor";
  o.onLog = [&](const char* client, const qv::LogLine& line) {
    if (std::string(client) == receiver && line.level == qv::LogLevel::Error &&
        line.text.find("RpcEndGame: refused") != std::string::npos)
      refusals.push_back(line.text);
  };
  TwoClientMatch match(o);
  ASSERT_TRUE(match.startMatch());
  match.runUntil([] { return false; }, 3);

  qv::World& sender = c.fromTraitor ? match.traitor() : match.security();
  qv::World& target = c.fromTraitor ? match.security() : match.traitor();
  auto* view = LocalPlayer::object(sender)->getComponent<qv::NetworkView>();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->rpc("RpcEndGame", qv::Delivery::Others, {qv::Value(c.traitorWon), qv::Value(std::string(c.reason))}));
  match.runUntil([] { return false; }, SpielerNetworkSetup::kClaimWaitSeconds + 1);

  EXPECT_TRUE(ClientView(target).matchRunning()) << "no result shown: " << ClientView(target).resultText();
  EXPECT_EQ(MatchController::of(target).outcome().endMessages, 0);
  PlayerMessages* state = PlayerMessages::Singleton(target);
  ASSERT_NE(state, nullptr);
  EXPECT_FALSE(state->gameOver);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].find('\n'), std::string::npos) << "the claim's text is not written back";

  TwoClientMatchResult r = match.play();
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.winner, "security");
  EXPECT_EQ(r.reason, EndReason::TimeIsUp);
  EXPECT_EQ(r.traitor.resultText, r.security.resultText);
  EXPECT_EQ(refusals.size(), 1u) << "the real end is taken";
}

// The security's object naming itself is the accusation of the traitor on the
// traitor's client: a half press accuses nobody, and repeats of a whole one
// add nothing to the replay.
TEST(ForgedEnd, RepeatedAccusationsOfTheTraitorAreRecordedOnce) {
  TwoClientMatchOptions o;
  o.seed = 5;
  auto rules = GameplaySettings::PublicDefault();
  rules->timeLimit = 20;
  o.rules = rules;
  TwoClientMatch match(o);
  ASSERT_TRUE(match.startMatch());
  match.runUntil([] { return false; }, 2);
  qv::SceneObject* security = LocalPlayer::object(match.security());
  auto* view = security->getComponent<qv::NetworkView>();
  ASSERT_NE(view, nullptr);
  ReplayManager* replay = ReplayManager::rm(match.traitor());
  ASSERT_NE(replay, nullptr);
  size_t before = replay->accusations.size();
  // What the security names when it blames the traitor's figure; on the
  // traitor's client that name is the security's own object.
  const std::string self = "PlayerMultiplayer(Clone)";
  auto accuse = [&](float progress) {
    for (int i = 0; i < 40; ++i)
      ASSERT_TRUE(view->rpc("RpcInteragieren", qv::Delivery::Others, {qv::Value(self), qv::Value(progress)}));
    match.runUntil([] { return false; }, 1);
  };
  accuse(0.5f);
  EXPECT_EQ(replay->accusations.size(), before) << "a half press accuses nobody";
  accuse(1.0f);
  EXPECT_EQ(replay->accusations.size(), before + 1);
}

const ForgedCase kForged[] = {
    {"RightAccusationToTheHost", false, false, EndReason::InteractCrewCorrect},
    {"TimeUpToTheHost", false, false, EndReason::TimeIsUp},
    {"WrongAccusationsToTheHost", false, true, EndReason::InteractCrewWrongMax},
    {"UploadToTheSecurity", true, true, EndReason::SaboteurWonUpload},
    {"RightAccusationToTheSecurity", true, false, EndReason::InteractCrewCorrect},
    {"AnyTextToTheHost", false, true, "We won.\n[host] info: Result: The traitor won."},
    {"TheWrongWinnerToTheSecurity", true, true, EndReason::TimeIsUp},
};

INSTANTIATE_TEST_SUITE_P(Match, ForgedEnd, ::testing::ValuesIn(kForged),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
