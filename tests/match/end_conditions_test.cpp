// Whole matches between two AI players over the in-memory service, one for
// each way a match ends: what each client shows and records, from the start
// to the replay scene.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "src/core/network_messages.h"
#include "src/autopilot/client_view.h"
#include "src/core/gameplay_settings.h"
#include "src/game/two_client_match.h"
#include "src/interaction/interakt_sammel.h"
#include "src/ui/overlay_ui.h"

namespace {

using Interaktion::Interakt_Sammel;

struct EndCase {
  const char* name;
  PlanKind traitor, security;
  const char* rules;  // JSON over the construction values
  const char* winner;
  const char* reason;
  const char* resultText;
  int endMessages;  // on each client: both detect the end, except a right accusation
  int accusations;  // in each client's replay: only those the security made
};

const EndCase kCases[] = {
    {"TimeUp", PlanKind::Idle, PlanKind::Idle, R"({"timeLimit": 30})", "security", "StationStatus.TimeIsUp",
     "The security won.\nThe traitor didn't leak enough data.", 2, 0},
    {"UploadGoal", PlanKind::Upload, PlanKind::Idle,
     R"({"timeLimit": 480, "uploadGoal": 500, "carryLimit": 300, "uploadWarnings": [0.4, 0.8]})", "traitor",
     "StationStatus.SaboteurWonUpload", "The traitor won.\nThe traitor leaked enough data.", 2, 0},
    {"RightAccusation", PlanKind::Idle, PlanKind::AccuseTraitor, R"({"timeLimit": 300})", "security",
     "Interaction.InteractCrewCorrect", "The security won.\nWe found the traitor!", 1, 1},
    {"LastWrongAccusation", PlanKind::Idle, PlanKind::AccuseWrong, R"({"timeLimit": 300, "allowedAccusations": 3})",
     "traitor", "Interaction.InteractCrewWrongMax", "The traitor won.\nToo many wrong attempts.", 2, 3},
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

std::shared_ptr<GameplaySettings> rulesFrom(const char* json) {
  qv::Log log("rules", "", false);
  auto rules = GameplaySettings::FromJson(nlohmann::json::parse(json), log, "test rules");
  return rules ? rules : GameplaySettings::PublicDefault();
}

// The security's upload label, "shown/goal", as it changes.
struct UploadLabel {
  std::set<int> shown;
  void note(qv::World& security) {
    OverlayUI* overlay = OverlayUI::singleton(security);
    if (!overlay || !overlay->txtTraitorProgress) return;
    if (auto amount = parseShownAmount(overlay->txtTraitorProgress->text)) shown.insert(amount->value);
  }
};

// When each terminal last lost data on the traitor's client, and how long
// after that the security's copy of it changed.
struct TerminalSync {
  std::map<std::string, float> traitorValue, securityValue;
  std::map<std::string, double> lastDrain;
  std::vector<double> delays;
  void note(qv::World& traitor, qv::World& security, double now) {
    for (auto* t : traitor.findComponents<Interakt_Sammel>()) {
      const std::string& name = t->object().name();
      if (traitorValue.count(name) && t->AvailableData < traitorValue[name]) lastDrain[name] = now;
      traitorValue[name] = t->AvailableData;
    }
    for (auto* t : security.findComponents<Interakt_Sammel>()) {
      const std::string& name = t->object().name();
      if (securityValue.count(name) && t->AvailableData != securityValue[name] && lastDrain.count(name))
        delays.push_back(now - lastDrain[name]);
      securityValue[name] = t->AvailableData;
    }
  }
};

class EndConditions : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndConditions, BothClientsShowRecordAndLeaveForTheReplay) {
  const EndCase& c = GetParam();
  TwoClientMatchOptions o;
  o.seed = 7;
  o.rules = rulesFrom(c.rules);
  o.traitorPlan = c.traitor;
  o.securityPlan = c.security;
  std::vector<std::string> refused;  // an honest end is never refused, on either side
  o.onLog = [&](const char* client, const qv::LogLine& line) {
    if (line.text.find("RpcEndGame: refused") != std::string::npos) refused.push_back(std::string(client) + ": " + line.text);
  };
  TwoClientMatch match(o);
  ASSERT_TRUE(match.startMatch());

