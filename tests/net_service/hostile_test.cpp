// One hostile peer against everyone else: each test plays an attack on the
// service in memory and checks that the others are not hurt by it.
#include <gtest/gtest.h>

#include <cstdio>

#include "service/names.h"
#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {


// Properties whose encoding is about `bytes` long, in keys of 16 bytes.
Properties bulkyProperties(size_t bytes, size_t count) {
  Properties p;
  size_t each = bytes / count;
  for (size_t i = 0; i < count; ++i) {
    char key[17];
    std::snprintf(key, sizeof key, "key%013zu", i);
    p[key] = std::string(each > 24 ? each - 24 : 1, 'v');
  }
  return p;
}

size_t encodedSize(const Properties& p) {
  Bytes out;
  ByteWriter w(out);
  w.properties(p);
  return out.size();
}

TEST(HostileRooms, PropertiesThatWouldNotFitTheRoomEnteredMessageAreRefusedAtCreation) {
  Rig rig(Wire::Memory);
  // About 4 KB of properties: the joiner's room-entered message would not fit.
  Peer& greedy = rig.host({"", 2, true, true, bulkyProperties(4000, 20)});
  EXPECT_FALSE(greedy->inRoom());
  ASSERT_NE(greedy.last<event::RoomFailed>(), nullptr);
  EXPECT_EQ(greedy.last<event::RoomFailed>()->code, ErrorCode::InvalidRequest);
  EXPECT_NE(greedy.last<event::RoomFailed>()->message.find("room properties too large"), std::string::npos);
  EXPECT_EQ(rig.service->roomCount(), 0u);

  // Right at the bound, for the largest room: every member gets in and knows it.
  ServiceSettings s;
  Properties atLimit = bulkyProperties(s.maxPropertyBytes, 16);
  while (encodedSize(atLimit) > s.maxPropertyBytes) std::get<std::string>(atLimit.begin()->second).pop_back();
  Peer& host = rig.host({"big", s.maxPlayersPerRoom, true, true, atLimit});
  ASSERT_TRUE(host->inRoom());
  for (int i = 1; i < s.maxPlayersPerRoom; ++i) {
    Peer& joiner = rig.addClient();
    joiner->joinRandomRoom();
    ASSERT_TRUE(rig.runUntil([&] { return joiner->inRoom(); })) << "joiner " << i;
    EXPECT_EQ(joiner->room()->properties, atLimit);
  }
  EXPECT_EQ(rig.service->rooms()[0].players, s.maxPlayersPerRoom);
}

