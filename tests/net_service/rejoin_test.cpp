// A player whose network goes away for a while keeps its seat and takes it
// again; one who leaves, or stays away too long, is gone; and nobody else
// can take a kept seat.
#include <gtest/gtest.h>

#include "engine/net/client/network_cut.h"
#include "service/metrics/metrics.h"
#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {

struct CutRoom {
  Rig rig;
  std::shared_ptr<NetworkCut> cut = std::make_shared<NetworkCut>();
  Peer* host = nullptr;
  Peer* guest = nullptr;
  int sentByHost = 0, sentByGuest = 0;

  explicit CutRoom(ServiceSettings settings = {}) : rig(Wire::Memory, settings) {
    host = &rig.host({"cut", 2, true, true, {}});
    auto transport = std::make_unique<CuttableTransport>(rig.hub.endpoint(), cut);
    rig.peers.push_back(Peer{std::make_unique<NetClient>(std::move(transport), rig.clientSettings()), {}});
    guest = &rig.peers.back();
    (*guest)->connect(rig.address(), "1");
    rig.runUntil([&] { return (*guest)->isConnected(); });
    (*guest)->joinRoom("cut");
    rig.runUntil([&] { return (*guest)->inRoom() && (*host)->room()->playerCount() == 2; });
  }
  // A call numbered in order from each side, every frame (a frozen one sends nothing).
  void talk(double seconds) {
    for (double until = rig.now + seconds; rig.now < until;) {
      (*host)->sendRemoteCall(1001, "RpcCount", {Value(sentByHost++)}, Delivery::Others);
      if (guest->polled && (*guest)->inRoom()) (*guest)->sendRemoteCall(2001, "RpcCount", {Value(sentByGuest++)}, Delivery::Others);
      rig.step();
    }
  }
  static std::vector<int> numbers(const Peer& peer) {
    std::vector<int> out;
    for (const auto& call : peer.all<event::RemoteCall>()) out.push_back(std::get<int32_t>(call.args.at(0)));
    return out;
  }
  static std::vector<int> upTo(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(i);
    return out;
  }
};

TEST(Rejoin, ACutOfEightSecondsIsBridgedAndNothingIsLostOrTwice) {
  CutRoom r;
  ASSERT_TRUE((*r.guest)->inRoom());
  int32_t actor = (*r.guest)->myActor();
  r.talk(1);
  r.cut->set(true);
  r.talk(8);  // what the guest's game sends meanwhile waits for the rejoin
  EXPECT_EQ(r.host->count<event::PlayerAway>(), 1) << "the other side hears of it";
  EXPECT_EQ(r.guest->count<event::Reconnecting>(), 1);
  EXPECT_TRUE((*r.guest)->inRoom()) << "it stays in its room meanwhile";
  EXPECT_EQ(r.host->count<event::PlayerLeft>(), 0);
  r.cut->set(false);
  ASSERT_TRUE(r.rig.runUntil([&] { return r.guest->count<event::Rejoined>() == 1; }, 5));
  r.talk(1);
  r.rig.settle();

  EXPECT_EQ(r.host->count<event::PlayerBack>(), 1);
  EXPECT_EQ(r.host->count<event::PlayerLeft>(), 0);
  EXPECT_EQ(r.guest->count<event::Disconnected>(), 0);
  EXPECT_EQ((*r.guest)->myActor(), actor) << "the same identity";
  EXPECT_EQ(CutRoom::numbers(*r.guest), CutRoom::upTo(r.sentByHost)) << "what it missed came, in order, once";
  EXPECT_EQ(CutRoom::numbers(*r.host), CutRoom::upTo(r.sentByGuest)) << "what it sent meanwhile came, once";
  EXPECT_TRUE(r.rig.capture->contains("lost its connection to room \"cut\"; its seat is kept for 20 s from when it was last heard"));
  EXPECT_TRUE(r.rig.capture->contains("rejoined room \"cut\" as actor 2"));
}

// What a client sends while it rejoins (its game plays on meanwhile) goes out
// in one burst after the rejoin, as far as the catch-up's bound: the
// service's limits per connection take it whole.
TEST(Rejoin, TheCatchUpBurstIsTakenWithinTheRateLimits) {
  CutRoom r;
  r.talk(1);
  r.cut->set(true);
  ASSERT_TRUE(r.rig.runUntil([&] { return r.guest->count<event::Reconnecting>() == 1; }, 10));
  const ClientSettings client;
  // Filled up to the kept bound, in messages (the 1 s before the cut is still in the log).
  for (int i = 0; i < int(client.catchUpKept.messages) - 2 * 60; ++i)
    ASSERT_TRUE((*r.guest)->sendRemoteCall(2001, "RpcCount", {Value(r.sentByGuest++)}, Delivery::Others)) << i;
  r.cut->set(false);
  ASSERT_TRUE(r.rig.runUntil([&] { return r.guest->count<event::Rejoined>() == 1; }, 5));
  r.talk(1);
  r.rig.settle();
  EXPECT_EQ(r.guest->count<event::Disconnected>(), 0);
  EXPECT_EQ(r.rig.service->stats().rateLimited.get(), 0u);
  EXPECT_EQ(CutRoom::numbers(*r.host), CutRoom::upTo(r.sentByGuest));
}

