// Whole conversations between the service and two or three clients. The same
// scenarios run over the in-memory hub (unit), over ENet on loopback, with
// the service on one socket or on I/O threads sharing its port, and over
// WebSocket (integration); see the instantiation at the end.
#include <gtest/gtest.h>

#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {

// Each test gets a new rig on the wire it is instantiated for, so no room, actor number or log
// line carries over from one scenario to the next. A test queues requests on its peers, then lets
// rig.runUntil() turn service and clients until the awaited events are in. A peer's event list
// only grows, so counts are cumulative: a second failure is awaited as count 2.
class NetScenario : public ::testing::TestWithParam<Wire> {
 protected:
  Rig rig{GetParam()};
};

// The values mix integers, a bool, a float array, a string, a float and a double, so comparing the
// whole set after a join notices a type lost on the way. startMs is odd and needs 41 bits: a
// double holds it exactly, a float with its 24 would round it.
Properties matchRules() {
  return {{"allowedAccusations", int32_t(2)}, {"allowHeadTurn", true},
          {"uploadWarnings", FloatArray{0.4f, 0.8f}}, {"presetName", std::string("Default")},
          {"timeLimit", int32_t(600)}, {"ratio", 0.25f}, {"startMs", 1767225600123.0}};
}

TEST_P(NetScenario, PublicHostIsFoundByRandomJoinAndSeesTheSameRoom) {
  Peer& host = rig.host({"", 2, true, true, matchRules()});
  ASSERT_TRUE(host->inRoom());
  EXPECT_EQ(host.count<event::RoomCreated>(), 1);
  EXPECT_FALSE(host->room()->name.empty()) << "the service names rooms created without a name";
  EXPECT_EQ(host->myActor(), 1);
  EXPECT_TRUE(host->isMaster());

  // Peers live in a deque, so the host reference stays valid while addClient() appends more of
  // them.
  Peer& guest = rig.addClient();
  guest->joinRandomRoom();
  // Both ends are awaited, because the guest can be in the room a turn or more before the host
  // hears of it. Without the second condition the checks on the host's events below would depend
  // on timing.
  ASSERT_TRUE(rig.runUntil([&] { return guest->inRoom() && host->room()->playerCount() == 2; }));
  EXPECT_EQ(guest.count<event::RoomJoined>(), 1);
  EXPECT_EQ(guest->room()->name, host->room()->name);
  EXPECT_EQ(guest->myActor(), 2);
  EXPECT_EQ(guest->masterActor(), 1);
  EXPECT_FALSE(guest->isMaster());
  EXPECT_EQ(guest->room()->properties, matchRules()) << "typed properties arrive as written";
  EXPECT_EQ(guest->room()->actors, (std::vector<int32_t>{1, 2}));
  ASSERT_NE(host.last<event::PlayerEntered>(), nullptr);
  EXPECT_EQ(host.last<event::PlayerEntered>()->actor, 2);

  // A third player neither finds the full room at random nor by its name.
  Peer& third = rig.addClient();
  // Both seats of the only room are taken, so the search fails although the room is public and
  // open.
  third->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return third.count<event::RoomFailed>() == 1; }));
  EXPECT_EQ(third.last<event::RoomFailed>()->code, ErrorCode::NoRandomRoom);
  // A room the service named is for random joins only: its name finds nothing.
  third->joinRoom(host->room()->name);
  ASSERT_TRUE(rig.runUntil([&] { return third.count<event::RoomFailed>() == 2; }));
  EXPECT_EQ(third.last<event::RoomFailed>()->code, ErrorCode::RoomNotFound);
}