TEST(HostileRooms, PropertyCountAndKeysAreChecked) {
  Rig rig(Wire::Memory);
  struct Case {
    const char* what;
    Properties properties;
    const char* message;
  };
  Properties many;
  for (int i = 0; i < 33; ++i) many["k" + std::to_string(i)] = 1;
  const Case cases[] = {
      {"33 properties", many, "too many room properties"},
      {"an empty key", {{"", 1}}, "key is empty"},
      {"a key with a newline", {{"a\nb", 1}}, "control character"},
      {"a key that is not UTF-8", {{"\xff", 1}}, "not valid UTF-8"},
      {"a key of 65 bytes", {{std::string(65, 'k'), 1}}, "too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Peer& host = rig.host({"", 2, true, true, c.properties});
    EXPECT_FALSE(host->inRoom());
    ASSERT_NE(host.last<event::RoomFailed>(), nullptr);
    EXPECT_NE(host.last<event::RoomFailed>()->message.find(c.message), std::string::npos)
        << host.last<event::RoomFailed>()->message;
  }
  EXPECT_EQ(rig.service->roomCount(), 0u);
}

// A call or state that fits the limit on its way in but not once it carries
// the sender's actor: the sender hears of it, the others get nothing.
TEST(HostileRooms, RelaysThatCannotBeSentFailToTheirSender) {
  Rig rig(Wire::Memory);
  auto [host, guest] = rig.hostAndGuest({"relay", 2, true, true, {}});
  ASSERT_TRUE(guest->inRoom());
  const size_t limit = ServiceSettings{}.maxMessageBytes;

  auto callOf = [&](size_t total) {
    RemoteCall call{1001, "RpcBulk", Delivery::Others, {std::string()}};
    size_t base = encode(ClientMessage{call}).size();
    call.args[0] = std::string(total - base, 'x');
    return call;
  };
  auto stateOf = [&](size_t total) {
    StateUpdate state{1001, {std::string()}};
    size_t base = encode(ClientMessage{state}).size();
    state.values[0] = std::string(total - base, 'x');
    return state;
  };
  struct Case {
    const char* what;
    ClientMessage message;
    bool relayed;
  };
  const Case cases[] = {
      {"a call of the limit", callOf(limit), false},
      {"a call with room for the actor", callOf(limit - 4), true},
      {"state of the limit", stateOf(limit), false},
      {"state with room for the actor", stateOf(limit - 4), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(encode(c.message).size() <= limit, true);
    size_t failures = host.all<event::RoomFailed>().size();
    rig.runFor(1.0);  // a failure line a second at most
    size_t quiet = guest.events.size();
    // Sent as the host's client would, byte for byte.
    if (auto* call = std::get_if<RemoteCall>(&c.message))
      host->sendRemoteCall(call->objectId, call->method, call->args, call->delivery);
    else {
      auto& state = std::get<StateUpdate>(c.message);
      host->sendState(state.objectId, state.values, true);
    }
    rig.settle();
    EXPECT_EQ(guest.events.size() > quiet, c.relayed);
    EXPECT_EQ(host.all<event::RoomFailed>().size() > failures, !c.relayed);
    if (!c.relayed) {
      EXPECT_EQ(host.last<event::RoomFailed>()->operation, RoomOperation::Relay);
      EXPECT_NE(host.last<event::RoomFailed>()->message.find("too large to relay"), std::string::npos);
    }
  }
  EXPECT_TRUE(host->inRoom());
  EXPECT_TRUE(guest->inRoom());
}

// Reconnecting every few guesses used to start the limit afresh.
TEST(HostileAddresses, KeyGuessingIsLimitedPerAddressAcrossReconnects) {
  Rig rig(Wire::Memory);
  Peer& host = rig.host({"k4811", 2, false, true, {}});
  ASSERT_TRUE(host->inRoom());
  const ServiceSettings s;
  int notFound = 0, limited = 0, attempts = 0;
  double started = rig.now;
  for (int round = 0; round < 8; ++round) {
    Peer& guesser = rig.addClient("1", true, "203.0.113.9");
    for (int i = 0; i < 30; ++i, ++attempts) {
      // The right key comes last, long after the limit was reached.
      guesser->joinRoom(attempts == 239 ? "k4811" : "k" + std::to_string(attempts));
      rig.runUntil([&] { return guesser.count<event::RoomFailed>() == i + 1 || guesser->inRoom(); });
    }
    for (const auto& f : guesser.all<event::RoomFailed>()) {
      notFound += f.code == ErrorCode::RoomNotFound;
      limited += f.code == ErrorCode::RateLimited;
    }
    EXPECT_FALSE(guesser->inRoom()) << "round " << round;
    guesser->disconnect();
  }
  double minutes = (rig.now - started) / 60;
  EXPECT_LE(notFound, int(s.joinByNamePerMinute * (1 + minutes)) + 1);
  EXPECT_EQ(notFound + limited, attempts);
  std::printf("key guessing from one address: %d of %d guesses looked up in %.1f s\n", notFound, attempts,
              rig.now - started);

  // The limit is the address's, not everyone's.
  Peer& friendly = rig.addClient("1", true, "198.51.100.4");
  friendly->joinRoom("k4811");
  EXPECT_TRUE(rig.runUntil([&] { return friendly->inRoom(); }));
}

TEST(HostileAddresses, JoinAndLeaveLoopsCannotFloodAWaitingHost) {
  Rig rig(Wire::Memory);
  Peer& host = rig.host({"", 2, true, true, {}});
  ASSERT_TRUE(host->inRoom());
  double started = rig.now;
  for (int round = 0; round < 10; ++round) {
    Peer& looper = rig.addClient("1", true, "203.0.113.9");
    for (int i = 0; i < 40; ++i) {
      looper->joinRandomRoom();
      rig.runUntil([&] { return looper->inRoom() || looper.count<event::RoomFailed>() > 0; });
      if (looper->inRoom()) {
        looper->leaveRoom();
        rig.runUntil([&] { return looper.count<event::RoomLeft>() > 0; });
      }
      looper.events.clear();
    }
    looper->disconnect();
  }
  double seconds = rig.now - started;
  const ServiceSettings s;
  int notices = host.count<event::PlayerEntered>();
  EXPECT_LE(notices, int(s.randomJoinBurst + s.randomJoinsPerMinute / 60 * seconds) + 1);
  std::printf("join-and-leave loop: %d player-entered notices for the host in %.1f s (400 attempts)\n", notices,
              seconds);
  // A genuine player from elsewhere still finds the room at once.
  Peer& genuine = rig.addClient();
  genuine->joinRandomRoom();
  EXPECT_TRUE(rig.runUntil([&] { return genuine->inRoom(); }, 1));
}

TEST(HostileAddresses, RoomCreationsAndConnectionsAreLimitedPerAddress) {
  ServiceSettings s;
  s.maxConnectionsPerAddress = 4;
  Rig rig(Wire::Memory, s);
  int created = 0;
  for (int round = 0; round < 6; ++round) {
    Peer& creator = rig.addClient("1", true, "203.0.113.9");
    for (int i = 0; i < 5; ++i) {
      creator->createRoom({"", 2, true, true, {}});
      rig.runUntil([&] { return creator->inRoom() || creator.count<event::RoomFailed>() > 0; });
      if (creator->inRoom()) {
        ++created;
        creator->leaveRoom();
        rig.runUntil([&] { return creator.count<event::RoomLeft>() > 0; });
      }
      creator.events.clear();
    }
    creator->disconnect();
  }
  EXPECT_EQ(created, int(s.roomsCreatedPerMinute));

  std::vector<Peer*> held;
  for (int i = 0; i < 6; ++i) held.push_back(&rig.addClient("1", false, "203.0.113.9"));
  rig.settle();
  int connected = 0;
  for (Peer* p : held) connected += p->client->isConnected();
  EXPECT_EQ(connected, 4);
  EXPECT_EQ(rig.service->stats().refusedConnections, 2u);
  Peer& other = rig.addClient("1", true, "198.51.100.4");
  EXPECT_TRUE(other->isConnected());
}

// Malformed and refused messages just under the rate limit used to write a
// line each: now one line per kind and second, with counts.
TEST(HostileLogs, RepeatedWarningsCollapseIntoALineASecondWithACount) {
  Rig rig(Wire::Memory);
  Peer& host = rig.host({"flooded", 2, true, true, {}});
  RawPeer raw(rig);
  raw.send(ClientMessage{JoinRoom{"flooded"}});
  rig.settle();
  raw.pump();
  ASSERT_NE(raw.last<RoomEntered>(), nullptr);
  rig.capture->clear();
  const int seconds = 5, perFrame = 15;  // 900 a second at 60 frames a second
  for (int frame = 0; frame < 60 * seconds; ++frame) {
    for (int i = 0; i < perFrame; ++i) {
      switch (i % 3) {
        case 0: raw.sendBytes({0xff, 1, 2}); break;                                        // malformed
        case 1: raw.send(ClientMessage{RemoteCall{1001, "RpcX", Delivery::All, {}}}); break;  // the host's object
        case 2: raw.send(ClientMessage{JoinRandomRoom{}}); break;                          // already in a room
      }
    }
    rig.step();
  }
  rig.runFor(1.5);
  int lines = int(rig.capture->lines().size());  // the host is quiet meanwhile
  uint64_t dropped = rig.service->stats().malformed + rig.service->stats().rejected;
  EXPECT_GE(dropped, uint64_t(60 * seconds * perFrame * 2 / 3 - 10));
  // Three kinds, each a line a second at most (and one more for the last count).
  EXPECT_LE(lines, 3 * (seconds + 2));
  EXPECT_GE(lines, 3);
  EXPECT_TRUE(rig.capture->contains("more like it before"));
  std::printf("log flood: %d lines about the flooding connection in %d s of %d refused messages a second\n", lines,
              seconds, 60 * perFrame);
  EXPECT_TRUE(host->inRoom());
}

TEST(HostileNames, NamesAreValidUtf8WithoutControlsAndOfBoundedLength) {
  struct Case {
    std::string text;
    const char* problem;  // "" when acceptable
  };
  const Case cases[] = {
      {"abc", ""},
      {"Zürich-Käse ☕ 𝄞", ""},
      {std::string(64, 'n'), ""},
      {std::string(65, 'n'), "too long"},
      {"", "empty"},
      {"a\tb", "control"},
      {"a\x7f", "control"},
      {"a\xc2\x85", "control"},      // NEL, a C1 control
      {"\xc3\x28", "UTF-8"},          // a lead byte without its continuation
      {"\xc0\xaf", "UTF-8"},          // an overlong '/'
      {"\xed\xa0\x80", "UTF-8"},      // a surrogate
      {"\xf4\x90\x80\x80", "UTF-8"},  // past U+10FFFF
      {"\xe2\x82", "UTF-8"},          // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem(nameProblem(c.text, 64));
    if (!*c.problem) EXPECT_EQ(problem, "");
    else EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
  EXPECT_EQ(nameProblem("", 64, true), "");
}

TEST(HostileNames, BadRoomNamesAreRefusedWithAClearError) {
  Rig rig(Wire::Memory);
  for (std::string name : {std::string("a\x01"), std::string("\xc3\x28"), std::string(65, 'r')}) {
    SCOPED_TRACE(name);
    Peer& host = rig.host({name, 2, false, true, {}});
    EXPECT_FALSE(host->inRoom());
    ASSERT_NE(host.last<event::RoomFailed>(), nullptr);
    EXPECT_EQ(host.last<event::RoomFailed>()->code, ErrorCode::InvalidRequest);
    EXPECT_NE(host.last<event::RoomFailed>()->message.find("the room name"), std::string::npos);
  }
  Peer& joiner = rig.addClient();
  joiner->joinRoom("");
  ASSERT_TRUE(rig.runUntil([&] { return joiner.count<event::RoomFailed>() == 1; }));
  EXPECT_EQ(joiner.last<event::RoomFailed>()->code, ErrorCode::InvalidRequest);
  Peer& named = rig.host({"Größe", 2, false, true, {}});
  EXPECT_TRUE(named->inRoom());
}

// A room the service named is matched at random only: a typed key never lands
// in a public game, and never meets such a room by name when creating.
TEST(HostileRooms, UnnamedRoomsAreOnlyEnteredByRandomMatchmaking) {
  Rig rig(Wire::Memory);
  Peer& publicHost = rig.host({"", 2, true, true, {}});
  ASSERT_TRUE(publicHost->inRoom());
  std::string generated = publicHost->room()->name;

  Peer& typist = rig.addClient();
  typist->joinRoom(generated);
  ASSERT_TRUE(rig.runUntil([&] { return typist.count<event::RoomFailed>() == 1; }));
  EXPECT_EQ(typist.last<event::RoomFailed>()->code, ErrorCode::RoomNotFound);
  EXPECT_EQ(rig.service->rooms()[0].players, 1);

  // Creating a private room of that very name makes a room of its own.
  typist->createRoom({generated, 2, false, true, {}});
  ASSERT_TRUE(rig.runUntil([&] { return typist->inRoom(); }));
  EXPECT_EQ(rig.service->roomCount(), 2u);

  Peer& random = rig.addClient();
  random->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return random->inRoom(); }));
  EXPECT_EQ(random->room()->actors, publicHost->room()->actors);
  EXPECT_EQ(random->masterActor(), 1);
  EXPECT_EQ(publicHost->room()->playerCount(), 2);
}

