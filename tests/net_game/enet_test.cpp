// The same public match over ENet on the loopback interface, on real clocks.
#include <chrono>
#include <thread>

#include "engine/net/transport/enet_transport.h"
#include "tests/net_game/harness.h"

using namespace netgame;

// One thread steps the service's world and both client worlds in turn, so nothing advances outside
// runUntil, while the messages themselves travel over real UDP sockets.
TEST(NetGameOverEnet, PublicHostAndRandomJoinMeetInTheStation) {
  WorldOptions serviceOptions = quietWorld("enet-service", 1);
  serviceOptions.clock = std::make_shared<SystemClock>();
  World serviceWorld(serviceOptions);
  net::EnetOptions o;
  o.bindAddress = "127.0.0.1";
  o.peerLimit = 8;
  std::string error;
  auto transport = net::EnetTransport::create(o, &error);
  ASSERT_TRUE(transport) << error;
  Log serviceLog("service", "", false);
  net::Service service(*transport, {}, serviceLog, serviceWorld.time().realtimeAsDouble);
  // The hook holds the service by reference and runs on every frame of serviceWorld, which must
  // therefore not be stepped once the service is gone. Tick gets the current time before poll
  // handles what has arrived.
  serviceWorld.addHook(FramePhase::Network, [&](World& w) {
    service.tick(w.time().realtimeAsDouble);
    service.poll();
  });
  // No port is set in the options, so the address takes the one the transport reports.
  std::string address = "127.0.0.1:" + std::to_string(transport->port());

  std::vector<std::unique_ptr<World>> clients;
  std::vector<std::shared_ptr<LogCapture>> logs;
  for (int i = 0; i < 2; ++i) {
    WorldOptions wo = quietWorld("enet-client" + std::to_string(i), 50 + i);
    wo.clock = std::make_shared<SystemClock>();
    auto w = std::make_unique<World>(wo);
    logs.push_back(w->log().capture());
    registerTestComponents(w->registry());
    w->scenes().setList(sceneList());
    nav::Navigation::of(*w).setCacheEnabled(false);
    // The address has to be in place before the menu scene loads, because the manager in that
    // scene uses it to connect.
    w->state<NetworkConnectionSettings>() = {address, ""};
    ASSERT_TRUE(w->scenes().loadNow(0));
    clients.push_back(std::move(w));
  }
  World& host = *clients[0];
  World& joiner = *clients[1];
  // Gives up after 20 real seconds, so a lost message fails the assertion instead of hanging the
  // test. The short sleep keeps the loop from spinning.
  auto runUntil = [&](const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      serviceWorld.frame();
      for (auto& w : clients) w->frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  auto* hostManager = QVNetworkManager::singleton(host);
  auto* joinManager = QVNetworkManager::singleton(joiner);
  ASSERT_TRUE(runUntil([&] { return hostManager->QVConnected && joinManager->QVConnected; }));
  ASSERT_TRUE(hostManager->Host(GameType::MultiplayerHost, *GameplaySettings::PublicDefault()));
  // The search must not start earlier: without the host's room there would be no public game to
  // find.
  ASSERT_TRUE(runUntil([&] { return NetworkSession::of(host).inRoom(); }));
  joinManager->StartRandomSearch();
  auto players = [](World& w) { return w.findComponents<CallProbe>().size(); };
  ASSERT_TRUE(runUntil([&] { return players(host) == 2 && players(joiner) == 2; }));
  EXPECT_TRUE(logs[0]->contains("Instantiating Traitor"));
  EXPECT_TRUE(logs[1]->contains("Instantiating Security"));
  EXPECT_EQ(host.settings().getString(QVNetworkManager::kBestServerKey), address);

  // A call across the wire reaches the other copy.
  auto probe = host.findComponents<CallProbe>();
  // Will point to the host's player as it exists in the joiner's world. With two players, the one
  // that is not the joiner's own must be the host's.
  CallProbe* remoteCopy = nullptr;
  for (auto* p : joiner.findComponents<CallProbe>())
    if (!p->object().getComponent<NetworkView>()->isMine()) remoteCopy = p;
  ASSERT_TRUE(remoteCopy);
  for (auto* p : probe)
    if (p->object().getComponent<NetworkView>()->isMine())
      NetworkMessages::RpcEndGame.send(*p->object().getComponent<NetworkView>(), false, "StationStatus.TimeIsUp");
  ASSERT_TRUE(runUntil([&] { return remoteCopy->count("RpcEndGame") == 1; }));

  // Teardown runs from the users down: clients first, then the service, then the transport it was
  // built on.
  clients.clear();
  service.shutdown();
  transport->shutdown(200);
}
