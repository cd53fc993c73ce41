// Remote calls of the interactions between two clients through the service:
// values that no player or device could hold are refused where they arrive,
// and the match plays on to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/objects/network_view.h"
#include "src/core/gameplay_settings.h"
#include "src/core/local_player.h"
#include "src/core/network_messages.h"
#include "src/game/two_client_match.h"
#include "src/interaction/interakt_sammel.h"
#include "src/interaction/spieler_interakt.h"

namespace {

using Interaktion::Interakt_Sammel;
using Interaktion::SpielerInterakt;

// A public match of 20 seconds; the lines the security's client writes (of
// the level given, or all) go to lines.
TwoClientMatchOptions shortMatch(uint64_t seed, std::vector<std::string>& lines,
                                 std::optional<qv::LogLevel> only = std::nullopt) {
  TwoClientMatchOptions o;
  o.seed = seed;
  auto rules = GameplaySettings::PublicDefault();
  rules->timeLimit = 20;
  o.rules = rules;
  o.onLog = [&lines, only](const char* client, const qv::LogLine& line) {
    if (std::string(client) == "security" && (!only || line.level == *only)) lines.push_back(line.text);
  };
  return o;
}

TEST(RemoteCallsBetweenClients, OutOfRangeValuesAreRefusedWhereTheyArriveAndTheMatchGoesOn) {
  std::vector<std::string> securityErrors;
  TwoClientMatchOptions o = shortMatch(5, securityErrors, qv::LogLevel::Error);
  const GameplaySettings& rules = *o.rules;
  TwoClientMatch match(o);
  ASSERT_TRUE(match.startMatch());

  qv::NetworkView* traitorView = LocalPlayer::object(match.traitor())->getComponent<qv::NetworkView>();
  ASSERT_NE(traitorView, nullptr);
  qv::SceneObject* traitorCopy = match.security().find(NetworkMessages::PlayerCloneName);
  ASSERT_NE(traitorCopy, nullptr);
  auto* carrier = traitorCopy->getComponent<SpielerInterakt>();
  ASSERT_NE(carrier, nullptr);
  auto terminals = match.security().findComponents<Interakt_Sammel>();
  ASSERT_FALSE(terminals.empty());
  Interakt_Sammel* terminal = terminals.front();
  float terminalData = terminal->AvailableData;

  for (float carried : {std::numeric_limits<float>::quiet_NaN(), -5.0f, float(rules.carryLimit) + 1})
    NetworkMessages::RpcUpdateDatenBestand.send(*traitorView, carried);
  NetworkMessages::RpcSyncAvailableData.send(*traitorView, terminal->object().name(), terminalData + 1);
  NetworkMessages::RpcSyncAvailableData.send(*traitorView, "Nirgendwo", 10);
  NetworkMessages::RpcUpdateLastInteractable.send(*traitorView, "Nirgendwo");
  NetworkMessages::RpcInteragieren.send(*traitorView, "Nirgendwo", 1);
  for (int i = 0; i < 10; ++i) match.step();

  auto refused = [&](const std::string& start) {
    int n = 0;
    for (const auto& e : securityErrors) n += e.rfind(start, 0) == 0;
    return n;
  };
  // Three of a kind within a second: one line now, the count later.
  EXPECT_EQ(refused("RpcUpdateDatenBestand: carried amount"), 1);
  EXPECT_EQ(refused("RpcSyncAvailableData: "), 2);
  EXPECT_EQ(refused("RpcUpdateLastInteractable: no device \"Nirgendwo\""), 1);
  EXPECT_EQ(refused("RpcInteract: \"Nirgendwo\" not found!"), 1);
  EXPECT_EQ(carrier->currentData(), 0);
  EXPECT_EQ(carrier->LastInteractable, "");
  EXPECT_EQ(terminal->AvailableData, terminalData);

  TwoClientMatchResult result = match.play();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.reason, "StationStatus.TimeIsUp");
  EXPECT_EQ(refused("2 more like: RpcUpdateDatenBestand: carried amount"), 1);
}

// How many refused messages a line stands for: itself and the count it
// carries, or only the count of a line that is nothing else.
int messagesIn(const std::string& line) {
  int n = 0;
  if (std::sscanf(line.c_str(), "%d more like: ", &n) == 1 && line.find(" more like: ") != std::string::npos) return n;
  size_t at = line.rfind(" (and ");
  if (at != std::string::npos && std::sscanf(line.c_str() + at, " (and %d more like it before)", &n) == 1) return 1 + n;
  return 1;
}

// The other player, held by the service to its message limit, sends nothing
// but calls that are refused. Each kind costs the security's log a line a
// second, and those lines account for every call; the match plays on.
TEST(RemoteCallsBetweenClients, AFloodOfRefusedCallsCostsALineASecondPerKindWithTheCount) {
  std::vector<std::string> securityLines;
  TwoClientMatch match(shortMatch(6, securityLines));
  ASSERT_TRUE(match.startMatch());
  int32_t carrier = LocalPlayer::object(match.traitor())->getComponent<qv::NetworkView>()->viewId();
  qv::net::NetClient* raw = qv::NetworkSession::of(match.traitor()).client();
  ASSERT_NE(raw, nullptr);

  struct Flood {
    int32_t objectId;
    const char* method;
    std::vector<qv::Value> args;
    const char* logged;  // a piece of the line the security writes
  };
  const std::vector<Flood> floods = {
      {carrier, "RpcInteragieren", {std::string("Nirgendwo"), 1.0f}, "RpcInteract: \"Nirgendwo\" not found!"},
      {carrier, "RpcUpdateDatenBestand", {std::numeric_limits<float>::quiet_NaN()}, "RpcUpdateDatenBestand: carried"},
      {carrier, "RpcSyncAvailableData", {std::string("Nirgendwo"), 10.0f}, "no terminal \"Nirgendwo\""},
      {carrier, "RpcNobodyHandles", {}, "has no handler for the remote call \"RpcNobodyHandles\""},
      {carrier + 777, "RpcEndGame", {true, std::string("x")}, "which does not exist here"},
      {carrier, "RpcEndGame", {1.0f}, "\"RpcEndGame\" to"},
  };
  securityLines.clear();
  const int seconds = 3, perFrame = 12;  // 720 a second at 60 frames a second
  for (int frame = 0; frame < 60 * seconds; ++frame) {
    for (int i = 0; i < perFrame; ++i) {
      const Flood& f = floods[i % floods.size()];
      ASSERT_TRUE(raw->sendRemoteCall(f.objectId, f.method, f.args, qv::Delivery::Others));
    }
    match.step();
  }
  for (int i = 0; i < 90; ++i) match.step();  // the last counts go out

  const int sentOfEach = 60 * seconds * perFrame / int(floods.size());
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.logged);
    int lines = 0, messages = 0;
    for (const std::string& line : securityLines)
      if (line.find(f.logged) != std::string::npos) ++lines, messages += messagesIn(line);
    EXPECT_GE(lines, seconds);
    EXPECT_LE(lines, seconds + 2);
    EXPECT_EQ(messages, sentOfEach);
  }
  EXPECT_LE(securityLines.size(), floods.size() * (seconds + 2) + 20) << "nothing else about the flood";
  std::printf("log flood: %zu lines on the security's client for %d refused calls in %d s\n", securityLines.size(),
              sentOfEach * int(floods.size()), seconds);

  TwoClientMatchResult result = match.play();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.reason, "StationStatus.TimeIsUp");
}

}  // namespace
