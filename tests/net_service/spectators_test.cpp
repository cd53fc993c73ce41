// Spectator seats: what spectators get (everything the room relays, after
// the room's delay, and the delayed room at once when they arrive late),
// and what they do not (a say in the room, a place among its players).
#include <gtest/gtest.h>

#include "service/spectators.h"
#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {

Properties watchable(int32_t delay = 10) { return {{"allowSpectators", true}, {"spectatorDelay", delay}}; }

// A private room of two players that spectators may watch.
struct Match {
  Rig& rig;
  Peer& host;
  Peer& guest;
  Match(Rig& r, Properties properties = watchable())
      : Match(r, r.hostAndGuest({"key", 2, false, true, std::move(properties)})) {}
  Match(Rig& r, Rig::Pair players) : rig(r), host(players.host), guest(players.guest) {}
  Peer& watcher() {
    Peer& p = rig.addClient();
    p->watchRoom("key");
    rig.runUntil([&] { return p->inRoom() || p.count<event::RoomFailed>() > 0; });
    return p;
  }
};

float stateValue(const event::State& s) { return std::get<float>(s.values.at(0)); }

TEST(Spectators, SeeWhatTheRoomRelaysAfterItsDelayAndAreNoPlayers) {
  Rig rig(Wire::Memory);
  Match match(rig);
  Peer& spectator = match.watcher();
  ASSERT_TRUE(spectator->inRoom());
  EXPECT_TRUE(spectator->room()->spectating());
  EXPECT_FALSE(spectator->isMaster());
  rig.settle();
  // The players: still two of them, told of one watcher and of no one entering.
  EXPECT_EQ(rig.service->rooms().at(0).players, 2);
  EXPECT_EQ(match.host->room()->actors, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(match.host.count<event::PlayerEntered>(), 1);
  EXPECT_EQ(match.guest->room()->watchers, 1);
  EXPECT_EQ(match.host.last<event::WatchersChanged>()->count, 1);

  int32_t body = match.host->sendCreation("PlayerMultiplayer", {}, {});
  match.host->sendState(body, {1.5f}, true);
  match.host->sendRemoteCall(body, "RpcEndGame", {true, std::string("StationStatus.TimeIsUp")}, Delivery::All);
  double sent = rig.now;
  rig.settle();
  EXPECT_EQ(match.guest.count<event::RemoteCall>(), 1);
  EXPECT_EQ(spectator.count<event::Creation>(), 0);
  ASSERT_TRUE(rig.runUntil([&] { return spectator.count<event::RemoteCall>() == 1; }, 12));
  EXPECT_GE(rig.now - sent, 10.0);
  EXPECT_LT(rig.now - sent, 10.2);
  EXPECT_EQ(spectator.count<event::Creation>(), 1);
  ASSERT_EQ(spectator.count<event::State>(), 1);
  EXPECT_EQ(stateValue(*spectator.last<event::State>()), 1.5f);
  // The spectator's view of the room's players came with the same delay.
  EXPECT_EQ(spectator->room()->actors, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(spectator->masterActor(), 1);

  spectator->leaveRoom();
  rig.settle();
  EXPECT_EQ(match.host->room()->watchers, 0);
  EXPECT_EQ(match.host.count<event::PlayerLeft>(), 0);
}

TEST(Spectators, WhatASpectatorSendsIsRefusedAndSeatsAreBounded) {
  Rig rig(Wire::Memory);
  Match match(rig, watchable(0));
  Peer& spectator = match.watcher();
  ASSERT_TRUE(spectator->inRoom());
  // Its own client sends nothing; a hostile one sends anyway.
  EXPECT_FALSE(spectator->sendRemoteCall(5, "RpcEndGame", {true, std::string("x")}, Delivery::All));
  auto raw = rig.hub.endpoint();
  ConnectionId id = raw->connect("game");
  auto send = [&](const ClientMessage& m) { raw->send(id, Channel::Reliable, encode(m)); };
  send(Hello{kProtocolVersion, "1"});
  send(WatchRoom{"key"});
  rig.settle();
  struct Case {
    ClientMessage message;
    const char* logged;
  };
  for (const Case& c : std::vector<Case>{
           {RemoteCall{1001, "RpcEndGame", Delivery::All, {true, std::string("StationStatus.TimeIsUp")}},
            "remote call from a spectator"},
           {RemoteCall{5, "RpcStartSecurityCountdown", Delivery::All, {1.0}}, "remote call from a spectator"},
           {StateUpdate{5, {1.0f}}, "state from a spectator"},
           {CreateObject{1, "CrewBlue", {}, {}}, "creation from a spectator"},
           {MarkMasterOnly{{5}}, "master-only marks from a spectator"},
       }) {
    send(c.message);
    rig.runFor(1.1);  // a line of a kind a second
    EXPECT_TRUE(rig.capture->contains(c.logged)) << c.logged;
  }
  EXPECT_EQ(match.host.count<event::RemoteCall>() + match.host.count<event::State>() +
                match.host.count<event::Creation>(),
            0);
  EXPECT_EQ(rig.service->rooms().at(0).cachedCreations, 0u);
  // Watching is no way into a player's seat, nor into another room.
  send(JoinRoom{"key"});
  send(CreateRoom{"other", 2, true, true, {}});
  rig.settle();
  EXPECT_EQ(rig.service->rooms().size(), 1u);
  EXPECT_EQ(rig.service->rooms().at(0).players, 2);

  // Eight seats in all; the ninth spectator is refused.
  for (int i = 2; i < 8; ++i) ASSERT_TRUE(match.watcher()->inRoom()) << i;
  Peer& ninth = match.watcher();
  EXPECT_FALSE(ninth->inRoom());
  EXPECT_EQ(ninth.last<event::RoomFailed>()->code, ErrorCode::RoomFull);
  rig.settle();
  EXPECT_EQ(match.guest->room()->watchers, 8);
}

TEST(Spectators, RefusedWhereTheHostAllowsNoneOrNoSuchRoom) {
  Rig rig(Wire::Memory);
  for (const auto& [properties, code] : std::vector<std::pair<Properties, ErrorCode>>{
           {{}, ErrorCode::SpectatorsRefused},
           {{{"allowSpectators", false}}, ErrorCode::SpectatorsRefused},
           {{{"allowSpectators", int32_t(1)}}, ErrorCode::SpectatorsRefused},  // not a boolean
       }) {
    Match match(rig, properties);
    Peer& spectator = match.watcher();
    EXPECT_FALSE(spectator->inRoom());
    ASSERT_NE(spectator.last<event::RoomFailed>(), nullptr);
    EXPECT_EQ(spectator.last<event::RoomFailed>()->code, code);
    EXPECT_EQ(match.host->room()->watchers, 0);
    match.host->leaveRoom();
    match.guest->leaveRoom();
    rig.settle();
  }
  Peer& lost = rig.addClient();
  lost->watchRoom("nobody");
  rig.runUntil([&] { return lost.count<event::RoomFailed>() > 0; });
  EXPECT_EQ(lost.last<event::RoomFailed>()->code, ErrorCode::RoomNotFound);
}

TEST(Spectators, OneArrivingLateGetsTheRoomAsTheDelayShowsItAtOnce) {
  Rig rig(Wire::Memory);
  Match match(rig);
  int32_t body = match.host->sendCreation("PlayerMultiplayer", {}, {});
  int32_t guestBody = match.guest->sendCreation("PlayerMultiplayer", {}, {});
  match.host->sendRemoteCall(5, "RpcStartSecurityCountdown", {1.0}, Delivery::All);
  // States every step for 20 s, the value being the time it was sent.
  for (int i = 0; i < 20 * 60; ++i) {
    match.host->sendState(body, {float(rig.now)});
    match.guest->sendState(guestBody, {float(rig.now)});
    if (i % 60 == 0) match.host->sendRemoteCall(body, "RpcSetHeadDir", {i % 120 == 0}, Delivery::All);
    rig.step();
  }
  double arrived = rig.now;
  Peer& spectator = rig.addClient();
  spectator->watchRoom("key");
  rig.runUntil([&] { return spectator->inRoom(); });
  rig.step();
  // At once: both bodies, the latest state of each as of 10 s ago, the clock's
  // start and only the latest head turn.
  EXPECT_EQ(spectator.count<event::Creation>(), 2);
  auto calls = spectator.all<event::RemoteCall>();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "RpcStartSecurityCountdown");
  EXPECT_EQ(calls[1].method, "RpcSetHeadDir");
  EXPECT_EQ(spectator->room()->actors, (std::vector<int32_t>{1, 2}));
  auto states = spectator.all<event::State>();
  ASSERT_GE(states.size(), 2u);
  for (const auto& s : states) {
    EXPECT_NEAR(stateValue(s), arrived - 10, 0.2) << s.objectId;
  }
  // Then it goes on from there in step with the delay.
  rig.runFor(1);
  EXPECT_NEAR(stateValue(spectator.all<event::State>().back()), arrived - 9, 0.3);
}

// A delayed view larger than what may wait for one connection goes out in
// pieces as the spectator takes them, and live traffic only after it; one
// that takes nothing is let go once the live traffic behind it passes that bound.
TEST(Spectators, ALargeSnapshotGoesOutInPiecesBeforeWhatComesAfter) {
  ServiceSettings settings;
  settings.maxReceiverBacklogBytes = 16 * 1024;
  settings.maxSpectatorBufferBytes = 128 * 1024;
  Rig rig(Wire::Memory, settings);
  Match match(rig, watchable(0));
  const int objects = 64, calls = 160;
  const std::string payload(1000, 'x');
  for (int i = 0; i < objects; ++i) {
    match.host->sendState(1001 + i, {payload}, true);
    if (i % 8 == 7) rig.step();  // within what the guest may have waiting
  }
  rig.settle();
  ASSERT_TRUE(match.host->inRoom());
  ASSERT_EQ(match.guest.count<event::State>(), objects);

  RawPeer spectator(rig), frozen(rig);
  spectator.send(WatchRoom{"key"});
  frozen.send(WatchRoom{"key"});
  rig.step();
  std::vector<ServiceMessage> got;
  auto take = [&] {
    size_t bytes = 0;
    for (TransportEvent e; spectator.endpoint->poll(e);) {
      if (e.kind != TransportEvent::Kind::Received) continue;
      bytes += e.data.size();
      got.push_back(std::move(*decodeServiceMessage(e.data).message));
    }
    return bytes;
  };
  EXPECT_LE(take(), settings.maxReceiverBacklogBytes);
  for (int i = 0; i < calls; ++i) {
    match.host->sendRemoteCall(1001, "RpcChat", {payload, int32_t(i)}, Delivery::All);
    if (i % 4 == 3) rig.step(), take();
  }
  std::vector<int32_t> live;
  int states = 0;
  ASSERT_TRUE(rig.runUntil([&] {
    take();
    live.clear(), states = 0;
    for (const auto& m : got) {
      if (auto* call = std::get_if<RemoteCallEvent>(&m)) live.push_back(std::get<int32_t>(call->args.at(1)));
      else if (live.empty()) states += std::holds_alternative<StateEvent>(m);
    }
    return int(live.size()) == calls;
  }));
  EXPECT_EQ(states, objects) << "the whole snapshot, before the live calls";
  for (int i = 0; i < calls; ++i) EXPECT_EQ(live[size_t(i)], i);
  EXPECT_EQ(rig.service->stats().receiversLetGo.get(), 1u) << "the frozen one alone";
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "a spectator fell too far behind"));
  EXPECT_EQ(rig.service->rooms().at(0).spectators, 1);
}