// The third room option is false here, which keeps the room out of random matching while a join by
// its exact name still works.
TEST_P(NetScenario, PrivateKeysAreExclusiveAndNeverMatchedAtRandom) {
  Peer& host = rig.host({"abc", 2, false, true, {}});
  ASSERT_TRUE(host->inRoom());
  EXPECT_EQ(host->room()->name, "abc");

  // host() stops waiting on RoomFailed as well as on entry, so the refused rival comes back at
  // once instead of using up the ten seconds.
  Peer& rival = rig.host({"abc", 2, false, true, {}});
  ASSERT_EQ(rival.count<event::RoomFailed>(), 1);
  EXPECT_EQ(rival.last<event::RoomFailed>()->code, ErrorCode::NameExists);
  EXPECT_EQ(rival.last<event::RoomFailed>()->operation, RoomOperation::Create);
  EXPECT_FALSE(rival->inRoom());

  // The room still has a free seat, one of two, so this failure can only come from its being
  // private.
  Peer& searcher = rig.addClient();
  searcher->joinRandomRoom();
  // ASSERT rather than EXPECT: last() returns null when no such event came, and the next line
  // dereferences it.
  ASSERT_TRUE(rig.runUntil([&] { return searcher.count<event::RoomFailed>() == 1; }));
  EXPECT_EQ(searcher.last<event::RoomFailed>()->code, ErrorCode::NoRandomRoom);

  Peer& guesser = rig.addClient();
  guesser->joinRoom("abd");
  ASSERT_TRUE(rig.runUntil([&] { return guesser.count<event::RoomFailed>() == 1; }));
  EXPECT_EQ(guesser.last<event::RoomFailed>()->code, ErrorCode::RoomNotFound);
  EXPECT_EQ(guesser.last<event::RoomFailed>()->operation, RoomOperation::JoinByName);

  // The same client tries again after its failure: a refused join must leave the connection usable
  // and the client free to enter a room.
  guesser->joinRoom("abc");
  ASSERT_TRUE(rig.runUntil([&] { return guesser->inRoom(); }));
  EXPECT_EQ(guesser->myActor(), 2);
  EXPECT_TRUE(rig.capture->contains("room \"abc\" created"));
  EXPECT_TRUE(rig.capture->contains("joined room \"abc\" as actor 2"));
}

TEST_P(NetScenario, RandomJoinFailsUntilARoomExists) {
  Peer& searcher = rig.addClient();
  searcher->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return searcher.count<event::RoomFailed>() == 1; }));
  EXPECT_EQ(searcher.last<event::RoomFailed>()->operation, RoomOperation::JoinRandom);
  EXPECT_EQ(searcher.last<event::RoomFailed>()->code, ErrorCode::NoRandomRoom);

  // The new host is a separate client, and host() returns once it is in its room, so the retry
  // below cannot overtake the room's creation.
  rig.host({"", 2, true, true, {}});
  searcher->joinRandomRoom();  // the game's retry
  EXPECT_TRUE(rig.runUntil([&] { return searcher->inRoom(); }));
}

// Version "1" gets one private and one public room, both with a free seat, so a client of version
// "2" could succeed by name or at random if the service did not keep the versions apart.
TEST_P(NetScenario, DifferentGameVersionsNeverMeet) {
  Peer& oldHost = rig.host({"abc", 2, false, true, {}}, "1");
  rig.host({"", 2, true, true, {}}, "1");
  ASSERT_TRUE(oldHost->inRoom());

  Peer& newer = rig.addClient("2");
  newer->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return newer.count<event::RoomFailed>() == 1; }));
  EXPECT_EQ(newer.last<event::RoomFailed>()->code, ErrorCode::NoRandomRoom);
  newer->joinRoom("abc");
  ASSERT_TRUE(rig.runUntil([&] { return newer.count<event::RoomFailed>() == 2; }));
  EXPECT_EQ(newer.last<event::RoomFailed>()->code, ErrorCode::RoomNotFound);

  // The same key is free in another version.
  newer->createRoom({"abc", 2, false, true, {}});
  // This waits for RoomCreated and not just inRoom(), so the test shows a second "abc" being made,
  // not the old one being entered.
  EXPECT_TRUE(rig.runUntil([&] { return newer.count<event::RoomCreated>() == 1; }));
}

