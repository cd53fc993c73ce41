// The service's sender checks and limits, over the in-memory hub with a
// manual clock.
#include <gtest/gtest.h>

#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {

// A room with the host (actor 1, master) and a guest (actor 2), each with a
// player object, and the host's crew member 1002.
struct TwoPlayerRoom {
  // The host enters first and so becomes actor 1 and master, and the guest becomes actor 2. The
  // creations then get 1001 and 1002 from the host and 2001 from the guest, numbers the tests
  // below write out literally; changing the order here breaks them.
  explicit TwoPlayerRoom(ServiceSettings settings = {}) : rig(Wire::Memory, settings) {
    host = &rig.host({"", 2, true, true, {}});
    guest = &rig.addClient();
    (*guest)->joinRandomRoom();
    // Nothing may be created before both sides are in the room, since the identities depend on the
    // actor numbers given on entry.
    rig.runUntil([&] { return (*guest)->inRoom() && (*host)->room()->playerCount() == 2; });
    (*host)->sendCreation("PlayerMultiplayer", {}, {});
    (*host)->sendCreation("CrewBlue", {}, {});
    (*guest)->sendCreation("PlayerMultiplayer", {}, {});
    (*host)->markMasterOnly({5});  // the match state's scene object
    // Delivers the set-up events now, so that a test can take the size of an event list as its
    // baseline and put any growth down to its own message.
    rig.settle();
  }
  // Owns the peers that host and guest point into. Those pointers stay valid while clients are
  // added, because the rig keeps them in a deque.
  Rig rig;
  Peer* host = nullptr;
  Peer* guest = nullptr;
};

enum class Sender { Host, Guest };

// One row of the table below. The message is stored as a function of the client, because the room
// it will be sent in does not exist yet when the table is built.
struct Attempt {
  const char* what;
  Sender sender;
  std::function<void(NetClient&)> send;
  // Also sets the expected change in the rejected counter: 0 when delivered, 1 when not.
  bool delivered;
  const char* logged;  // part of the rejection line, when refused
};

TEST(ServiceChecks, EachMessageIsRelayedOnlyFromWhoMaySendIt) {
  // The helpers return closures that capture by value. The arguments are gone by the time a row is
  // sent, so a capture by reference would dangle.
  auto call = [](int32_t object, std::string method) {
    return [=](NetClient& c) { c.sendRemoteCall(object, method, {true}, Delivery::All); };
  };
  auto state = [](int32_t object) { return [=](NetClient& c) { c.sendState(object, {0.5f}); }; };
  auto create = [](std::string templ) {
    return [=](NetClient& c) { c.sendCreation(templ, {}, {}); };
  };
  // The rows cover separate rules. Ownership follows the number: 1001 belongs to actor 1, and 7001
  // to actor 7 even though nobody has that number. Some methods and templates need the master
  // whoever owns the object, so the guest may call RpcEndGame on 2001 but not RpcSetHeadDir.
  // Numbers below 1000 are scene objects, open to both players unless marked, as 5 is and 6 is
  // not.
  const std::vector<Attempt> attempts = {
      {"call on the other's player", Sender::Guest, call(1001, "RpcEndGame"), false, "of actor 1 from actor 2"},
      {"call on an unknown actor's object", Sender::Guest, call(7001, "RpcEndGame"), false, "of actor 7"},
      {"call on own player", Sender::Guest, call(2001, "RpcEndGame"), true, nullptr},
      {"call on the host's crew member", Sender::Guest, call(1002, "RpcSetHeadDir"), false, "of actor 1"},
      {"head turn of own player, not master", Sender::Guest, call(2001, "RpcSetHeadDir"), false, "not the master"},
      {"head turn from the master", Sender::Host, call(1001, "RpcSetHeadDir"), true, nullptr},
      {"match clock start, not master", Sender::Guest, call(5, "RpcStartSecurityCountdown"), false, "not the master"},
      {"match clock start from the master", Sender::Host, call(5, "RpcStartSecurityCountdown"), true, nullptr},
      {"call on a master-only scene object", Sender::Guest, call(5, "RpcSyncAvailableData"), false, "master-only"},
      {"call on an unmarked scene object", Sender::Guest, call(6, "RpcSyncAvailableData"), true, nullptr},
      {"call on identity 0", Sender::Guest, call(0, "RpcEndGame"), false, "invalid object"},
      {"state of the other's player", Sender::Guest, state(1001), false, "state on object 1001"},
      {"state of own player", Sender::Guest, state(2001), true, nullptr},
      {"match state stream, not master", Sender::Guest, state(5), false, "master-only object 5"},
      {"match state stream from the master", Sender::Host, state(5), true, nullptr},
      {"crew creation, not master", Sender::Guest, create("CrewYellow"), false, "not the master"},
      {"crew creation from the master", Sender::Host, create("CrewGreen"), true, nullptr},
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.what);
    // A new room for each row keeps one attempt's objects, counters and log lines out of the next,
    // and no warning is held back because a similar one was just logged.
    TwoPlayerRoom room;
    Peer& from = a.sender == Sender::Host ? *room.host : *room.guest;
    Peer& to = a.sender == Sender::Host ? *room.guest : *room.host;
    // The whole event list is measured, not one event type, so a refused message must cause
    // nothing at all on the other side.
    size_t before = to.events.size();
    uint64_t rejectedBefore = room.rig.service->stats().rejected;
    a.send(*from.client);
    room.rig.settle();
    bool arrived = to.events.size() > before;
    EXPECT_EQ(arrived, a.delivered);
    // The counter shows that the service itself refused the message. Had the client swallowed it,
    // nothing would arrive either, but the counter would stay put.
    EXPECT_EQ(room.rig.service->stats().rejected - rejectedBefore, a.delivered ? 0u : 1u);
    if (a.logged) {
      EXPECT_TRUE(room.rig.capture->contains(LogLevel::Warning, a.logged));
    }
    EXPECT_TRUE(from->isConnected()) << "a refused message never costs the connection";
  }
}