// A spectator that keeps its connection alive but takes nothing of its
// snapshot is let go, even once nothing more comes behind the snapshot; the
// room its players left closes instead of waiting for it for ever.
TEST(Spectators, OneThatTakesNothingOfItsSnapshotIsLetGoAndTheRoomCloses) {
  ServiceSettings settings;
  settings.maxReceiverBacklogBytes = 16 * 1024;
  Rig rig(Wire::Memory, settings);
  Match match(rig, watchable(0));
  const std::string payload(1000, 'x');
  for (int i = 0; i < 64; ++i) {
    match.host->sendState(1001 + i, {payload}, true);
    if (i % 8 == 7) rig.step();
  }
  rig.settle();
  RawPeer frozen(rig);
  frozen.send(WatchRoom{"key"});
  rig.settle();
  ASSERT_EQ(rig.service->rooms().at(0).spectators, 1);
  match.host->leaveRoom();
  match.guest->leaveRoom();
  // It pings as clients do, and never reads.
  for (uint32_t second = 1; second <= 3 * uint32_t(settings.timeoutSeconds); ++second) {
    frozen.send(ClientMessage{Ping{second}});
    rig.runFor(1);
  }
  EXPECT_EQ(rig.service->stats().receiversLetGo.get(), 1u);
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "a spectator fell too far behind"));
  EXPECT_TRUE(rig.service->rooms().empty());
}