  UploadLabel label;
  TerminalSync sync;
  match.runUntil(
      [&] {
        label.note(match.security());
        sync.note(match.traitor(), match.security(), match.now());
        return !ClientView(match.traitor()).resultText().empty() && !ClientView(match.security()).resultText().empty();
      },
      o.rules->timeLimit + 60.0);
  // Two seconds into the stay the traitor's copy on the security's client
  // dances after a traitor's win, whatever the movement updates of its owner say.
  match.runUntil([] { return false; }, 2);
  qv::SceneObject* traitorCopy = match.security().find(NetworkMessages::PlayerCloneName);
  ASSERT_NE(traitorCopy, nullptr);
  auto* animator = traitorCopy->getComponent<qv::Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->getBool("dance"), std::string(c.winner) == "traitor");
  EXPECT_EQ(match.security().find("saboteurCamera") != nullptr, std::string(c.winner) == "traitor");
  TwoClientMatchResult r = match.play();
  ASSERT_TRUE(r.ok()) << r.error;

  EXPECT_EQ(r.winner, c.winner);
  EXPECT_TRUE(refused.empty()) << refused.front();
  EXPECT_EQ(r.reason, c.reason);
  for (const ClientOutcome* side : {&r.traitor, &r.security}) {
    EXPECT_EQ(side->resultText, c.resultText);
    EXPECT_EQ(side->endMessages, c.endMessages);
    EXPECT_EQ(side->scene, "Replay");
    EXPECT_TRUE(side->replay.present);
    EXPECT_GT(side->replay.samples, 0);
    ASSERT_EQ(side->replay.movables.size(), 14u) << "12 crew and both players";
    EXPECT_EQ(side->replay.colorChanges.size(), 1u) << "only the starting colour";
    EXPECT_EQ(side->replay.accusations.size(), size_t(c.accusations)) << "no accusation nobody made";
  }
  EXPECT_EQ(r.traitor.replay.accusations.size(), r.security.replay.accusations.size())
      << "both replays show the same accusations";

  if (std::string(c.name) == "UploadGoal") {
    EXPECT_FLOAT_EQ(r.uploaded, 500);
    // Warned at 200 and 400 on both clients (each stamps them by its own
    // recording, which starts on the security's client once its crew arrive),
    // and the security saw only the steps.
    ASSERT_EQ(r.traitor.replay.uploadWarnings.size(), 2u);
    ASSERT_EQ(r.security.replay.uploadWarnings.size(), 2u);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(r.security.replay.uploadWarnings[i], r.traitor.replay.uploadWarnings[i], 1);
    for (int shown : label.shown) EXPECT_TRUE(shown == 0 || shown == 200 || shown == 400 || shown == 500) << shown;
    EXPECT_TRUE(label.shown.count(200) && label.shown.count(400));
    // The security learns a terminal's remaining data one second after the last download step.
    ASSERT_FALSE(sync.delays.empty());
    for (double d : sync.delays) EXPECT_NEAR(d, 1.0, 0.1);
  }
  if (std::string(c.name) == "RightAccusation") {
    // The security recorded its accusation, the master its own object as the accused traitor.
    for (const ClientOutcome* side : {&r.traitor, &r.security}) {
      ASSERT_EQ(side->replay.accusations.size(), 1u);
      EXPECT_TRUE(std::get<2>(side->replay.accusations[0]));
    }
  }
  if (std::string(c.name) == "LastWrongAccusation") {
    EXPECT_EQ(r.wrongAccusations, 3);
    for (const ClientOutcome* side : {&r.traitor, &r.security}) {
      ASSERT_EQ(side->replay.accusations.size(), 3u);
      for (auto& a : side->replay.accusations) EXPECT_FALSE(std::get<2>(a));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Match, EndConditions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
