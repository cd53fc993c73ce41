// A client's ENet connection as the game and the load generator make it, with
// acknowledgements held to ride with the next frame and socket calls made in
// batches, against a listening end as the service makes it: every reliable
// message arrives once and in order, movement never goes backwards, over a
// clean loopback and through a path that loses datagrams; the held
// acknowledgements save the client a datagram per message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

#include "engine/net/transport/enet_transport.h"
#include "tests/net_service/lossy_path.h"

namespace qv::net::testing {
namespace {

using Clock = std::chrono::steady_clock;

// One end: its transport, its connection and the sequence numbers it got.
struct End {
  std::unique_ptr<EnetTransport> transport;
  ConnectionId connection = 0;
  std::vector<int32_t> reliable, unreliable;
  int32_t sent = 0;

  void poll() {
    TransportEvent e;
    while (transport->poll(e)) {
      if (e.kind == TransportEvent::Kind::Connected) connection = e.connection;
      if (e.kind != TransportEvent::Kind::Received || e.data.size() != sizeof(int32_t)) continue;
      int32_t seq;
      std::memcpy(&seq, e.data.data(), sizeof seq);
      (e.channel == Channel::Reliable ? reliable : unreliable).push_back(seq);
    }
  }
  void sendFrame(bool withMovement) {
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(&sent), sizeof sent);
    transport->send(connection, Channel::Reliable, bytes);
    if (withMovement) transport->send(connection, Channel::Unreliable, bytes);
    ++sent;
  }
};

struct Ends {
  const char* name;
  bool clientHolds, listenerHolds, clientBatches;
};

// A listening end as the service's (acknowledgements held 20 ms), a client as
// the game's, optionally through a lossy path.
class Connection {
 public:
  Connection(const Ends& s, double loss = 0) {
    EnetOptions o;
    o.bindAddress = "127.0.0.1";
    o.peerLimit = 4;
    o.ackHoldMs = s.listenerHolds ? 20 : 0;
    o.timeoutMs = 5000;
    listener.transport = EnetTransport::create(o);
    EnetOptions c = clientEnetOptions();
    if (!s.clientHolds) c.ackHoldMs = 0;
    c.batchSocketCalls = s.clientBatches;
    c.timeoutMs = 5000;
    client.transport = EnetTransport::create(c);
    if (!listener.transport || !client.transport) throw std::runtime_error("no ENet host");
    uint16_t port = listener.transport->port();
    if (loss > 0) {
      path.emplace(port, LinkShape{loss, 0, 0}, 11);
      port = path->port();
    }
    client.transport->connect("127.0.0.1:" + std::to_string(port));
  }

  // One turn of a millisecond: the path, then both ends read, then send.
  void turn(bool frame, bool withMovement) {
    if (path) path->pump();
    for (End* e : {&listener, &client}) {
      e->poll();
      if (frame && e->connection) e->sendFrame(withMovement);
      e->transport->flush();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool runUntil(const std::function<bool()>& done, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() > until) return false;
      turn(false, false);
    }
    return true;
  }
  // Frames every few turns, both ends sending, as two players do.
  void exchange(int frames, int turnsPerFrame, bool withMovement) {
    for (int f = 0; f < frames; ++f)
      for (int t = 0; t < turnsPerFrame; ++t) turn(t == 0, withMovement && f % 2 == 0);
  }