TEST(Spectators, TheBufferKeepsItsBoundsWithoutLosingCallsOrCreations) {
  ServiceSettings settings;
  settings.maxSpectatorBufferMessages = 200;
  Rig rig(Wire::Memory, settings);
  Match match(rig);
  Peer& spectator = match.watcher();
  int32_t body = match.host->sendCreation("PlayerMultiplayer", {}, {});
  const int calls = 100;
  for (int i = 0; i < 10 * 60; ++i) {
    match.host->sendState(body, {float(i)});
    if (i % 6 == 0 && i / 6 < calls)
      match.host->sendRemoteCall(body, "RpcInteragieren", {std::string("Bot") + std::to_string(i / 6), 1.0f},
                                 Delivery::All);
    rig.step();
  }
  rig.runFor(11);
  auto got = spectator.all<event::RemoteCall>();
  ASSERT_EQ(int(got.size()), calls);
  for (int i = 0; i < calls; ++i) EXPECT_EQ(std::get<std::string>(got[i].args[0]), "Bot" + std::to_string(i));
  EXPECT_EQ(spectator.count<event::Creation>(), 1);
  EXPECT_LT(spectator.count<event::State>(), 10 * 60);
  EXPECT_EQ(stateValue(*spectator.last<event::State>()), float(10 * 60 - 1));
}

