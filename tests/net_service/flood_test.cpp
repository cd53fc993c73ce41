// Attacks that need real sockets, played on loopback against the service as the
// server program runs it (I/O-thread shards, held acknowledgements): a member
// that acknowledges too slowly, a member that pushes more than the other can
// take, and a flood of connection requests that never finish their handshake;
// and a late spectator's snapshot larger than one connection holds.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "engine/net/client/net_client.h"
#include "engine/net/transport/sharded_enet_transport.h"
#include "engine/platform/log.h"
#include "service/service.h"
#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {

using Clock = std::chrono::steady_clock;

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The service over sharded ENet on 127.0.0.1, stepped by the test's thread.
struct LoopbackService {
  explicit LoopbackService(EnetOptions enet = {}, ServiceSettings settings = {}) {
    ShardedEnetOptions o;
    o.enet = enet;
    o.enet.bindAddress = "127.0.0.1";
    o.enet.port = 0;
    o.enet.ackHoldMs = 20;
    o.enet.socketBufferBytes = 8 << 20;
    o.shards = 2;
    std::string error;
    transport = ShardedEnetTransport::create(o, &error);
    if (!transport) throw std::runtime_error(error);
    capture = log.capture();
    service = std::make_unique<Service>(*transport, settings, log, seconds());
  }
  ~LoopbackService() {
    service->shutdown();
    transport->shutdown(200);
  }
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
  void step(uint32_t waitMs = 1) {
    transport->wait(waitMs);
    service->tick(seconds());
    service->poll();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(transport->port()); }

  Clock::time_point start = Clock::now();
  Log log{"service", "", false};
  std::shared_ptr<LogCapture> capture;
  std::unique_ptr<ShardedEnetTransport> transport;
  std::unique_ptr<Service> service;
};

struct Client {
  std::unique_ptr<NetClient> client;
  std::vector<ClientEvent> events;
  void poll(double now) {
    auto e = client->poll(now);
    events.insert(events.end(), e.begin(), e.end());
  }
  template <class E>
  bool heard() const {
    for (const auto& e : events)
      if (std::holds_alternative<E>(e)) return true;
    return false;
  }
};

Client connectClient(LoopbackService& s, const std::string& fromHost = "", double timeout = 5) {
  ClientSettings settings;
  settings.timeoutSeconds = 10;  // the slow one must not give up by itself
  settings.connectTimeoutSeconds = timeout;
  settings.fromHost = fromHost;
  Client c{NetClient::overEnet(settings), {}};
  c.client->connect(s.address(), "1");
  return c;
}