TEST_P(NetScenario, RemoteCallsStatesAndCreationsReachOnlyTheOthers) {
  Peer& host = rig.host({"", 2, true, true, {}});
  Peer& guest = rig.addClient();
  guest->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return guest->inRoom() && host->room()->playerCount() == 2; }));

  // sendCreation() returns the identity before any turn has run, so the client numbers its objects
  // itself: actor * 1000 + n, with n from 1. The host, actor 1, gets 1001 and the guest, actor 2,
  // gets 2001, with no clash to settle between them.
  int32_t player = host->sendCreation("PlayerMultiplayer", {1, 2, 3}, {0, 0, 0, 1});
  EXPECT_EQ(player, 1001);
  int32_t guestPlayer = guest->sendCreation("PlayerMultiplayer", {4, 5, 6}, {});
  EXPECT_EQ(guestPlayer, 2001);
  host->sendRemoteCall(player, "RpcEndGame", {true, std::string("StationStatus.TimeIsUp")}, Delivery::All);
  host->sendRemoteCall(player, "RpcUpdateDatenBestand", {12.5f}, Delivery::Others);
  host->sendState(player, {FloatArray{1, 2, 3}, 0.5f});
  host->sendState(7, {0.75f}, true);
  // The wait ends as soon as the expected events are in. The settle() after it gives an unwanted
  // echo or duplicate time to arrive, without which the exact sizes and zero counts below would
  // say little.
  ASSERT_TRUE(rig.runUntil([&] {
    return guest.count<event::RemoteCall>() == 2 && guest.count<event::State>() == 2 && host.count<event::Creation>() == 1;
  }));
  rig.settle();

  auto creations = guest.all<event::Creation>();
  ASSERT_EQ(creations.size(), 1u);
  EXPECT_EQ(creations[0].objectId, 1001);
  EXPECT_EQ(creations[0].owner, 1);
  EXPECT_EQ(creations[0].templateName, "PlayerMultiplayer");
  EXPECT_FLOAT_EQ(creations[0].position.z, 3);
  EXPECT_FLOAT_EQ(creations[0].rotation.w, 1);
  // The host's only creation event is the guest's object. Its own 1001 is not sent back to it, or
  // the count awaited above would have been 2.
  EXPECT_EQ(host.last<event::Creation>()->objectId, 2001);

  auto calls = guest.all<event::RemoteCall>();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "RpcEndGame");
  EXPECT_TRUE(calls[0].toAll) << "a call to all is flagged: the sender has run it";
  EXPECT_EQ(calls[0].sender, 1);
  EXPECT_EQ(calls[0].args, (std::vector<Value>{true, std::string("StationStatus.TimeIsUp")}));
  EXPECT_EQ(calls[1].method, "RpcUpdateDatenBestand");
  EXPECT_FALSE(calls[1].toAll);
  EXPECT_EQ(calls[1].args, (std::vector<Value>{12.5f}));
  EXPECT_EQ(host.count<event::RemoteCall>(), 0) << "the sender gets no echo";
  EXPECT_EQ(host.count<event::State>(), 0);

  auto states = guest.all<event::State>();
  // The sum, 1008, accepts the two states in either order, so the test does not demand an order
  // between the two ways of sending a state. The calls above are checked by index, since their
  // order does matter.
  EXPECT_EQ(states[0].objectId + states[1].objectId, 1001 + 7);
}

TEST_P(NetScenario, LateJoinerReceivesEarlierCreationsUntilTheirCreatorLeaves) {
  // Three seats, so that there is still room for each later joiner.
  Peer& host = rig.host({"", 3, true, true, {}});
  host->sendCreation("PlayerMultiplayer", {}, {});
  host->sendCreation("CrewBlue", {1, 0, 0}, {});
  // The service must have handled both creations before the second client joins. Otherwise they
  // could reach it as ordinary relayed messages, and the replay to late joiners would go untested.
  rig.settle();

  Peer& second = rig.addClient();
  second->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return second.count<event::Creation>() == 2; }));
  second->sendCreation("PlayerMultiplayer", {}, {});
  auto seen = second.all<event::Creation>();
  EXPECT_EQ(seen[0].objectId, 1001);
  EXPECT_EQ(seen[1].objectId, 1002);
  EXPECT_EQ(seen[1].templateName, "CrewBlue");
  // Lets the service take in object 2001 before the host leaves, so the third player can only
  // learn of it by replay.
  rig.settle();

  host->leaveRoom();
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::RoomLeft>() == 1; }));
  Peer& third = rig.addClient();
  third->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return third->inRoom(); }));
  // The third player's entry alone would not show a leftover creation still on its way, so the
  // test runs on before it counts.
  rig.settle();
  auto thirdSees = third.all<event::Creation>();
  ASSERT_EQ(thirdSees.size(), 1u) << "the creations of the actor who left are gone";
  EXPECT_EQ(thirdSees[0].objectId, 2001);
  // The seat of actor 1 is free again, yet the newcomer becomes 3. Identities are built from the
  // actor number, so a reused 1 would bring back 1001 and 1002 under another owner.
  EXPECT_EQ(third->myActor(), 3) << "actor numbers are not reused";
}