// A guest that creates its player object again and again: the others get one
// player object of it, while other templates may be created as often as asked.
TEST(HostileRooms, EachPlayerCreatesOnePlayerObject) {
  Rig rig(Wire::Memory);
  auto [host, guest] = rig.hostAndGuest({"one", 2, true, true, {}});
  ASSERT_TRUE(guest->inRoom());
  for (int i = 0; i < 5; ++i) guest->sendCreation("PlayerMultiplayer", {}, {});
  for (int i = 0; i < 3; ++i) guest->sendCreation("Crate", {}, {});
  host->sendCreation("PlayerMultiplayer", {}, {});
  rig.settle();
  int players = 0, crates = 0;
  for (const auto& c : host.all<event::Creation>()) {
    EXPECT_EQ(c.owner, guest->myActor());
    players += c.templateName == "PlayerMultiplayer";
    crates += c.templateName == "Crate";
  }
  EXPECT_EQ(players, 1);
  EXPECT_EQ(crates, 3);
  EXPECT_EQ(guest.count<event::Creation>(), 1) << "the host's own one reaches the guest";
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "has a player object already"));
  EXPECT_TRUE(guest->inRoom());

  // A late joiner is sent the guest's one player object, and the guest's
  // creations end with its stay: back in the room, it may create one again.
  guest->leaveRoom();
  rig.settle();
  guest->joinRoom("one");
  ASSERT_TRUE(rig.runUntil([&] { return guest->inRoom(); }));
  size_t before = host.all<event::Creation>().size();
  guest->sendCreation("PlayerMultiplayer", {}, {});
  guest->sendCreation("PlayerMultiplayer", {}, {});
  rig.settle();
  EXPECT_EQ(host.all<event::Creation>().size(), before + 1);
}