// Messages a well-behaved client cannot produce, sent raw on a greeted
// connection that is in a room.
TEST(ServiceChecks, ForgedIdentitiesAndMarksAreRefused) {
  TwoPlayerRoom room;
  Rig& rig = room.rig;
  auto raw = rig.hub.endpoint();
  ConnectionId id = raw->connect("game");
  // Settling after each message means its effect on the counters, the log and the other client can
  // be read as soon as send() returns.
  auto send = [&](const ClientMessage& m) {
    raw->send(id, Channel::Reliable, encode(m));
    rig.settle();
  };
  send(Hello{kProtocolVersion, "1"});
  send(JoinRoom{room.host->client->room()->name});
  ASSERT_EQ(rig.service->rooms()[0].players, 2) << "the two-player room is full";
  // Neither join may seat the raw client: the only room is full, so it is still outside any room
  // when it creates its own.
  send(JoinRandomRoom{});
  // Make space: a three-player room of its own for the raw client.
  send(CreateRoom{"raw", 3, true, true, {}});
  // A real client serves as witness. It enters as actor 2, while the raw client, having made the
  // room, is actor 1 and its master.
  Peer& other = rig.addClient();
  other->joinRoom("raw");
  rig.runUntil([&] { return other->inRoom(); });
  // Taken after the set-up, so that only the forged messages below are counted from here.
  uint64_t rejected = rig.service->stats().rejected;

  struct Case {
    const char* what;
    ClientMessage message;
    const char* logged;
  };
  // The raw client is actor 1, so 1001 is the first identity it may create. 2001 lies in the
  // witness's range, 5 is a scene object, and 1000 and 2000 have n = 0, which no object gets.
  const std::vector<Case> cases = {
      {"creation as another actor", CreateObject{2001, "PlayerMultiplayer", {}, {}}, "not an identity of actor 1"},
      {"creation as n = 0", CreateObject{1000, "PlayerMultiplayer", {}, {}}, "not an identity"},
      {"creation of a scene identity", CreateObject{5, "PlayerMultiplayer", {}, {}}, "not an identity"},
      {"creation with a NaN position", CreateObject{1001, "PlayerMultiplayer", {NAN, 0, 0}, {}}, "not finite"},
      {"creation with an empty template", CreateObject{1001, "", {}, {}}, "template name is empty"},
      {"master-only mark of a player object", MarkMasterOnly{{1001}}, "not a scene object"},
      {"call with an empty method", RemoteCall{1001, "", Delivery::All, {}}, "method name is empty"},
      {"call on n = 0", RemoteCall{1000, "RpcX", Delivery::All, {}}, "invalid object 1000"},
      {"state of n = 0", StateUpdate{2000, {}}, "invalid object 2000"},
      {"second hello", Hello{kProtocolVersion, "2"}, "second Hello"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig.runFor(1.0);  // warnings of one kind come at most once a second
    size_t seen = other.events.size();
    send(c.message);
    // Each case must add exactly one refusal. The expected value rises with it, so a message
    // counted twice or not at all shows up at its own case.
    EXPECT_EQ(rig.service->stats().rejected, ++rejected);
    EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, c.logged));
    EXPECT_EQ(other.events.size(), seen);
  }
  // The same identity was refused above with a NaN position and with an empty template. That it
  // works now shows a refused creation does not claim its number.
  send(CreateObject{1001, "PlayerMultiplayer", {}, {}});
  EXPECT_EQ(other.count<event::Creation>(), 1);
  rig.runFor(1.0);
  // An exact repeat: an identity can be taken only once, even by its owner, and the witness must
  // not see the object twice.
  send(CreateObject{1001, "PlayerMultiplayer", {}, {}});
  EXPECT_TRUE(rig.capture->contains("identity in use"));
  EXPECT_EQ(other.count<event::Creation>(), 1);

  // Marks are the master's: the joined client cannot make objects its own.
  other->markMasterOnly({9});  // refused by the client itself: not master
  // Sent by the room's master for a scene number, 9, so this mark holds, and the witness's state
  // for object 9 is refused afterwards.
  raw->send(id, Channel::Reliable, encode(ClientMessage{MarkMasterOnly{{9}}}));
  rig.runFor(1.0);
  other->sendState(9, {1.0f});
  rig.settle();
  EXPECT_EQ(other.count<event::State>(), 0);
  EXPECT_TRUE(rig.capture->contains("master-only object 9 from actor 2"));
}

