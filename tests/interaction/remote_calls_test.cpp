// Remote calls of the interactions between two clients through the service:
// values that no player or device could hold are refused where they arrive,
// and the match plays on to its end.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/core/world.h"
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

TEST(RemoteCallsBetweenClients, OutOfRangeValuesAreRefusedWhereTheyArriveAndTheMatchGoesOn) {
  std::vector<std::string> securityErrors;
  TwoClientMatchOptions o;
  o.seed = 5;
  auto rules = GameplaySettings::PublicDefault();
  rules->timeLimit = 20;
  o.rules = rules;
  o.onLog = [&](const char* client, const qv::LogLine& line) {
    if (std::string(client) == "security" && line.level == qv::LogLevel::Error) securityErrors.push_back(line.text);
  };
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

  for (float carried : {std::numeric_limits<float>::quiet_NaN(), -5.0f, float(rules->carryLimit) + 1})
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
  EXPECT_EQ(refused("RpcUpdateDatenBestand: carried amount"), 3);
  EXPECT_EQ(refused("RpcSyncAvailableData: "), 2);
  EXPECT_EQ(refused("RpcUpdateLastInteractable: no device \"Nirgendwo\""), 1);
  EXPECT_EQ(refused("RpcInteract: \"Nirgendwo\" not found!"), 1);
  EXPECT_EQ(carrier->currentData(), 0);
  EXPECT_EQ(carrier->LastInteractable, "");
  EXPECT_EQ(terminal->AvailableData, terminalData);

  TwoClientMatchResult result = match.play();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.reason, "StationStatus.TimeIsUp");
}

}  // namespace