// A member that acknowledges only every two seconds (never long enough for
// ENet to time it out) while another sends at the message rate limit: what
// the service holds for the slow one stays bounded, movement to it goes
// first, and the sender who keeps pushing is let go with a reason, not the
// member it pushes at.
TEST(EnetFloods, ASlowMemberIsHeldToABoundAndItsFloodingSenderLetGo) {
  EnetOptions enet;
  enet.peerLimit = 64;
  enet.timeoutMs = 5000;  // the server's
  LoopbackService s(enet);
  Client host = connectClient(s), slow = connectClient(s);
  auto both = [&](const std::function<bool()>& done) {
    for (double until = s.seconds() + 5; !done() && s.seconds() < until;) {
      s.step();
      host.poll(s.seconds());
      slow.poll(s.seconds());
    }
    return done();
  };
  ASSERT_TRUE(both([&] { return host.client->isConnected() && slow.client->isConnected(); }));
  host.client->createRoom({"flood", 2, false, true, {}});
  ASSERT_TRUE(both([&] { return host.client->inRoom(); }));
  slow.client->joinRoom("flood");
  ASSERT_TRUE(both([&] { return slow.client->inRoom(); }));

  double memoryBefore = residentMegabytes();
  double started = s.seconds(), lastSlowPoll = started, letGoAt = -1;
  int sent = 0;
  const std::string payload(1000, 'p');
  while (s.seconds() - started < 12) {
    double now = s.seconds();
    // Just under the rate limit of 1000 messages a second.
    while (sent < (now - started) * 840) {
      host.client->sendRemoteCall(1001, "RpcFlood", {payload}, Delivery::Others);
      // Movement rides along, unreliable, as the game's does.
      if (sent % 14 == 0) host.client->sendState(1001, {float(sent), 1.0f, 2.0f});
      ++sent;
    }
    s.step(0);
    host.poll(now);
    if (now - lastSlowPoll >= 2.0) {
      slow.poll(now);
      lastSlowPoll = now;
    }
    if (letGoAt < 0 && s.capture->contains(LogLevel::Warning, "let go: actor")) letGoAt = now;
    if (letGoAt >= 0 && now - letGoAt > 1) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  double memoryAfter = residentMegabytes();
  ASSERT_GE(letGoAt, 0) << "the flooding sender was never let go";
  EXPECT_LE(s.transport->peakBacklogBytes(), ServiceSettings{}.maxReceiverBacklogBytes + 8192);
  uint64_t dropped = s.transport->droppedBehind() + s.service->stats().droppedBehind;
  EXPECT_GT(dropped, 0u) << "movement to the slow member goes first";
  EXPECT_FALSE(s.capture->contains(LogLevel::Warning, "fell too far behind in acknowledging"));
  EXPECT_EQ(s.service->connectionCount(), 1u);
  EXPECT_FALSE(host.client->isConnected());
  slow.poll(s.seconds());
  EXPECT_TRUE(slow.client->isConnected()) << "the slow member stays";
  std::printf(
      "slow member: held at most %.0f KiB for it (bound %zu KiB), %llu movement updates to it dropped first; the "
      "sender let go %.1f s into a flood of %d calls; process memory %+.1f MB\n",
      double(s.transport->peakBacklogBytes()) / 1024, ServiceSettings{}.maxReceiverBacklogBytes / 1024,
      (unsigned long long)dropped, letGoAt - started, sent, memoryAfter - memoryBefore);
}

// The other player of a match as an attacker: reliable calls of 3.9 KB, each
// within the size and message limits, 900 a second, from a client whose own
// transport holds back nothing. What the service sends on to the honest
// player is bounded where it comes in, and the honest player stays.
TEST(EnetFloods, AFloodOfLargeCallsCostsOnlyItsSender) {
  EnetOptions enet;
  enet.peerLimit = 8;
  LoopbackService s(enet);
  EnetOptions unbounded = clientEnetOptions();
  unbounded.maxBacklogBytes = 0;
  Client attacker{std::make_unique<NetClient>(EnetTransport::create(unbounded)), {}};
  attacker.client->connect(s.address(), "1");
  Client honest = connectClient(s);
  double lastFrame = 0;
  auto run = [&](double seconds, const std::function<bool()>& done, const std::function<void(double)>& each) {
    for (double until = s.seconds() + seconds; !done() && s.seconds() < until;) {
      double now = s.seconds();
      each(now);
      s.step();
      attacker.poll(now);
      // The honest one at a game's frame rate.
      if (now - lastFrame >= 1.0 / 60) {
        honest.poll(now);
        lastFrame = now;
      }
    }
    return done();
  };
  auto idle = [](double) {};
  ASSERT_TRUE(run(5, [&] { return attacker.client->isConnected() && honest.client->isConnected(); }, idle));
  honest.client->createRoom({"match", 2, false, true, {}});
  ASSERT_TRUE(run(5, [&] { return honest.client->inRoom(); }, idle));
  attacker.client->joinRoom("match");
  ASSERT_TRUE(run(5, [&] { return attacker.client->inRoom(); }, idle));

  const std::string payload(3900, 'x');
  int sent = 0;
  double started = s.seconds();
  run(4, [] { return false; }, [&](double now) {
    while (attacker.client->isConnected() && sent < (now - started) * 900) {
      attacker.client->sendRemoteCall(2001, "RpcFlood", {payload}, Delivery::Others);
      ++sent;
    }
  });
  EXPECT_TRUE(honest.client->isConnected()) << "the honest player was thrown off";
  EXPECT_TRUE(honest.client->inRoom());
  EXPECT_FALSE(s.capture->contains(LogLevel::Warning, "fell too far behind"));
  EXPECT_LT(s.transport->peakBacklogBytes(), EnetOptions{}.maxBacklogBytes / 2);
  EXPECT_GT(s.service->stats().rateLimited, 0u);
  std::printf("flood of %d calls of 3.9 KB in 4 s: %llu refused, held at most %.0f KiB for the honest player\n",
              sent, (unsigned long long)s.service->stats().rateLimited,
              double(s.transport->peakBacklogBytes()) / 1024);
}

// About 64,000 connection requests from one address in half a second, none
// finishing its handshake. Players elsewhere get in at once; one from that
// very address once the handshakes have timed out.
TEST(EnetFloods, HalfOpenConnectsFromOneAddressLockNobodyOut) {
  EnetOptions enet;
  enet.peerLimit = 4000;  // the server's default
  LoopbackService s(enet);

  // Several sockets of one address, so the flood reaches every shard.
  std::vector<ENetHost*> attackers;
  for (int i = 0; i < 4; ++i) {
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, "127.0.0.2");
    attackers.push_back(enet_host_create(&bind, 2000, 2, 0, 0));
    ASSERT_NE(attackers.back(), nullptr);
    attackers.back()->checksum = enet_crc32;  // as the service expects
  }
  ENetAddress target{};
  enet_address_set_host_ip(&target, "127.0.0.1");
  target.port = s.transport->port();

  int requests = 0;
  double floodStart = s.seconds();
  while (s.seconds() - floodStart < 0.5 && requests < 64000) {
    for (ENetHost* attacker : attackers) {
      for (int i = 0; i < 2000; ++i, ++requests)
        if (!enet_host_connect(attacker, &target, 2, 0)) break;
      enet_host_flush(attacker);
      for (size_t i = 0; i < attacker->peerCount; ++i) enet_peer_reset(&attacker->peers[i]);  // never answered
    }
    s.step(0);
  }
  double floodEnd = s.seconds();
  for (int i = 0; i < 20; ++i) s.step();
  size_t pending = s.transport->pendingCount();

  Client elsewhere = connectClient(s, "127.0.0.1", 30);
  Client sameAddress = connectClient(s, "127.0.0.2", 30);
  double elsewhereIn = -1, sameIn = -1, handshakesGone = -1;
  // ENet alone holds a half-open slot for 30 s: all must happen well before.
  while (s.seconds() - floodEnd < 20 && (elsewhereIn < 0 || sameIn < 0 || handshakesGone < 0)) {
    s.step();
    double now = s.seconds();
    elsewhere.poll(now);
    sameAddress.poll(now);
    if (elsewhereIn < 0 && elsewhere.client->isConnected()) elsewhereIn = now - floodEnd;
    if (sameIn < 0 && sameAddress.client->isConnected()) sameIn = now - floodEnd;
    if (handshakesGone < 0 && s.transport->pendingCount() == 0) handshakesGone = now - floodEnd;
  }
  for (ENetHost* attacker : attackers) enet_host_destroy(attacker);
  EXPECT_LE(pending, ServiceSettings{}.maxConnectionsPerAddress) << "handshakes held by one address";
  ASSERT_GE(elsewhereIn, 0) << "a player from another address never got in";
  ASSERT_GE(sameIn, 0) << "a player from the flooding address never got in";
  ASSERT_GE(handshakesGone, 0) << "the unfinished handshakes were never dropped";
  std::printf(
      "half-open flood: %d requests in %.2f s from one address, %zu handshakes held; a player from elsewhere in "
      "after %.2f s, one from that address after %.2f s; the held handshakes gone after %.2f s\n",
      requests, floodEnd - floodStart, pending, elsewhereIn, sameIn, handshakesGone);
}

