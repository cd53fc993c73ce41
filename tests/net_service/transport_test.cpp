// What the transports compute for ENet without a socket.
#include <gtest/gtest.h>

#include <enet/enet.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/net/client/network_cut.h"
#include "engine/net/transport/address.h"
#include "engine/net/transport/block_pool.h"
#include "engine/net/transport/crc32.h"
#include "engine/net/transport/memory_transport.h"

namespace qv::net::testing {
namespace {

// The browser's page names its service as a WebSocket address, or as the
// desktop's host:port; anything else is refused before a socket is made.
TEST(WebSocketUrl, TakesWebSocketAddressesAndHostPortAndRefusesTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"ws://127.0.0.1:7778", "ws://127.0.0.1:7778"},
      {"wss://play.example:443/quorvane", "wss://play.example:443/quorvane"},
      {"ws://localhost", "ws://localhost"},
      {"ws://[::1]:7778", "ws://[::1]:7778"},
      {"127.0.0.1:7778", "ws://127.0.0.1:7778"},
      {"localhost:7777", "ws://localhost:7777"},
      {"", ""},
      {"ws://", ""},
      {"ws://:7778", ""},
      {"ws://host:0", ""},
      {"ws://host:99999", ""},
      {"ws://host:port", ""},
      {"ws://user@host:1", ""},
      {"ws://ho st:1", ""},
      {"ws://host:1/a\nb", ""},  // no control characters
      {"ws://host:1/a\tb", ""},
      {"http://host:80", ""},
      {"host", ""},
      {"host:1/path", ""},
  };
  for (auto [address, url] : cases) EXPECT_EQ(webSocketUrl(address), url) << address;
}

// ENet checks every datagram's CRC on arrival: ours must be its value to the
// bit, over a datagram in any number of pieces, or the far end drops them all.
TEST(Crc32, EqualsEnetsOwnOverEveryLengthAndSplit) {
  std::mt19937 random(11);
  for (size_t length : {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 79, 80, 100, 127, 128, 129, 255, 256, 1399, 1400}) {
    std::vector<uint8_t> data(length);
    for (auto& b : data) b = uint8_t(random());
    for (int split = 0; split < 6; ++split) {
      // split 0: one piece; otherwise up to four pieces cut at random points.
      std::vector<ENetBuffer> pieces;
      size_t at = 0;
      for (int piece = 0; piece < 3 && split > 0 && at < length; ++piece) {
        size_t size = random() % (length - at + 1);
        pieces.push_back({data.data() + at, size});
        at += size;
      }
      pieces.push_back({data.data() + at, length - at});
      uint32_t crc = 0xFFFFFFFFu;
      for (const ENetBuffer& b : pieces) crc = crc32Update(crc, static_cast<const uint8_t*>(b.data), b.dataLength);
      EXPECT_EQ(ENET_HOST_TO_NET_32(~crc), enet_crc32(pieces.data(), pieces.size()))
          << length << " bytes in " << pieces.size() << " pieces";
    }
  }
}

// What one side hears over a bad network: 2000 numbered messages each way
// of the channel, sent a frame apart, numbers on arrival, in order.
struct Heard {
  std::vector<uint32_t> reliable, unreliable;
  double lastArrival = 0;
};

Heard playOver(const LinkFaults& faults) {
  MemoryHub hub;
  hub.setFaults(faults);
  auto service = hub.listen("game");
  auto client = hub.endpoint();
  ConnectionId out = client->connect("game");
  Heard heard;
  TransportEvent e;
  auto drain = [&](double now) {
    while (service->poll(e)) {
      if (e.kind != TransportEvent::Kind::Received) continue;
      uint32_t n = uint32_t(e.data[0]) | uint32_t(e.data[1]) << 8;
      (e.channel == Channel::Reliable ? heard.reliable : heard.unreliable).push_back(n);
      heard.lastArrival = now;
    }
  };
  double now = 0;
  for (uint32_t n = 0; n < 2000; ++n, now += 1.0 / 60) {
    hub.setTime(now);
    std::vector<uint8_t> message{uint8_t(n), uint8_t(n >> 8)};
    client->send(out, Channel::Reliable, message);
    client->send(out, Channel::Unreliable, message);
    drain(now);
  }
  for (int i = 0; i < 120; ++i, now += 1.0 / 60) {
    hub.setTime(now);
    drain(now);
  }
  return heard;
}

// ENet's memory: every block holds its whole size without touching another,
// is aligned as malloc's, and may go back on another thread than its own,
// over and over (each round reuses what the last gave back).
TEST(BlockPool, BlocksAreWholeSeparateAlignedAndMayBeReleasedOnAnyThread) {
  const std::vector<size_t> sizes = {0, 1, 48, 63, 64, 65, 200, 1023, 1024, 1025, 70000};
  for (int round = 0; round < 3; ++round) {
    std::vector<std::pair<uint8_t*, size_t>> blocks;
    for (int copy = 0; copy < 50; ++copy)
      for (size_t size : sizes) {
        auto* b = static_cast<uint8_t*>(poolAllocate(size));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(std::max_align_t), 0u) << size;
        std::memset(b, int(blocks.size() & 0xFF), size);
        blocks.emplace_back(b, size);
      }
    for (size_t i = 0; i < blocks.size(); ++i)
      for (size_t at = 0; at < blocks[i].second; ++at)
        ASSERT_EQ(blocks[i].first[at], uint8_t(i & 0xFF)) << "block " << i << " of " << blocks[i].second << " bytes";
    // Half go back here, half on a thread of their own.
    std::thread other([&] {
      for (size_t i = 0; i < blocks.size(); i += 2) poolRelease(blocks[i].first);
    });
    other.join();
    for (size_t i = 1; i < blocks.size(); i += 2) poolRelease(blocks[i].first);
  }
  poolRelease(nullptr);
}