// Reliable calls of 3.9 KB, each within the size and message limits: the
// byte rate holds what the guest may push, and once the host stops taking
// (a frozen process) the guest, whose calls pile up for it, is let go.
TEST(HostileRooms, APlayerPushingMoreThanTheOtherTakesIsHeldAndThenLetGo) {
  ServiceSettings s;
  s.timeoutSeconds = 30;  // the frozen one is not timed out meanwhile
  s.silenceSeconds = s.timeoutSeconds;
  Rig rig(Wire::Memory, s);
  auto [host, guest] = rig.hostAndGuest({"push", 2, true, true, {}});
  ASSERT_TRUE(guest->inRoom());
  const std::string payload(3900, 'x');
  auto flood = [&](double seconds) {
    for (double until = rig.now + seconds; rig.now < until && guest->inRoom();) {
      for (int i = 0; i < 15; ++i) guest->sendRemoteCall(2001, "RpcFlood", {payload}, Delivery::Others);
      rig.step();  // 900 a second
    }
  };
  flood(3);
  size_t took = host.count<event::RemoteCall>();
  double allowed = (s.bytesPerSecond * (3 + s.messageBurstSeconds)) / 3900;
  EXPECT_LE(took, size_t(allowed) + 1) << "the byte rate holds the flood";
  EXPECT_GT(took, size_t(s.bytesPerSecond * 3 / 3900));
  ASSERT_NE(guest.last<event::RoomFailed>(), nullptr);
  EXPECT_NE(guest.last<event::RoomFailed>()->message.find("bytes a second"), std::string::npos);

  host.polled = false;
  flood(12);
  EXPECT_FALSE(guest->isConnected()) << "the guest was let go";
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "fell too far behind in taking what actor 2 sent"));
  host.polled = true;
  rig.settle();
  EXPECT_TRUE(host->inRoom());
  ASSERT_EQ(host.count<event::PlayerLeft>(), 1);
  EXPECT_TRUE(host.last<event::PlayerLeft>()->timedOut);
}

