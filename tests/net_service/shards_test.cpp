// The service on I/O threads that share its port: what only they can get wrong.
#include <gtest/gtest.h>

#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {

// Two players call each other every frame. Every call arrives, in order; the
// service's acknowledgements ride in its answers instead of datagrams of their
// own, so it sends about one datagram per relayed message, not two.
TEST(ShardedService, EveryCallArrivesInOrderAndAcknowledgementsRideWithAnswers) {
  Rig rig(Wire::EnetShards);
  Peer& host = rig.host({"", 2, true, true, {}});
  Peer& guest = rig.addClient();
  guest->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return guest->inRoom() && host->room()->playerCount() == 2; }));

  uint64_t sentBefore = rig.serviceDatagramsSent();
  uint64_t relayedBefore = rig.service->stats().relayed;
  constexpr int kCalls = 300;
  for (int i = 0; i < kCalls; ++i) {
    host->sendRemoteCall(1001, "RpcTick", {int32_t(i)}, Delivery::Others);
    guest->sendRemoteCall(2001, "RpcTick", {int32_t(i)}, Delivery::Others);
    rig.step();
  }
  ASSERT_TRUE(rig.runUntil([&] {
    return host.count<event::RemoteCall>() == kCalls && guest.count<event::RemoteCall>() == kCalls;
  }));
  for (Peer* p : {&host, &guest}) {
    auto calls = p->all<event::RemoteCall>();
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(std::get<int32_t>(calls[i].args.at(0)), i) << "call " << i;
  }
  rig.settle();
  double perMessage = double(rig.serviceDatagramsSent() - sentBefore) /
                      double(rig.service->stats().relayed - relayedBefore);
  EXPECT_LT(perMessage, 1.4) << "without held acknowledgements it is about 2";
}

// Each I/O thread may take every connection (the kernel does not spread far
// ends evenly), so the cap holds for all of them together.
TEST(ShardedService, ConnectionsPastTheCapAreRefused) {
  EnetOptions o;
  o.bindAddress = "127.0.0.1";
  o.peerLimit = 2;
  o.timeoutMs = 1000;
  std::string error;
  auto transport = ShardedEnetTransport::create({o, 2}, &error);
  ASSERT_NE(transport, nullptr) << error;
  Log log("service", "", false);
  Service service(*transport, {}, log);
  std::string address = "127.0.0.1:" + std::to_string(transport->port());

  ClientSettings settings;
  settings.connectTimeoutSeconds = 3;
  std::vector<std::unique_ptr<NetClient>> clients;
  std::vector<std::vector<ClientEvent>> events(4);
  auto start = std::chrono::steady_clock::now();
  auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  for (int i = 0; i < 4; ++i) {
    clients.push_back(NetClient::overEnet(settings));
    ASSERT_TRUE(clients.back()->connect(address, "1"));
  }
  auto settled = [&] {
    for (const auto& c : clients)
      if (c->status() == NetClient::Status::Connecting) return false;
    return true;
  };
  while (!settled() && now() < 8) {
    service.tick(now());
    service.poll();
    for (size_t i = 0; i < clients.size(); ++i) {
      auto e = clients[i]->poll(now());
      events[i].insert(events[i].end(), e.begin(), e.end());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int connected = 0, refused = 0;
  for (size_t i = 0; i < clients.size(); ++i) {
    connected += clients[i]->isConnected();
    for (const auto& e : events[i]) refused += std::holds_alternative<event::ConnectFailed>(e);
  }
  EXPECT_EQ(connected, 2);
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(service.connectionCount(), 2u);
  service.shutdown();
  transport->shutdown(200);
}

// A port shared by reuse would let a second service take half of the far ends
// silently; a port that is in use is refused instead.
TEST(ShardedService, APortInUseIsRefused) {
  EnetOptions o;
  o.bindAddress = "127.0.0.1";
  auto first = ShardedEnetTransport::create({o, 2});
  ASSERT_NE(first, nullptr);
  o.port = first->port();
  std::string error;
  EXPECT_EQ(ShardedEnetTransport::create({o, 2}, &error), nullptr);
  EXPECT_NE(error.find("cannot bind UDP 127.0.0.1:" + std::to_string(o.port)), std::string::npos) << error;
  EXPECT_EQ(EnetTransport::create(o), nullptr) << "nor can a plain socket join it";
}

}  // namespace
}  // namespace qv::net::testing