TEST(ServiceChecks, NothingButHelloBeforeHello) {
  Rig rig(Wire::Memory);
  auto raw = rig.hub.endpoint();
  ConnectionId id = raw->connect("game");
  // A raw endpoint is needed for this order, with a room request as the first message on the
  // connection.
  raw->send(id, Channel::Reliable, encode(ClientMessage{CreateRoom{"early", 2, true, true, {}}}));
  rig.settle();
  EXPECT_EQ(rig.service->roomCount(), 0u);
  EXPECT_TRUE(rig.capture->contains("CreateRoom before Hello"));

  struct Case {
    Hello hello;
    const char* logged;
  };
  // The expected text spells out protocol 3, so this row must be updated when kProtocolVersion
  // changes. The last row holds a line break, which has to appear in the log as \x0a so that a
  // client cannot split a log line.
  for (const auto& c : std::vector<Case>{{{uint16_t(kProtocolVersion + 1), "1"}, "protocol 4, expected 3"},
                                         {{kProtocolVersion, ""}, "game version \"\""},
                                         {{kProtocolVersion, "1\n2"}, "game version \"1\\x0a2\""}}) {
    // All three go over the same connection: a refused Hello still leaves the next one to be read
    // and answered.
    raw->send(id, Channel::Reliable, encode(ClientMessage{c.hello}));
    rig.runFor(1.0);  // one line of a kind a second
    EXPECT_TRUE(rig.capture->contains(c.logged)) << c.logged;
  }
  TransportEvent e;
  int refusals = 0;
  // The replies have waited in the endpoint since the first message. Only HelloRefused is counted,
  // so three means one per bad Hello and none for the early CreateRoom.
  while (raw->poll(e))
    if (e.kind == TransportEvent::Kind::Received)
      refusals += std::holds_alternative<HelloRefused>(*decodeServiceMessage(e.data).message);
  EXPECT_EQ(refusals, 3);
}

TEST(ServiceChecks, ARefusedClientReportsConnectFailed) {
  Rig rig(Wire::Memory);
  // An empty version is refused, so waiting for the connection here would run the full ten clock
  // seconds for nothing.
  Peer& peer = rig.addClient("", false);
  ASSERT_TRUE(rig.runUntil([&] { return peer.count<event::ConnectFailed>() == 1; }));
  EXPECT_NE(peer.last<event::ConnectFailed>()->reason.find("bad game version"), std::string::npos);
  EXPECT_FALSE(peer->isConnected());
}

TEST(ServiceLimits, OversizedMessagesAreDropped) {
  ServiceSettings settings;
  // The limit applies to the whole message. The 300 characters exceed it on their own, while 100
  // plus the method name and framing stay below, as do the set-up messages.
  settings.maxMessageBytes = 256;
  TwoPlayerRoom room(settings);
  (*room.guest)->sendRemoteCall(2001, "RpcBig", {std::string(300, 'x')}, Delivery::Others);
  (*room.guest)->sendRemoteCall(2001, "RpcSmall", {std::string(100, 'x')}, Delivery::Others);
  room.rig.settle();
  auto calls = room.host->all<event::RemoteCall>();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "RpcSmall");
  EXPECT_TRUE(room.rig.capture->contains("bytes, limit 256"));
}