// A host that stops taking (frozen) while the guest sends reliable calls at
// an honest rate, far below its byte limit: the frozen one is let go once its
// backlog passes the bound, not the guest that sent to it.
TEST(HostileRooms, AReceiverThatStopsTakingIsLetGoNotAnHonestSender) {
  ServiceSettings s;
  s.timeoutSeconds = 60;  // the frozen one is not timed out meanwhile
  s.silenceSeconds = s.timeoutSeconds;
  s.maxReceiverBacklogBytes = 64 * 1024;
  Rig rig(Wire::Memory, s);
  auto [host, guest] = rig.hostAndGuest({"stall", 2, true, true, {}});
  ASSERT_TRUE(guest->inRoom());
  host.polled = false;
  const std::string payload(1000, 'x');
  for (int frame = 0; rig.now < 20 && guest->isConnected(); ++frame) {
    if (frame % 6 == 0) guest->sendRemoteCall(2001, "RpcChat", {payload}, Delivery::Others);  // 10 KB a second
    rig.step();
    if (rig.capture->contains(LogLevel::Warning, "fell too far behind")) break;
  }
  rig.settle();
  EXPECT_TRUE(guest->isConnected()) << "the honest sender stays";
  EXPECT_TRUE(guest->inRoom());
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "actor 1 fell too far behind in taking what it was sent"));
  EXPECT_FALSE(rig.capture->contains(LogLevel::Warning, "what actor 2 sent"));
  ASSERT_EQ(guest.count<event::PlayerLeft>(), 1);
  EXPECT_TRUE(guest.last<event::PlayerLeft>()->timedOut);
}