// A flood of calls, nothing of which goes stale, must not make every further
// message sweep the whole buffer.
TEST(Spectators, AFullBufferOfCallsIsNotSweptForEveryMessage) {
  ServiceSettings settings;
  settings.maxSpectatorBufferMessages = 256;
  SpectatorFeed feed(30, settings);
  size_t sent = 0;
  auto send = [&](Channel, ByteView) { ++sent; };
  const int pushes = 4000;
  for (int i = 0; i < pushes; ++i) {
    Bytes call;
    ASSERT_TRUE(encodeRemoteCallEvent(1, 1001, "RpcInteragieren", true, {}, call));
    feed.push(0, Channel::Reliable, call, send);
    EXPECT_LE(feed.bufferedMessages(), settings.maxSpectatorBufferMessages);
  }
  EXPECT_EQ(sent + feed.bufferedMessages(), size_t(pushes));  // nothing lost
  EXPECT_LT(feed.compactions(), uint64_t(pushes / 16));
}

// The delayed view keeps one state per sender and object, one call per object
// and latest-only method, and every other call.
TEST(Spectators, TheDelayedViewKeepsTheLatestOfWhatSupersedes) {
  ServiceSettings settings;
  SpectatorFeed feed(0, settings);
  auto ignore = [](Channel, ByteView) {};
  struct Sent {
    int32_t sender, object;
    const char* method;  // null: a state
    int32_t value;
  };
  const std::vector<Sent> sent{
      {1, 1001, "RpcSetHeadDir", 0},       {1, 1001, "RpcUpdateLastInteractable", 1},
      {1, 1002, "RpcSetHeadDir", 2},       {1, 1001, "RpcSetHeadDir", 3},
      {1, 1001, "RpcInteragieren", 4},     {1, 1001, "RpcInteragieren", 5},
      {1, 5, nullptr, 6},                  {2, 5, nullptr, 7},
      {1, 5, nullptr, 8},                  {1, 1001, nullptr, 9},
  };
  for (const Sent& m : sent) {
    Bytes values, message;
    ByteWriter(values).values({Value(m.value)});
    ASSERT_TRUE(m.method ? encodeRemoteCallEvent(m.sender, m.object, m.method, true, values, message)
                         : encodeStateEvent(m.sender, m.object, values, message));
    feed.push(0, Channel::Reliable, message, ignore);
  }
  std::vector<int32_t> calls, states;
  feed.snapshot([&](Channel, ByteView data) {
    auto m = decodeServiceMessage(data);
    if (auto* call = std::get_if<RemoteCallEvent>(&*m.message)) calls.push_back(std::get<int32_t>(call->args.at(0)));
    if (auto* state = std::get_if<StateEvent>(&*m.message)) states.push_back(std::get<int32_t>(state->values.at(0)));
  });
  EXPECT_EQ(calls, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  std::sort(states.begin(), states.end());
  EXPECT_EQ(states, (std::vector<int32_t>{7, 8, 9}));
}

// A player sending large states of every object it may use must not make
// the delayed view hold them all: it keeps the newest, within the buffer's bound.
TEST(Spectators, TheDelayedViewKeepsItsStatesWithinTheBound) {
  ServiceSettings settings;
  settings.maxSpectatorBufferBytes = 64 * 1024;
  SpectatorFeed feed(0, settings);
  auto ignore = [](Channel, ByteView) {};
  Bytes values;
  ByteWriter(values).values({Value(std::string(3000, 'x'))});
  std::vector<int32_t> objects;
  for (int32_t id = 1; id < 2 * kObjectsPerActor; ++id)
    if (id % kObjectsPerActor != 0) objects.push_back(id);
  double now = 0;
  for (int32_t id : objects) {
    Bytes state;
    ASSERT_TRUE(encodeStateEvent(1, id, values, state));
    feed.push(now += 0.01, Channel::Unreliable, state, ignore);
  }
  size_t bytes = 0;
  std::vector<int32_t> kept;
  feed.snapshot([&](Channel, ByteView data) {
    bytes += data.size();
    kept.push_back(viewRelayedHead(data)->objectId);
  });
  EXPECT_LE(bytes, settings.maxSpectatorBufferBytes);
  EXPECT_FALSE(kept.empty());
  EXPECT_NE(std::find(kept.begin(), kept.end(), objects.back()), kept.end());  // the newest stays
}

TEST(Spectators, AnEmptiedRoomStaysUntilItsSpectatorsHaveSeenTheEnd) {
  Rig rig(Wire::Memory);
  Match match(rig);
  Peer& spectator = match.watcher();
  int32_t body = match.host->sendCreation("PlayerMultiplayer", {}, {});
  match.host->sendRemoteCall(body, "RpcEndGame", {true, std::string("StationStatus.TimeIsUp")}, Delivery::All);
  rig.settle();
  match.host->leaveRoom();
  match.guest->leaveRoom();
  rig.settle();
  EXPECT_EQ(rig.service->roomCount(), 1u);
  // Closed to anyone else meanwhile.
  Peer& late = match.watcher();
  EXPECT_FALSE(late->inRoom());
  ASSERT_TRUE(rig.runUntil([&] { return spectator.count<event::RoomLeft>() > 0; }, 12));
  EXPECT_EQ(spectator.count<event::RemoteCall>(), 1);
  EXPECT_EQ(spectator.count<event::PlayerLeft>(), 2);
  EXPECT_EQ(rig.service->roomCount(), 0u);
}

}  // namespace
}  // namespace qv::net::testing