// A process that stops for a while (a phone app sent to the background)
// finds its connection closed for silence, and is told its seat is kept.
TEST(Rejoin, AClientThatFrozeComesBackToItsSeat) {
  CutRoom r;
  r.talk(1);
  r.guest->polled = false;
  r.talk(7);
  r.guest->polled = true;
  ASSERT_TRUE(r.rig.runUntil([&] { return r.guest->count<event::Rejoined>() == 1; }, 5));
  r.talk(1);
  r.rig.settle();
  EXPECT_EQ(r.guest->count<event::Disconnected>(), 0);
  EXPECT_EQ(r.host->count<event::PlayerLeft>(), 0);
  EXPECT_EQ(CutRoom::numbers(*r.guest), CutRoom::upTo(r.sentByHost));
  EXPECT_EQ(CutRoom::numbers(*r.host), CutRoom::upTo(r.sentByGuest));
}

TEST(Rejoin, TooLongAwayOrLeavingEndsTheSeat) {
  {
    CutRoom r;
    r.cut->set(true);
    ASSERT_TRUE(r.rig.runUntil([&] { return r.host->count<event::PlayerLeft>() == 1; }, 25));
    EXPECT_TRUE(r.host->last<event::PlayerLeft>()->timedOut);
    EXPECT_NEAR(r.rig.now, 20, 1.5) << "given up 20 s after it was last heard";
    r.cut->set(false);
    ASSERT_TRUE(r.rig.runUntil([&] { return r.guest->count<event::Disconnected>() == 1; }, 5));
    EXPECT_FALSE((*r.guest)->inRoom());
  }
  for (bool byDisconnect : {false, true}) {
    CutRoom r;
    if (byDisconnect) (*r.guest)->disconnect();
    else (*r.guest)->leaveRoom();
    r.rig.settle();
    EXPECT_EQ(r.host->count<event::PlayerLeft>(), 1) << "at once";
    EXPECT_EQ(r.host->count<event::PlayerAway>(), 0);
  }
  {
    // Leaving while reconnecting: nobody to tell, so the seat is given up here at once.
    CutRoom r;
    r.cut->set(true);
    ASSERT_TRUE(r.rig.runUntil([&] { return r.guest->count<event::Reconnecting>() == 1; }, 10));
    EXPECT_TRUE((*r.guest)->leaveRoom());
    r.rig.step();
    EXPECT_EQ(r.guest->count<event::Disconnected>(), 1);
    EXPECT_FALSE((*r.guest)->inRoom());
    EXPECT_FALSE((*r.guest)->isRejoining());
  }
  {
    // More sent while reconnecting than can be sent again: the send that goes
    // past the bound ends the seat here and is refused, as any outside a room.
    CutRoom r;
    r.cut->set(true);
    ASSERT_TRUE(r.rig.runUntil([&] { return r.guest->count<event::Reconnecting>() == 1; }, 10));
    std::string filler(2000, 'x');
    bool refused = false;
    for (int i = 0; i < 1000 && !refused; ++i) {
      refused = !(*r.guest)->sendRemoteCall(2001, "RpcFill", {Value(filler)}, Delivery::Others);
      if (!refused) ASSERT_TRUE((*r.guest)->isRejoining()) << "taken, and then dropped with the seat";
    }
    EXPECT_TRUE(refused);
    r.rig.step();
    EXPECT_EQ(r.guest->count<event::Disconnected>(), 1);
    EXPECT_FALSE((*r.guest)->isRejoining());
  }
  {
    ServiceSettings off;
    off.rejoinSeconds = 0;
    CutRoom r(off);
    r.cut->set(true);
    ASSERT_TRUE(r.rig.runUntil([&] { return r.host->count<event::PlayerLeft>() == 1; }, off.timeoutSeconds + 2));
    EXPECT_EQ(r.host->count<event::PlayerAway>(), 0);
    EXPECT_GE(r.rig.now, off.timeoutSeconds) << "with rejoining off only the timeout counts";
  }
}