TEST(ServiceLimits, MessagesPerSecondAreCappedAndRecover) {
  ServiceSettings settings;
  settings.messagesPerSecond = 50;
  settings.messageBurstSeconds = 1;
  TwoPlayerRoom room(settings);
  // The set-up spent part of the allowance. At 50 a second one second fills it, so two are ample.
  room.rig.runFor(2);  // refill after setting up
  for (int i = 0; i < 120; ++i) (*room.guest)->sendRemoteCall(2001, "RpcSpam", {int32_t(i)}, Delivery::Others);
  // Two turns add 2/60 of a second, worth 50 * 2/60 = 1.67 messages, to the 50 saved up. At most
  // 51 of the 120 can pass, which leaves at least 69 dropped, above the 60 asked for below.
  room.rig.step();
  room.rig.step();
  auto calls = room.host->all<event::RemoteCall>();
  EXPECT_GE(calls.size(), 45u);
  EXPECT_LE(calls.size(), 51u) << "a burst passes up to one second's worth";
  EXPECT_GT(room.rig.service->stats().rateLimited, 60u);
  EXPECT_EQ(room.rig.capture->count(LogLevel::Warning, "messages a second"), 1) << "one line per second, not per drop";
  EXPECT_TRUE((*room.guest)->isConnected());
  // The sender hears that reliable messages were dropped, once for the burst.
  auto notices = room.guest->all<event::RoomFailed>();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].operation, RoomOperation::Relay);
  EXPECT_EQ(notices[0].code, ErrorCode::RateLimited);

  // Earns 75 messages at this rate, capped at the 50 that one burst second allows, so the next
  // call must go through.
  room.rig.runFor(1.5);
  (*room.guest)->sendRemoteCall(2001, "RpcLater", {}, Delivery::Others);
  room.rig.settle();
  EXPECT_EQ(room.host->last<event::RemoteCall>()->method, "RpcLater");
}

// A client whose network stalled sends seconds of messages at once; at a
// rate it keeps up on average, none of them is lost.
TEST(ServiceLimits, SecondsOfMessagesAfterAStallPassWhole) {
  // messageBurstSeconds keeps its default here, unlike in the test before. 200 messages at 50 a
  // second are 4 seconds' worth, so a default much below 4 would fail this test.
  ServiceSettings settings;
  settings.messagesPerSecond = 50;
  TwoPlayerRoom room(settings);
  room.rig.runFor(6);  // a full bucket, as after a quiet stall
  for (int i = 0; i < 200; ++i) (*room.guest)->sendRemoteCall(2001, "RpcBacklog", {int32_t(i)}, Delivery::Others);
  room.rig.settle();
  EXPECT_EQ(room.host->all<event::RemoteCall>().size(), 200u);
  EXPECT_EQ(room.rig.service->stats().rateLimited, 0u);
  EXPECT_EQ(room.guest->count<event::RoomFailed>(), 0u);
}

TEST(ServiceLimits, RoomCreationAndKeyGuessingAreRateLimitedPerClient) {
  ServiceSettings settings;
  settings.roomsCreatedPerMinute = 3;
  settings.joinByNamePerMinute = 5;
  Rig rig(Wire::Memory, settings);
  Peer& host = rig.addClient();
  // Four attempts against an allowance of three. The first three enter and leave again, so the
  // fourth is refused for its rate and not because the client is still in a room.
  for (int i = 0; i < 4; ++i) {
    host->createRoom({"r" + std::to_string(i), 2, false, true, {}});
    rig.runUntil([&] { return host->inRoom() || host.count<event::RoomFailed>() > 0; });
    if (host->inRoom()) {
      host->leaveRoom();
      rig.runUntil([&] { return !host->inRoom() && host.count<event::RoomLeft>() == i + 1; });
    }
  }
  EXPECT_EQ(host.count<event::RoomCreated>(), 3);
  ASSERT_EQ(host.count<event::RoomFailed>(), 1);
  EXPECT_EQ(host.last<event::RoomFailed>()->code, ErrorCode::RateLimited);

  // Another client makes this room, although the first has used up its allowance: the limit is
  // counted per client.
  rig.host({"secret", 2, false, true, {}});
  Peer& guesser = rig.addClient();
  for (int i = 0; i < 6; ++i) {
    guesser->joinRoom("guess" + std::to_string(i));
    rig.runUntil([&] { return guesser.count<event::RoomFailed>() == i + 1; });
  }
  auto failures = guesser.all<event::RoomFailed>();
  ASSERT_EQ(failures.size(), 6u);
  // Index 4 is the fifth guess, the last one within the allowance, and still gets an honest
  // answer. The sixth is refused before the name matters.
  EXPECT_EQ(failures[4].code, ErrorCode::RoomNotFound);
  EXPECT_EQ(failures[5].code, ErrorCode::RateLimited);
  guesser->joinRoom("secret");
  rig.runUntil([&] { return guesser.count<event::RoomFailed>() == 7; });
  EXPECT_FALSE(guesser->inRoom()) << "even the right key waits out the limit";

  // At 5 a minute an attempt returns every 60 / 5 = 12 seconds, so 13 give one back, and the two
  // refused attempts must not have delayed it. The clock is manual, so this costs no real waiting.
  rig.runFor(13);  // one attempt back at 5 a minute
  guesser->joinRoom("secret");
  EXPECT_TRUE(rig.runUntil([&] { return guesser->inRoom(); }));
}

