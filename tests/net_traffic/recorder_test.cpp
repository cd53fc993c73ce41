// Recording what clients send, and the profile it becomes.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/net/traffic/traffic_recorder.h"
#include "engine/net/transport/memory_transport.h"

namespace qv::net::testing {
namespace {

struct Sent {
  double at;
  bool traitor;
  Channel channel;
  Bytes data;
};

// Two clients on a hub, each behind a tap: what the far end receives is what
// was sent, and the profile holds every message in its second, over the
// seconds from the first relayed message of either client to the last.
TEST(TrafficRecorder, CountsWhatEachClientSendsByKindChannelSizeAndSecond) {
  MemoryHub hub;
  auto service = hub.listen("game");
  TrafficRecorder recorder;
  double now = 0;
  auto clock = [&] { return now; };
  auto traitor = recorder.tap(hub.endpoint(), "traitor", true, clock);
  auto security = recorder.tap(hub.endpoint(), "security", false, clock);
  ConnectionId traitorLink = traitor->connect("game"), securityLink = security->connect("game");
  TransportEvent e;
  while (traitor->poll(e) || security->poll(e)) {}

  Bytes call = encode(RemoteCall{1001, "RpcOpen", Delivery::All, {int32_t(3)}});
  Bytes state = encode(StateUpdate{1001, {FloatArray{1, 2, 3}}});
  Bytes creation = encode(CreateObject{2001, "Player", {}, {}});
  Bytes hello = encode(Hello{kProtocolVersion, "1.0"});
  Bytes ping = encode(Ping{7});
  const std::vector<Sent> table = {
      {0.5, true, Channel::Reliable, hello},        // before the window: left out
      {2.1, true, Channel::Reliable, call},          // the window opens
      {2.2, true, Channel::Unreliable, state},
      {2.2, true, Channel::Unreliable, state},       // same frame: one flush
      {2.9, true, Channel::Reliable, state},         // a reliable state is its own entry
      {3.0, false, Channel::Reliable, creation},
      {3.5, false, Channel::Unreliable, ping},
      {3.5, false, Channel::Reliable, Bytes{0xFF}},  // not a message: counted as a room operation
      {4.2, true, Channel::Unreliable, state},       // the window closes
      {6.0, false, Channel::Unreliable, ping},       // after it: left out
  };
  for (size_t i = 0; i < table.size(); ++i) {
    const Sent& s = table[i];
    now = s.at;
    auto& client = s.traitor ? traitor : security;
    ASSERT_TRUE(client->send(s.traitor ? traitorLink : securityLink, s.channel, s.data));
    if (i + 1 == table.size() || table[i + 1].at != s.at || table[i + 1].traitor != s.traitor) client->flush();
  }
  // A flush with nothing sent is no datagram.
  traitor->flush();

  std::vector<std::pair<Channel, Bytes>> arrived;
  while (service->poll(e))
    if (e.kind == TransportEvent::Kind::Received) arrived.emplace_back(e.channel, e.data);
  ASSERT_EQ(arrived.size(), table.size());
  for (const Sent& s : table)
    EXPECT_NE(std::find(arrived.begin(), arrived.end(), std::pair{s.channel, s.data}), arrived.end());

  TrafficProfile profile = recorder.profile("made by hand");
  ASSERT_EQ(profile.clients.size(), 2u);
  using K = TrafficKind;
  auto n = [](const Bytes& b) { return uint32_t(b.size()); };
  ClientTraffic expectedTraitor{"traitor", true,
                                {{3, {{K::Call, Channel::Reliable, n(call), 1},
                                      {K::State, Channel::Unreliable, n(state), 2},
                                      {K::State, Channel::Reliable, n(state), 1}}},
                                 {0, {}},
                                 {1, {{K::State, Channel::Unreliable, n(state), 1}}}}};
  ClientTraffic expectedSecurity{"security", false,
                                 {{0, {}},
                                  {2, {{K::Creation, Channel::Reliable, n(creation), 1},
                                       {K::Ping, Channel::Unreliable, n(ping), 1},
                                       {K::Room, Channel::Reliable, 1, 1}}},
                                  {0, {}}}};
  EXPECT_EQ(profile.clients[0], expectedTraitor);
  EXPECT_EQ(profile.clients[1], expectedSecurity);

  // What is written reads back as it was.
  std::string error;
  auto read = readTrafficProfile(writeTrafficProfile(profile), error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, profile);
}

}  // namespace
}  // namespace qv::net::testing
