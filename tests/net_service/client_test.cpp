// The low-level client against a hand-driven service end: what it refuses to
// send, how it reads the service, and how it notices a silent service.
#include <gtest/gtest.h>

#include "engine/net/client/net_client.h"
#include "engine/net/transport/memory_transport.h"

namespace qv::net {
namespace {

// The service's end of the wire, driven by the test.
struct FakeService {
  // The hub comes first because the service end and the client are both built from it, and members
  // are initialised in the order they are declared.
  MemoryHub hub;
  std::unique_ptr<MemoryEndpoint> end = hub.listen("game");
  std::unique_ptr<NetClient> client = NetClient::inMemory(hub);
  ConnectionId connection = 0;
  std::vector<ClientMessage> received;
  std::vector<ClientEvent> events;
  double now = 0;

  // The client is polled first and the service end drained after it, so what the client sends is
  // recorded in the same step, while an answer given with say() is read in the next one.
  void step(double dt = 0.1) {
    now += dt;
    auto e = client->poll(now);
    events.insert(events.end(), e.begin(), e.end());
    TransportEvent t;
    while (end->poll(t)) {
      if (t.kind == TransportEvent::Kind::Connected) connection = t.connection;
      if (t.kind == TransportEvent::Kind::Received) received.push_back(*decodeClientMessage(t.data).message);
    }
  }
  void say(const ServiceMessage& m) { end->send(connection, Channel::Reliable, encode(m)); }
  void sayRaw(std::vector<uint8_t> bytes) { end->send(connection, Channel::Reliable, bytes); }
  template <class M>
  int sent() const {
    // Adds one for each recorded message that holds type M, counted from the start of the test.
    int n = 0;
    for (const auto& m : received) n += std::holds_alternative<M>(m);
    return n;
  }
  void greet() {
    // The first step must come before Welcome, because that is where the service end learns the
    // connection number that say() sends to. The second step lets the client read the greeting.
    client->connect("game", "1");
    step();
    say(Welcome{1});
    step();
  }
  void enterRoom(int32_t actor, int32_t master, std::vector<int32_t> actors) {
    say(RoomEntered{actor == master, "room", 2, true, true, {}, actor, master, std::move(actors)});
    step();
  }
};

TEST(NetClient, SaysHelloWithItsGameVersionAndReportsConnected) {
  FakeService s;
  EXPECT_TRUE(s.client->connect("game", "7"));
  EXPECT_FALSE(s.client->connect("game", "7")) << "one connection at a time";
  s.step();
  ASSERT_EQ(s.received.size(), 1u);
  EXPECT_EQ(std::get<Hello>(s.received[0]).gameVersion, "7");
  // An open wire is not enough: the client counts as connected only once the service has answered
  // its Hello with Welcome.
  EXPECT_EQ(s.client->status(), NetClient::Status::Connecting);
  s.say(Welcome{1});
  s.step();
  EXPECT_TRUE(s.client->isConnected());
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<event::Connected>(s.events[0]));
}

TEST(NetClient, OperationsOutOfPlaceAreNotSent) {
  FakeService s;
  EXPECT_FALSE(s.client->createRoom({})) << "not connected";
  EXPECT_FALSE(s.client->joinRandomRoom());
  s.greet();
  EXPECT_FALSE(s.client->leaveRoom()) << "not in a room";
  EXPECT_FALSE(s.client->sendRemoteCall(1001, "RpcEndGame", {}, Delivery::All));
  EXPECT_FALSE(s.client->sendState(1001, {}));
  // 0 means that no identity was given out, as real ones start at 1001 here.
  EXPECT_EQ(s.client->sendCreation("PlayerMultiplayer", {}, {}), 0);
  s.enterRoom(2, 1, {1, 2});
  EXPECT_FALSE(s.client->createRoom({})) << "already in a room";
  EXPECT_FALSE(s.client->joinRoom("x"));
  EXPECT_FALSE(s.client->markMasterOnly({5})) << "only the master marks";
  // Without this step a message sent by mistake would still be on the wire and the count below
  // would miss it.
  s.step();
  // Counts cannot be negative, so a sum of 0 proves that none of the four kinds was sent.
  EXPECT_EQ(s.sent<CreateRoom>() + s.sent<JoinRoom>() + s.sent<MarkMasterOnly>() + s.sent<LeaveRoom>(), 0);
}

TEST(NetClient, CreationIdentitiesCountFromOneInEachRoom) {
  FakeService s;
  s.greet();
  s.enterRoom(3, 1, {1, 3});
  // The identity is the actor number times 1000 plus a counter: actor 3 gets 3·1000 + 1 = 3001,
  // then 3002. In the next room the counter starts again, so actor 1 gets 1001.
  EXPECT_EQ(s.client->sendCreation("PlayerMultiplayer", {}, {}), 3001);
  EXPECT_EQ(s.client->sendCreation("PlayerMultiplayer", {}, {}), 3002);
  s.client->leaveRoom();
  s.say(RoomLeft{});
  s.step();
  s.enterRoom(1, 1, {1});
  EXPECT_EQ(s.client->sendCreation("CrewBlue", {}, {}), 1001);
  s.step();
  ASSERT_EQ(s.sent<CreateObject>(), 3);
}

TEST(NetClient, KeepsTheRoomViewCurrent) {
  FakeService s;
  s.greet();
  s.enterRoom(1, 1, {1});
  EXPECT_TRUE(s.client->isMaster());
  // The players are announced as 3 and then 2, yet the list must read 1, 2, 3, so it is kept
  // sorted and not in order of arrival.
  s.say(PlayerEntered{3});
  s.say(PlayerEntered{2});
  s.step();
  EXPECT_EQ(s.client->room()->actors, (std::vector<int32_t>{1, 2, 3}));
  // The new master is named by the service; the client takes it from this message before it hears
  // that actor 3 has left.
  s.say(MasterChanged{2});
  s.say(PlayerLeft{3, true});
  s.step();
  EXPECT_FALSE(s.client->isMaster());
  EXPECT_EQ(s.client->masterActor(), 2);
  EXPECT_EQ(s.client->room()->actors, (std::vector<int32_t>{1, 2}));
  auto* left = std::get_if<event::PlayerLeft>(&s.events.back());
  ASSERT_NE(left, nullptr);
  EXPECT_TRUE(left->timedOut);
}

TEST(NetClient, DropsMalformedServiceMessagesAndCarriesOn) {
  FakeService s;
  s.greet();
  size_t before = s.events.size();
  s.sayRaw({});
  s.sayRaw({200, 1, 2});
  s.sayRaw({64 + 2, 1});  // RoomEntered cut short
  s.step();
  // Each of the three bad messages is counted and dropped, without an event and without closing
  // the connection.
  EXPECT_EQ(s.client->malformedMessages(), 3u);
  EXPECT_EQ(s.events.size(), before);
  EXPECT_TRUE(s.client->isConnected());
  s.enterRoom(1, 1, {1});
  EXPECT_TRUE(s.client->inRoom());
}

TEST(NetClient, PingsWhileIdleAndNoticesASilentService) {
  FakeService s;
  s.greet();
  for (int i = 0; i < 30; ++i) s.step();  // 3 seconds, the service never answers
  EXPECT_GE(s.sent<Ping>(), 2);
  EXPECT_TRUE(s.client->isConnected());
  for (int i = 0; i < int(ClientSettings{}.timeoutSeconds * 10) - 30 + 1; ++i) s.step();
  EXPECT_FALSE(s.client->isConnected());
  auto* lost = std::get_if<event::Disconnected>(&s.events.back());
  ASSERT_NE(lost, nullptr);
  EXPECT_TRUE(lost->timedOut);
}

TEST(NetClient, ConnectFailsWhenNothingListensOrNobodyAnswers) {
  MemoryHub hub;
  auto client = NetClient::inMemory(hub);
  // connect() returns true even with no listener; the failure comes as an event from the next
  // poll.
  ASSERT_TRUE(client->connect("nobody", "1"));
  auto events = client->poll(0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<event::ConnectFailed>(events[0]));

  auto mute = hub.listen("mute");  // accepts but never greets
  // The same client may connect again after a failed attempt, with no clean-up in between.
  ASSERT_TRUE(client->connect("mute", "1"));
  std::vector<ClientEvent> all;
  // Polls at 0, 0.5 and so on up to 6.5 seconds and stops at the first event, so the client must
  // give up within that time.
  for (double t = 0; t < 7 && all.empty(); t += 0.5) all = client->poll(t);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<event::ConnectFailed>(all[0]));
}

}  // namespace
}  // namespace qv::net