// ---- spectator seats ----

Properties watchable() { return {{"allowSpectators", true}, {"spectatorDelay", int32_t(0)}}; }

TEST(HostileSpectators, ASpectatorThatStopsTakingIsLetGoAndThePlayersPlayOn) {
  ServiceSettings s;
  s.timeoutSeconds = 60;
  s.maxReceiverBacklogBytes = 64 * 1024;
  Rig rig(Wire::Memory, s);
  auto [host, guest] = rig.hostAndGuest({"stall", 2, false, true, watchable()});
  ASSERT_TRUE(guest->inRoom());
  Peer& frozen = rig.addClient();
  frozen->watchRoom("stall");
  ASSERT_TRUE(rig.runUntil([&] { return frozen->inRoom(); }));
  frozen.polled = false;
  const std::string payload(1000, 'x');
  for (int frame = 0; rig.now < 20; ++frame) {
    if (frame % 6 == 0) host->sendRemoteCall(1001, "RpcChat", {payload}, Delivery::Others);
    rig.step();
    if (rig.capture->contains(LogLevel::Warning, "a spectator fell too far behind")) break;
  }
  rig.settle();
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "a spectator fell too far behind"));
  EXPECT_TRUE(host->inRoom());
  EXPECT_TRUE(guest->inRoom());
  EXPECT_EQ(guest.count<event::PlayerLeft>(), 0);
  EXPECT_EQ(host->room()->watchers, 0);
}

TEST(HostileSpectators, BadAndRepeatedWatchRequestsAreRefusedAndKeyGuessingStaysLimited) {
  Rig rig(Wire::Memory);
  Peer& host = rig.host({"seen", 2, false, true, watchable()});
  ASSERT_TRUE(host->inRoom());
  RawPeer raw(rig);
  struct Case {
    std::string name;
    ErrorCode code;
  };
  for (const Case& c : std::vector<Case>{{"", ErrorCode::InvalidRequest},
                                         {std::string("se\x01en"), ErrorCode::InvalidRequest},
                                         {std::string(100, 'k'), ErrorCode::InvalidRequest},
                                         {"seen", ErrorCode::None},
                                         {"seen", ErrorCode::AlreadyInRoom}}) {
    raw.answers.clear();
    raw.send(WatchRoom{c.name});
    rig.settle();
    raw.pump();
    if (c.code == ErrorCode::None) {
      ASSERT_NE(raw.last<RoomEntered>(), nullptr);
      EXPECT_EQ(raw.last<RoomEntered>()->myActor, 0);
    } else {
      ASSERT_NE(raw.last<OperationFailed>(), nullptr) << c.name;
      EXPECT_EQ(raw.last<OperationFailed>()->code, c.code) << c.name;
      EXPECT_EQ(raw.last<OperationFailed>()->operation, RoomOperation::Watch);
    }
  }
  // Once it left, what it sends is outside any room.
  raw.send(LeaveRoom{});
  raw.send(StateUpdate{5, {1.0f}});
  rig.settle();
  EXPECT_TRUE(rig.capture->contains("state outside a room"));
  EXPECT_EQ(host->room()->watchers, 0);
  // Watching is looked up by key as joining is, under the same limit.
  Peer& guesser = rig.addClient("1", true, "203.0.113.9");
  ServiceSettings s;
  int limited = 0;
  for (int i = 0; i < int(s.joinByNamePerMinute) + 10; ++i) {
    guesser->watchRoom("k" + std::to_string(i));
    rig.runUntil([&] { return guesser.count<event::RoomFailed>() == i + 1; });
  }
  for (const auto& f : guesser.all<event::RoomFailed>()) limited += f.code == ErrorCode::RateLimited;
  EXPECT_GE(limited, 9);
}

}  // namespace
}  // namespace qv::net::testing