TEST(MemoryFaults, ABadNetworkLosesDelaysDuplicatesAndReordersButKeepsEachChannelsPromise) {
  LinkFaults faults;
  faults.delaySeconds = 0.2;
  faults.unreliableLoss = 0.1;
  faults.unreliableDuplicate = 0.05;
  faults.unreliableReorder = 0.1;
  faults.unreliableJitterSeconds = 0.03;
  faults.seed = 42;
  Heard heard = playOver(faults);

  // Reliable: every one, in order, a delay later.
  ASSERT_EQ(heard.reliable.size(), 2000u);
  for (uint32_t n = 0; n < 2000; ++n) ASSERT_EQ(heard.reliable[n], n);
  EXPECT_GE(heard.lastArrival, 1999.0 / 60 + 0.2 - 1e-9);

  // Unreliable: about a tenth lost, the reordered and duplicated ones refused
  // by sequencing, and what arrives never goes backwards or repeats.
  double arrived = double(heard.unreliable.size()) / 2000;
  EXPECT_GT(arrived, 0.70);
  EXPECT_LT(arrived, 0.88);
  for (size_t i = 1; i < heard.unreliable.size(); ++i) ASSERT_GT(heard.unreliable[i], heard.unreliable[i - 1]);

  // The same seed plays the same network; another seed another.
  EXPECT_EQ(playOver(faults).unreliable, heard.unreliable);
  faults.seed = 43;
  EXPECT_NE(playOver(faults).unreliable, heard.unreliable);

  // Without faults nothing is lost or late.
  Heard clean = playOver(LinkFaults{});
  EXPECT_EQ(clean.unreliable.size(), 2000u);
  EXPECT_EQ(clean.reliable.size(), 2000u);
}

TEST(MemoryFaults, StatsCountWhatTheNetworkDidAndAGoodbyeComesAfterWhatWasSentBeforeIt) {
  MemoryHub hub;
  LinkFaults faults;
  faults.delaySeconds = 0.1;
  faults.unreliableLoss = 0.2;
  faults.unreliableDuplicate = 0.2;
  faults.unreliableReorder = 0.2;
  hub.setFaults(faults);
  auto service = hub.listen("game");
  auto client = hub.endpoint();
  ConnectionId out = client->connect("game");
  for (int i = 0; i < 500; ++i) client->send(out, Channel::Unreliable, std::vector<uint8_t>{1});
  client->send(out, Channel::Reliable, std::vector<uint8_t>{7});
  client->disconnect(out);
  hub.setTime(0.05);
  TransportEvent e;
  std::vector<TransportEvent::Kind> kinds;
  while (service->poll(e)) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, std::vector<TransportEvent::Kind>{TransportEvent::Kind::Connected}) << "nothing before its delay";
  hub.setTime(1);
  kinds.clear();
  while (service->poll(e)) kinds.push_back(e.kind);
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds.back(), TransportEvent::Kind::Disconnected) << "the goodbye comes last";
  EXPECT_EQ(kinds[kinds.size() - 2], TransportEvent::Kind::Received) << "after the reliable message";
  const LinkFaultStats& stats = hub.faultStats();
  EXPECT_GT(stats.lost, 60u);
  EXPECT_GT(stats.duplicated, 50u);
  EXPECT_GT(stats.reordered, 50u);
  EXPECT_GT(stats.discardedAsLate, 0u);
}

// A connection started just before the cut comes up only once it ends, as a
// handshake would; what arrives for it meanwhile is lost.
TEST(NetworkCut, HoldsAConnectionThatCameUpDuringItUntilItEnds) {
  MemoryHub hub;
  auto service = hub.listen("game");
  auto cut = std::make_shared<NetworkCut>();
  CuttableTransport client(hub.endpoint(), cut);
  auto kinds = [](Transport& t) {
    std::vector<TransportEvent::Kind> out;
    for (TransportEvent e; t.poll(e);) out.push_back(e.kind);
    return out;
  };
  using Kind = TransportEvent::Kind;
  // Meanwhile nothing happens, the client gives up, or the far end closes.
  for (int meanwhile : {0, 1, 2}) {
    ConnectionId id = client.connect("game");
    cut->set(true);
    ConnectionId far = 0;
    for (TransportEvent e; service->poll(e);) far = e.connection;
    service->send(far, Channel::Reliable, std::vector<uint8_t>{1});
    if (meanwhile == 2) service->disconnect(far);
    EXPECT_TRUE(kinds(client).empty()) << "nothing during the cut, not even the connection";
    if (meanwhile == 1) client.disconnect(id);
    cut->set(false);
    if (meanwhile != 2) service->send(far, Channel::Reliable, std::vector<uint8_t>{2});
    EXPECT_EQ(kinds(client), meanwhile ? std::vector<Kind>{} : (std::vector<Kind>{Kind::Connected, Kind::Received}))
        << meanwhile;
  }
}

}  // namespace
}  // namespace qv::net::testing