TEST(HostileRejoin, KeptSeatsAreTakenOnlyWithTheirOwnFreshToken) {
  Rig rig(Wire::Memory);
  Peer& host = rig.host({"seat", 2, true, true, {}});
  Peer& other = rig.host({"other", 2, true, true, {}});
  RawPeer guest(rig);
  guest.ask(rig, JoinRoom{"seat"});
  ASSERT_NE(guest.last<RejoinToken>(), nullptr);
  std::string token = guest.last<RejoinToken>()->token;
  EXPECT_EQ(token.size(), 32u) << "128 bits";
  EXPECT_FALSE(rig.capture->contains(token)) << "never logged";
  guest.endpoint->severAll();
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::PlayerAway>() == 1; }, 10));

  std::string forged = token;
  forged[0] = forged[0] == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    RejoinRoom ask;
  } cases[] = {
      {"forged", {"seat", 2, forged, 0}},
      {"empty", {"seat", 2, "", 0}},
      {"another actor", {"seat", 1, token, 0}},
      {"another room", {"other", 2, token, 0}},
      {"no such room", {"gone", 2, token, 0}},
      {"more than was sent", {"seat", 2, token, 1u << 30}},
  };
  for (const Case& c : cases) {
    RawPeer thief(rig);
    thief.ask(rig, c.ask);
    ASSERT_NE(thief.last<OperationFailed>(), nullptr) << c.what;
    EXPECT_EQ(thief.last<OperationFailed>()->operation, RoomOperation::Rejoin) << c.what;
    EXPECT_EQ(thief.last<OperationFailed>()->code, ErrorCode::RejoinRefused) << c.what;
    EXPECT_EQ(thief.last<Rejoined>(), nullptr) << c.what;
    if (std::string(c.what) == "more than was sent") break;  // that one costs the seat: it cannot catch up
  }
  EXPECT_EQ(host.count<event::PlayerLeft>(), 1) << "only the claim that could not catch up gave the seat up";
  EXPECT_EQ(other.count<event::PlayerEntered>(), 0);

  // A fresh seat: its own token works once, then it is used up; late, it is refused.
  RawPeer again(rig);
  again.ask(rig, JoinRoom{"seat"});
  ASSERT_NE(again.last<RejoinToken>(), nullptr);
  std::string second = again.last<RejoinToken>()->token;
  EXPECT_NE(second, token);
  again.endpoint->severAll();
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::PlayerAway>() == 2; }, 10));
  RawPeer back(rig);
  back.ask(rig, RejoinRoom{"seat", 3, second, 0});
  ASSERT_NE(back.last<Rejoined>(), nullptr);
  ASSERT_NE(back.last<RejoinToken>(), nullptr) << "a new token for the next time";
  EXPECT_NE(back.last<RejoinToken>()->token, second);
  EXPECT_EQ(host.count<event::PlayerBack>(), 1);

  back.endpoint->severAll();
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::PlayerAway>() == 3; }, 10));
  RawPeer reuse(rig);
  reuse.ask(rig, RejoinRoom{"seat", 3, second, 0});
  ASSERT_NE(reuse.last<OperationFailed>(), nullptr) << "used already";
  std::string third = back.last<RejoinToken>()->token;
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::PlayerLeft>() == 2; }, 25));
  RawPeer late(rig);
  late.ask(rig, RejoinRoom{"seat", 3, third, 0});
  ASSERT_NE(late.last<OperationFailed>(), nullptr) << "late";
  EXPECT_EQ(late.last<OperationFailed>()->code, ErrorCode::RejoinRefused);
  // The refusals are counted where they are scraped.
  std::string metrics = renderMetrics(rig.service->stats(), {}, nullptr);
  size_t at = metrics.find("code=\"RejoinRefused\"}");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(metrics.substr(at, metrics.find('\n', at) - at), "code=\"RejoinRefused\"} 8");
}

// A connection that watches a room holds one seat already: a kept seat is not
// added to it (it would be in two rooms, its player seat never freed).
TEST(HostileRejoin, ASpectatorCannotTakeAKeptSeatToo) {
  Rig rig(Wire::Memory);
  Peer& host = rig.host({"seat", 2, true, true, {}});
  rig.host({"watched", 2, true, true, {{"allowSpectators", true}}});
  RawPeer guest(rig);
  guest.ask(rig, JoinRoom{"seat"});
  ASSERT_NE(guest.last<RejoinToken>(), nullptr);
  std::string token = guest.last<RejoinToken>()->token;
  guest.endpoint->severAll();
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::PlayerAway>() == 1; }, 10));

  RawPeer spectator(rig);
  spectator.ask(rig, WatchRoom{"watched"});
  ASSERT_EQ(spectator.last<OperationFailed>(), nullptr);
  spectator.ask(rig, RejoinRoom{"seat", 2, token, 0});
  ASSERT_NE(spectator.last<OperationFailed>(), nullptr);
  EXPECT_EQ(spectator.last<OperationFailed>()->code, ErrorCode::RejoinRefused);
  EXPECT_EQ(spectator.last<Rejoined>(), nullptr);
  EXPECT_EQ(host.count<event::PlayerBack>(), 0);
}

}  // namespace
}  // namespace qv::net::testing