TEST(ServiceRooms, ClosedAndOversizedRoomsAreRefused) {
  Rig rig(Wire::Memory);
  // The fourth option is false, so the room is closed. It is public with a free seat, which leaves
  // closure as the only reason for the refusals: by name the guest is told so, at random the room
  // is just not found.
  Peer& host = rig.host({"shut", 2, true, false, {}});
  ASSERT_TRUE(host->inRoom());
  Peer& guest = rig.addClient();
  guest->joinRoom("shut");
  rig.runUntil([&] { return guest.count<event::RoomFailed>() == 1; });
  EXPECT_EQ(guest.last<event::RoomFailed>()->code, ErrorCode::RoomClosed);
  guest->joinRandomRoom();
  rig.runUntil([&] { return guest.count<event::RoomFailed>() == 2; });
  EXPECT_EQ(guest.last<event::RoomFailed>()->code, ErrorCode::NoRandomRoom);

  guest->createRoom({"huge", 200, true, true, {}});
  rig.runUntil([&] { return guest.count<event::RoomFailed>() == 3; });
  EXPECT_EQ(guest.last<event::RoomFailed>()->code, ErrorCode::InvalidRequest);
  // The hex escape ends at the n, which is not a hex digit. A letter from a to f there would be
  // read as part of the character code.
  guest->createRoom({"bad\x01name", 2, true, true, {}});
  rig.runUntil([&] { return guest.count<event::RoomFailed>() == 4; });
  EXPECT_EQ(guest.last<event::RoomFailed>()->code, ErrorCode::InvalidRequest);
}

TEST(ServiceRooms, TheLastToLeaveClosesTheRoomAndFreesItsName) {
  Rig rig(Wire::Memory);
  Peer& host = rig.host({"abc", 2, false, true, {}});
  host->leaveRoom();
  rig.runUntil([&] { return host.count<event::RoomLeft>() == 1; });
  // Read as soon as the leaver has its RoomLeft: by then the empty room must be gone, not waiting
  // for a later clean-up.
  EXPECT_EQ(rig.service->roomCount(), 0u);
  EXPECT_TRUE(rig.capture->contains("room \"abc\" closed"));
  host->createRoom({"abc", 2, false, true, {}});
  EXPECT_TRUE(rig.runUntil([&] { return host.count<event::RoomCreated>() == 2; }));
  // The name is the same but the room is new, so its actor numbers start again at 1.
  EXPECT_EQ(host->myActor(), 1);
}

TEST(ServiceRooms, GeneratedNamesAreUniqueAndRepeatUnderTheSameSeed) {
  // Each call builds its own rig with the same default settings and a clock starting at 0, so
  // names drawn from real time or from state shared across services would differ between the two
  // runs.
  auto names = [] {
    Rig rig(Wire::Memory);
    std::vector<std::string> out;
    // Each host is a new client that stays in its room, so all five rooms are open together and
    // their names must differ from one another.
    for (int i = 0; i < 5; ++i) out.push_back(rig.host({"", 2, true, true, {}})->room()->name);
    return out;
  };
  auto first = names();
  EXPECT_EQ(first, names());
  std::set<std::string> unique(first.begin(), first.end());
  EXPECT_EQ(unique.size(), first.size());
}

}  // namespace
}  // namespace qv::net::testing