TEST_P(NetScenario, LeavingPassesTheMasterToTheLowestRemainingActor) {
  Peer& host = rig.host({"", 3, true, true, {}});
  Peer& second = rig.addClient();
  second->joinRandomRoom();
  Peer& third = rig.addClient();
  // The second client has to be seated before the third one asks, because actor numbers follow the
  // order of entry and the checks below expect 2 and 3.
  ASSERT_TRUE(rig.runUntil([&] { return second->inRoom(); }));
  third->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return third->inRoom() && second->room()->playerCount() == 3; }));

  host->leaveRoom();
  EXPECT_FALSE(host->inRoom()) << "leaving takes effect for sends at once";
  // Over a real network each peer hears of it in its own time: wait for both.
  ASSERT_TRUE(rig.runUntil([&] {
    return second.count<event::MasterChanged>() == 1 && third.count<event::MasterChanged>() == 1 &&
           second.count<event::PlayerLeft>() == 1 && third.count<event::PlayerLeft>() == 1 &&
           host.count<event::RoomLeft>();
  }));
  // Both remaining players must tell the same story: 1 left of its own accord, the role went from
  // 1 to 2, and the actors are 2 and 3.
  for (Peer* p : {&second, &third}) {
    ASSERT_NE(p->last<event::PlayerLeft>(), nullptr);
    EXPECT_EQ(p->last<event::PlayerLeft>()->actor, 1);
    EXPECT_FALSE(p->last<event::PlayerLeft>()->timedOut);
    EXPECT_EQ(p->last<event::MasterChanged>()->actor, 2);
    EXPECT_EQ(p->last<event::MasterChanged>()->previous, 1);
    EXPECT_EQ((*p)->room()->actors, (std::vector<int32_t>{2, 3}));
  }
  EXPECT_TRUE(second->isMaster());
  EXPECT_FALSE(third->isMaster());
  EXPECT_TRUE(rig.capture->contains("actor 1 left room"));
}

TEST_P(NetScenario, APlayerWhoGoesSilentTimesOut) {
  Peer& host = rig.host({"", 2, true, true, {}});
  Peer& guest = rig.addClient();
  guest->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return guest->inRoom() && host->room()->playerCount() == 2; }));

  // An unpolled client takes no part in step(), so it neither reads nor answers, while nothing
  // closes its connection in an orderly way. The service has to find out from the silence.
  guest.polled = false;
  // Its seat is kept a while first: it may come back.
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::PlayerAway>() == 1; }, ServiceSettings{}.silenceSeconds + 1));
  // Checked at the moment PlayerAway arrives: away and left are two separate stages, and the
  // player still counts as in the room during the first.
  EXPECT_EQ(host.count<event::PlayerLeft>(), 0);
  // The bounds come from default ServiceSettings because the fixture's rig starts from the same
  // defaults and alters only timeoutSeconds. The extra seconds are slack for detection and
  // delivery.
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::PlayerLeft>() == 1; }, ServiceSettings{}.rejoinSeconds + 3));
  EXPECT_TRUE(host.last<event::PlayerLeft>()->timedOut);
  EXPECT_EQ(host.last<event::PlayerLeft>()->actor, 2);
  EXPECT_EQ(host->room()->playerCount(), 1);
  EXPECT_TRUE(rig.capture->contains("timed out"));
  EXPECT_TRUE(host->isConnected()) << "the one who stayed is unaffected";
}

TEST_P(NetScenario, ClientNoticesTheServiceStoppingAndReconnectsWhenItIsBack) {
  Peer& host = rig.host({"", 2, true, true, {}});
  ASSERT_TRUE(host->inRoom());
  // This destroys the service and its transport, after which step() turns only the clients. The
  // log capture belongs to the rig, so it can still be read afterwards.
  rig.stopService();
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::Disconnected>() == 1; }, 5));
  EXPECT_FALSE(host->isConnected());
  EXPECT_FALSE(host->inRoom());
  EXPECT_TRUE(rig.capture->contains("service stopping"));

  // While it is down, an attempt fails.
  host->connect(rig.address(), "1");
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::ConnectFailed>() == 1; }, 5));

  // The rig keeps the port its first bind obtained and binds it again, so rig.address() leads to
  // the new service. Rooms do not survive the restart, hence the fresh createRoom() below.
  rig.startService();
  ASSERT_TRUE(host->connect(rig.address(), "1"));
  ASSERT_TRUE(rig.runUntil([&] { return host->isConnected(); }, 5));
  host->createRoom({"", 2, true, true, {}});
  EXPECT_TRUE(rig.runUntil([&] { return host->inRoom(); }));
}