// A late spectator's snapshot larger than what the transport holds for one
// connection reaches it whole, in pieces, over real sockets.
TEST(EnetFloods, ASnapshotLargerThanATransportHoldsReachesALateSpectator) {
  ServiceSettings s;
  s.bytesPerSecond = 4 << 20;  // the host fills the room's view in a moment
  Rig rig(Wire::EnetShards, s);
  auto [host, guest] =
      rig.hostAndGuest({"big", 2, false, true, {{"allowSpectators", true}, {"spectatorDelay", int32_t(0)}}});
  ASSERT_TRUE(guest->inRoom());
  const std::string payload(1000, 'x');
  std::vector<int32_t> objects;
  for (int32_t id = 1; objects.size() < 1500; ++id)
    if (id % kObjectsPerActor != 0 && (isSceneObject(id) || ownerOfObject(id) == 1)) objects.push_back(id);
  for (size_t i = 0; i < objects.size(); ++i) {
    host->sendState(objects[i], {payload}, true);
    if (i % 4 == 3) rig.step();  // within what the host's own transport holds
  }
  ASSERT_TRUE(rig.runUntil([&] { return guest.count<event::State>() == int(objects.size()); }, 30));
  ASSERT_GT(objects.size() * payload.size(), EnetOptions{}.maxBacklogBytes);

  Peer& spectator = rig.addClient();
  spectator->watchRoom("big");
  EXPECT_TRUE(rig.runUntil([&] { return spectator.count<event::State>() == int(objects.size()); }, 30))
      << spectator.count<event::State>();
  EXPECT_TRUE(spectator->inRoom());
  EXPECT_EQ(spectator.count<event::Disconnected>(), 0);
}

}  // namespace
}  // namespace qv::net::testing