  std::optional<LossyPath> path;
  End listener, client;
};

void expectEachOnceInOrder(const std::vector<int32_t>& got, int32_t count, const char* who) {
  ASSERT_EQ(got.size(), size_t(count)) << who;
  for (int32_t i = 0; i < count; ++i) ASSERT_EQ(got[i], i) << who << ": message " << i;
}

void expectNeverBackwards(const std::vector<int32_t>& got, const char* who) {
  for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << who << ": movement " << i;
}

// Both ends send a reliable message every frame. With acknowledgements held
// the client's ride in its messages: about one datagram per message instead
// of two (ENet by itself acknowledges on the pass that read a message).
TEST(HeldAcknowledgements, TheClientsRideInItsNextFrame) {
  struct Case {
    Ends setup;
    double atLeast, below;  // client datagrams per message it sent
  };
  for (const Case& c : {Case{{"held", true, true, true}, 0.9, 1.25},
                        Case{{"held, a socket call per datagram", true, true, false}, 0.9, 1.25},
                        Case{{"not held", false, false, true}, 1.7, 2.5}}) {
    SCOPED_TRACE(c.setup.name);
    Connection link(c.setup);
    ASSERT_TRUE(link.runUntil([&] { return link.client.connection && link.listener.connection; }, 5));
    link.exchange(10, 4, false);  // warm-up: round trips settle
    uint32_t before = link.client.transport->datagramsSent();
    int32_t sentBefore = link.client.sent;
    link.exchange(200, 4, false);
    double perMessage = double(link.client.transport->datagramsSent() - before) / (link.client.sent - sentBefore);
    ASSERT_TRUE(link.runUntil([&] { return int32_t(link.listener.reliable.size()) == link.client.sent; }, 5));
    expectEachOnceInOrder(link.listener.reliable, link.client.sent, "listener");
    EXPECT_GE(perMessage, c.atLeast);
    EXPECT_LT(perMessage, c.below);
  }
}

// A tenth of the datagrams lost each way, the handshake's included: what is
// reliable still arrives once and in order on both sides, movement never
// goes backwards, and held acknowledgements stall nothing for long.
TEST(HeldAcknowledgements, UnderLossEveryReliableMessageArrivesOnceAndInOrder) {
  for (const Ends& s : {Ends{"batched", true, true, true}, Ends{"a socket call per datagram", true, true, false}}) {
    SCOPED_TRACE(s.name);
    Connection link(s, 0.1);
    ASSERT_TRUE(link.runUntil([&] { return link.client.connection && link.listener.connection; }, 10));
    link.exchange(300, 3, true);
    ASSERT_TRUE(link.runUntil([&] {
      return int32_t(link.listener.reliable.size()) == link.client.sent &&
             int32_t(link.client.reliable.size()) == link.listener.sent;
    }, 5)) << "still missing: " << link.client.sent - int32_t(link.listener.reliable.size()) << " to the listener, "
           << link.listener.sent - int32_t(link.client.reliable.size()) << " to the client";
    EXPECT_GT(link.path->lost(), 50u) << "the path did lose datagrams";
    expectEachOnceInOrder(link.listener.reliable, link.client.sent, "listener");
    expectEachOnceInOrder(link.client.reliable, link.listener.sent, "client");
    expectNeverBackwards(link.listener.unreliable, "listener");
    expectNeverBackwards(link.client.unreliable, "client");
    EXPECT_GT(link.client.unreliable.size(), 100u);
  }
}

// A batched host reads many datagrams in one call: one far larger than any
// ENet datagram, among them, is dropped alone and the conversation goes on.
TEST(HeldAcknowledgements, AnOversizedDatagramAmongABatchIsDroppedAlone) {
  Connection link({"batched", true, true, true});
  ASSERT_TRUE(link.runUntil([&] { return link.client.connection && link.listener.connection; }, 5));
  int stray = boundSocket();
  sockaddr_in to = loopback(link.listener.transport->port());
  std::vector<uint8_t> huge(6000, 0xAB), small(40, 0xCD);
  for (int f = 0; f < 60; ++f) {
    for (const auto* d : {&small, &huge, &small})
      sendto(stray, d->data(), d->size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    link.exchange(1, 2, true);
  }
  close(stray);
  ASSERT_TRUE(link.runUntil([&] { return int32_t(link.listener.reliable.size()) == link.client.sent; }, 5));
  expectEachOnceInOrder(link.listener.reliable, link.client.sent, "listener");
  EXPECT_EQ(link.listener.transport->connectionCount(), 1u);
}

}  // namespace
}  // namespace qv::net::testing