TEST_P(NetScenario, ForgedRemoteCallIsDroppedAndTheSenderStaysConnected) {
  Peer& host = rig.host({"", 2, true, true, {}});
  Peer& guest = rig.addClient();
  guest->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return guest->inRoom() && host->room()->playerCount() == 2; }));
  int32_t hostPlayer = host->sendCreation("PlayerMultiplayer", {}, {});
  ASSERT_TRUE(rig.runUntil([&] { return guest.count<event::Creation>() == 1; }));

  // The guest claims the host's player object ended the game.
  guest->sendRemoteCall(hostPlayer, "RpcEndGame", {true, std::string("Interaction.InteractCrewWrongMax")},
                        Delivery::All);
  // The guest has not created 2001. The call passes because the number lies in its own range, 2001
  // / 1000 = 2.
  guest->sendRemoteCall(2001, "RpcInteragieren", {std::string("CrewBlue(Clone)1002"), 1.0f}, Delivery::All);
  // The valid call was sent after the forged one, so its arrival means the service has already
  // dealt with the first. A forged call that got through would make the count 2.
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::RemoteCall>() == 1; }));
  rig.settle();
  ASSERT_EQ(host.count<event::RemoteCall>(), 1);
  EXPECT_EQ(host.last<event::RemoteCall>()->method, "RpcInteragieren");
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "remote call \"RpcEndGame\" on object 1001 of actor 1 from actor 2"));
  EXPECT_TRUE(guest->isConnected());
  EXPECT_EQ(rig.service->stats().rejected, 1u);
}

TEST_P(NetScenario, MalformedDatagramsAreDroppedAndLogged) {
  auto raw = rig.rawTransport();
  ASSERT_NE(raw, nullptr);
  ConnectionId id = raw->connect(rig.address());
  ASSERT_NE(id, 0u);
  bool up = false;
  std::vector<std::vector<uint8_t>> answers;
  // The raw connection is not one of the rig's peers, so step() does not read it. The runUntil()
  // conditions call pump() before every turn instead, which also flushes what has been sent.
  auto pump = [&] {
    TransportEvent e;
    while (raw->poll(e)) {
      if (e.kind == TransportEvent::Kind::Connected) up = true;
      if (e.kind == TransportEvent::Kind::Received) answers.push_back(e.data);
    }
    raw->flush();
  };
  ASSERT_TRUE(rig.runUntil([&] { pump(); return up; }));

  const std::vector<std::vector<uint8_t>> garbage = {
      {},                              // empty
      {0xff, 1, 2, 3},                 // unknown type
      {1, 1, 0, 0xff, 0xff, 'x'},      // Hello whose string claims 65535 bytes
      {6, 1, 0, 0, 0},                 // RemoteCall cut short
      {1, 1, 0, 1, 0, '1', 0},         // Hello with a trailing byte
  };
  for (const auto& datagram : garbage) raw->send(id, Channel::Reliable, datagram);
  // The result is left unused, as the EXPECT that follows prints both numbers if the count falls
  // short.
  rig.runUntil([&] { pump(); return rig.service->stats().malformed == garbage.size(); }, 3);
  EXPECT_EQ(rig.service->stats().malformed, garbage.size());
  // One line for the first, and within a second or so one that counts the rest.
  EXPECT_EQ(rig.capture->count(LogLevel::Warning, "dropped malformed message"), 1);
  // Five bad messages give one line at once and four held back. The summary is due after about a
  // second, which 1.2 seconds covers.
  rig.runFor(1.2);
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "4 more like: dropped malformed message"));

  // The connection still works.
  raw->send(id, Channel::Reliable, encode(ClientMessage{Hello{kProtocolVersion, "1"}}));
  // This relies on the garbage having drawn no reply: anything already in answers would end the
  // wait at once, and the last entry might not be the Welcome.
  ASSERT_TRUE(rig.runUntil([&] { pump(); return !answers.empty(); }, 3));
  auto welcome = decodeServiceMessage(answers.back());
  ASSERT_TRUE(welcome);
  EXPECT_TRUE(std::holds_alternative<Welcome>(*welcome.message));
}

// GoogleTest accepts only letters, digits and underscores in these suffixes, so a new Wire needs
// its own case in wireName(); the fallback "?" would be rejected.
std::string name(const ::testing::TestParamInfo<Wire>& info) { return wireName(info.param); }

#ifdef QV_NET_OVER_ENET
// The wires are chosen when the file is compiled. With the macro every scenario runs three times
// on the real clock, and otherwise once on the manual one, so waits must hold for both kinds of
// clock.
INSTANTIATE_TEST_SUITE_P(Loopback, NetScenario, ::testing::Values(Wire::Enet, Wire::EnetShards, Wire::WebSocket), name);
#else
INSTANTIATE_TEST_SUITE_P(InProcess, NetScenario, ::testing::Values(Wire::Memory), name);
#endif

}  // namespace
}  // namespace qv::net::testing
