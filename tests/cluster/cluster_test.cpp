// Nodes sharing a room directory in a real redis-server: rooms placed on the
// node with fewer rooms, found by name and at random from any node, players
// moved to their room's node with one-time seat tokens (spectators too), and
// what happens when a node dies or Redis goes away.
#include "tests/cluster/cluster.h"

#include "engine/net/transport/enet_transport.h"
#include "service/directory/redis_directory.h"

namespace qv::net::testing {
namespace {

// The lines of a log that hold `what`.
std::vector<std::string> linesWith(const std::string& log, const std::string& what) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) out.push_back(line);
  return out;
}

bool inRoomOrFailed(Player& p) { return p->inRoom() || p.count<event::RoomFailed>() > 0 || !p->isConnected(); }

Player& hostRoom(Players& players, const Node& node, const std::string& name,
                 Properties properties = {{"timeLimit", int32_t(25)}}) {
  Player& p = players.add(node.address());
  EXPECT_TRUE(players.runUntil([&] { return p->isConnected(); }));
  p->createRoom({name, 2, name.empty(), true, std::move(properties)});
  EXPECT_TRUE(players.runUntil([&] { return inRoomOrFailed(p); }));
  return p;
}

Player& joinRoom(Players& players, const Node& node, const std::string& name, bool asSpectator = false) {
  Player& p = players.add(node.address());
  EXPECT_TRUE(players.runUntil([&] { return p->isConnected(); }));
  if (asSpectator) p->watchRoom(name);
  else p->joinRoom(name);
  EXPECT_TRUE(players.runUntil([&] { return inRoomOrFailed(p); }));
  return p;
}

Player& watchRoom(Players& players, const Node& node, const std::string& name) {
  return joinRoom(players, node, name, true);
}

const Properties kWatchable = {{"allowSpectators", true}, {"spectatorDelay", int32_t(0)}};

using ClusterTest = WithRedis;

TEST_F(ClusterTest, KeyedRoomsArePlacedOnTheEmptierNodeAndFoundFromEveryNode) {
  Cluster cluster("keyed", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  Players players;

  // Both empty: the room stays where it was asked; then b has fewer rooms.
  Player& first = hostRoom(players, a, "alpha");
  ASSERT_TRUE(first->inRoom());
  EXPECT_EQ(first.count<event::RoomCreated>(), 1);
  Player& second = hostRoom(players, a, "beta");
  ASSERT_TRUE(second->inRoom()) << readFile(a.process.log);
  EXPECT_EQ(second.count<event::RoomCreated>(), 1);
  EXPECT_EQ(second.count<event::Connected>(), 1) << "the move is not a new connection to the owner";
  EXPECT_EQ(a.metrics()["quorvane_rooms"], 1);
  EXPECT_EQ(b.metrics()["quorvane_rooms"], 1);

  // Joined by name from the other node, the guest meets its host.
  Player& guest = joinRoom(players, b, "alpha");
  ASSERT_TRUE(guest->inRoom()) << readFile(b.process.log);
  EXPECT_EQ(guest.count<event::RoomJoined>(), 1);
  ASSERT_TRUE(players.runUntil([&] { return first->room()->playerCount() == 2; }));
  first->sendRemoteCall(1001, "RpcHello", {int32_t(7)}, Delivery::Others);
  ASSERT_TRUE(players.runUntil([&] { return guest.count<event::RemoteCall>() == 1; }));
  EXPECT_EQ(std::get<int32_t>(guest.last<event::RemoteCall>()->args.at(0)), 7);
  Player& secondGuest = joinRoom(players, a, "beta");
  ASSERT_TRUE(secondGuest->inRoom());

  // A full room, a missing one and a name in use are refused wherever asked.
  struct Refusal {
    const char* what;
    bool create;
    const Node* node;
    std::string name;
    ErrorCode code;
  };
  for (const Refusal& r : {Refusal{"full", false, &b, "alpha", ErrorCode::RoomFull},
                           Refusal{"missing", false, &a, "gamma", ErrorCode::RoomNotFound},
                           Refusal{"name in use on the other node", true, &b, "alpha", ErrorCode::NameExists}}) {
    Player& p = r.create ? hostRoom(players, *r.node, r.name) : joinRoom(players, *r.node, r.name);
    ASSERT_FALSE(p->inRoom()) << r.what;
    ASSERT_TRUE(p.last<event::RoomFailed>()) << r.what;
    EXPECT_EQ(p.last<event::RoomFailed>()->code, r.code) << r.what << ": " << p.last<event::RoomFailed>()->message;
    EXPECT_EQ(p.last<event::RoomFailed>()->operation, r.create ? RoomOperation::Create : RoomOperation::JoinByName);
  }
  auto figures = b.metrics();
  EXPECT_GT(figures["quorvane_directory_operations_total{op=\"lookup\"}"], 0);
  EXPECT_GT(figures["quorvane_directory_operations_total{op=\"seat\"}"], 0);
  EXPECT_EQ(figures["quorvane_directory_failures_total{op=\"lookup\"}"], 0);

  // A room that empties frees its name across the cluster at once.
  first->leaveRoom();
  guest->leaveRoom();
  ASSERT_TRUE(players.runUntil([&] { return first.count<event::RoomLeft>() == 1 && guest.count<event::RoomLeft>() == 1; }));
  ASSERT_TRUE(players.runUntil([&] { return cluster.command({"EXISTS", "qv:room:1:1n:alpha"}) == "0"; }, 2));
  Player& again = hostRoom(players, b, "alpha");
  EXPECT_TRUE(again->inRoom());
}

// A raw client of the protocol: what it is sent, in order.
struct Raw {
  std::unique_ptr<EnetTransport> transport = EnetTransport::create(clientEnetOptions(1));
  ConnectionId id = 0;
  std::vector<ServiceMessage> got;
  bool open = false;
  void connect(const std::string& address) { id = transport->connect(address); }
  void send(const ClientMessage& m) {
    transport->send(id, Channel::Reliable, encode(m));
    transport->flush();
  }
  void pump() {
    TransportEvent e;
    while (transport->poll(e)) {
      if (e.kind == TransportEvent::Kind::Connected) open = true;
      if (e.kind == TransportEvent::Kind::Received)
        if (auto d = decodeServiceMessage(e.data)) got.push_back(std::move(*d.message));
    }
    transport->flush();
  }
  template <class M>
  const M* find() const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (auto* m = std::get_if<M>(&*it)) return m;
    return nullptr;
  }
  // Connects and says Hello; true once welcomed.
  bool greet(const std::string& address) {
    connect(address);
    if (!Cluster::waitFor([&] { return pump(), open; }, 3)) return false;
    send(Hello{kProtocolVersion, "1"});
    return Cluster::waitFor([&] { return pump(), find<Welcome>() != nullptr; }, 3);
  }
};

TEST_F(ClusterTest, SeatTokensAreTakenOnceAndOnlyByTheirNode) {
  Cluster cluster("tokens", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  Players players;
  Player& host = hostRoom(players, a, "delta");  // on a
  ASSERT_TRUE(host->inRoom());

  Raw asker;
  ASSERT_TRUE(asker.greet(b.address()));
  asker.send(JoinRoom{"delta"});
  ASSERT_TRUE(Cluster::waitFor([&] { return asker.pump(), asker.find<MoveToNode>() != nullptr; }, 3));
  MoveToNode move = *asker.find<MoveToNode>();
  EXPECT_EQ(move.address, a.address());
  EXPECT_EQ(move.operation, RoomOperation::JoinByName);
  EXPECT_EQ(move.token.size(), 32u);

  struct Claim {
    const char* what;
    const Node* node;
    std::string token;
    bool seated;
  };
  for (const Claim& c : {Claim{"forged", &a, std::string(32, '0'), false},
                         Claim{"at another node", &b, move.token, false},
                         Claim{"the rightful claim", &a, move.token, true},
                         Claim{"used again", &a, move.token, false}}) {
    Raw claimer;
    ASSERT_TRUE(claimer.greet(c.node->address())) << c.what;
    claimer.send(ClaimSeat{c.token});
    ASSERT_TRUE(Cluster::waitFor([&] {
      claimer.pump();
      return claimer.find<RoomEntered>() || claimer.find<OperationFailed>();
    }, 3)) << c.what;
    if (c.seated) {
      ASSERT_TRUE(claimer.find<RoomEntered>()) << c.what;
      EXPECT_EQ(claimer.find<RoomEntered>()->name, "delta");
    } else {
      ASSERT_TRUE(claimer.find<OperationFailed>()) << c.what;
      EXPECT_EQ(claimer.find<OperationFailed>()->code, ErrorCode::SeatRefused) << c.what;
    }
  }
  ASSERT_TRUE(players.runUntil([&] { return host->room()->playerCount() == 2; }));
}

TEST_F(ClusterTest, ASeatTokenNotTakenInTimeIsRefusedAndItsSeatGivenBack) {
  Cluster cluster("expiry", 2, {"--seat-token-seconds", "0.5"});
  Node &a = cluster.node(0), &b = cluster.node(1);
  Players players;
  Player& host = hostRoom(players, a, "slow");
  ASSERT_TRUE(host->inRoom());

  Raw asker;
  ASSERT_TRUE(asker.greet(b.address()));
  asker.send(JoinRoom{"slow"});
  ASSERT_TRUE(Cluster::waitFor([&] { return asker.pump(), asker.find<MoveToNode>() != nullptr; }, 3));
  std::string token = asker.find<MoveToNode>()->token;
  players.runFor(1.0);  // twice the token's life

  Raw claimer;
  ASSERT_TRUE(claimer.greet(a.address()));
  claimer.send(ClaimSeat{token});
  ASSERT_TRUE(Cluster::waitFor([&] {
    claimer.pump();
    return claimer.find<RoomEntered>() || claimer.find<OperationFailed>();
  }, 3));
  ASSERT_TRUE(claimer.find<OperationFailed>());
  EXPECT_EQ(claimer.find<OperationFailed>()->code, ErrorCode::SeatRefused);
  // The seat it held is free again for a player who comes in time.
  Player& guest = joinRoom(players, b, "slow");
  EXPECT_TRUE(guest->inRoom()) << (guest.last<event::RoomFailed>() ? guest.last<event::RoomFailed>()->message : "");
  ASSERT_TRUE(players.runUntil([&] { return host->room()->playerCount() == 2; }));
}

// A spectator asking any node watches the room on its own node; refused, it
// hears what the room's node would have said.
TEST_F(ClusterTest, SpectatorsAreSentToTheRoomsNodeAndRefusedAsThereWouldBe) {
  Cluster cluster("watch", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  Players players;
  Player& host = hostRoom(players, b, "stage", kWatchable);  // both empty: it stays on b
  ASSERT_TRUE(host->inRoom());
  Player& closed = hostRoom(players, a, "private");  // b has more rooms: on a, no spectators
  ASSERT_TRUE(closed->inRoom());
  ASSERT_EQ(b.metrics()["quorvane_rooms"], 1);

  Player& spectator = watchRoom(players, a, "stage");
  ASSERT_TRUE(spectator->inRoom()) << readFile(a.process.log);
  EXPECT_TRUE(spectator->room()->spectating());
  EXPECT_EQ(spectator.count<event::RoomJoined>(), 1);
  EXPECT_EQ(spectator.count<event::Connected>(), 1) << "the move is not a new connection to the owner";
  ASSERT_TRUE(players.runUntil([&] { return host->room()->watchers == 1; }));
  EXPECT_EQ(host->room()->playerCount(), 1);
  host->sendRemoteCall(1001, "RpcHello", {int32_t(7)}, Delivery::Others);
  ASSERT_TRUE(players.runUntil([&] { return spectator.count<event::RemoteCall>() == 1; }));
  EXPECT_EQ(std::get<int32_t>(spectator.last<event::RemoteCall>()->args.at(0)), 7);

  // Every spectator seat taken: the eight come through a, the ninth is refused.
  for (int i = 1; i < 8; ++i) ASSERT_TRUE(watchRoom(players, a, "stage")->inRoom()) << i;
  ASSERT_TRUE(players.runUntil([&] { return host->room()->watchers == 8; }));

  struct Refusal {
    const char* what;
    std::string name;
    const Node* home;  // the room's node, or any node where it is nowhere
    ErrorCode code;
  };
  for (const Refusal& r : {Refusal{"nowhere", "ghost", &b, ErrorCode::RoomNotFound},
                           Refusal{"spectators off", "private", &a, ErrorCode::SpectatorsRefused},
                           Refusal{"seats full", "stage", &b, ErrorCode::RoomFull}}) {
    const Node& other = r.home == &a ? b : a;
    Player& there = watchRoom(players, *r.home, r.name);
    Player& here = watchRoom(players, other, r.name);
    for (Player* p : {&there, &here}) {
      ASSERT_FALSE((*p)->inRoom()) << r.what;
      ASSERT_TRUE(p->last<event::RoomFailed>()) << r.what;
      EXPECT_EQ(p->last<event::RoomFailed>()->operation, RoomOperation::Watch) << r.what;
      EXPECT_EQ(p->last<event::RoomFailed>()->code, r.code) << r.what << ": " << p->last<event::RoomFailed>()->message;
    }
    EXPECT_EQ(here.last<event::RoomFailed>()->message, there.last<event::RoomFailed>()->message) << r.what;
  }
  EXPECT_EQ(host->room()->watchers, 8);
}

// A seat token gives the seat it was handed out for: a spectator's a
// spectator seat, a player's a player seat, and neither counts against the other.
TEST_F(ClusterTest, SpectatorAndPlayerSeatTokensTakeOnlyTheirOwnKindOfSeat) {
  Cluster cluster("seatkinds", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  Players players;
  Player& host = hostRoom(players, b, "arena", kWatchable);
  ASSERT_TRUE(host->inRoom());

  // Eight spectator seats handed out through a and none yet taken.
  std::deque<Raw> askers(8);
  for (Raw& asker : askers) {
    ASSERT_TRUE(asker.greet(a.address()));
    asker.send(WatchRoom{"arena"});
    ASSERT_TRUE(Cluster::waitFor([&] { return asker.pump(), asker.find<MoveToNode>() != nullptr; }, 3));
    EXPECT_EQ(asker.find<MoveToNode>()->operation, RoomOperation::Watch);
    EXPECT_EQ(asker.find<MoveToNode>()->address, b.address());
  }
  // They fill the spectator seats, not the room's free player seat, also
  // once the room's node has renewed it in the directory.
  players.runFor(1.5);
  Player& late = watchRoom(players, a, "arena");
  ASSERT_TRUE(late.last<event::RoomFailed>());
  EXPECT_EQ(late.last<event::RoomFailed>()->code, ErrorCode::RoomFull);
  Raw player;
  ASSERT_TRUE(player.greet(a.address()));
  player.send(JoinRoom{"arena"});
  ASSERT_TRUE(Cluster::waitFor([&] { return player.pump(), player.find<MoveToNode>() != nullptr; }, 3));
  EXPECT_EQ(player.find<MoveToNode>()->operation, RoomOperation::JoinByName);

  // Each token claimed at b: the spectators' watch, the player's plays.
  auto claim = [&](const std::string& token) {
    auto claimer = std::make_unique<Raw>();
    EXPECT_TRUE(claimer->greet(b.address()));
    claimer->send(ClaimSeat{token});
    EXPECT_TRUE(Cluster::waitFor([&] {
      claimer->pump();
      return claimer->find<RoomEntered>() || claimer->find<OperationFailed>();
    }, 3));
    return claimer;
  };
  std::vector<std::unique_ptr<Raw>> seated;
  for (Raw& asker : askers) {
    seated.push_back(claim(asker.find<MoveToNode>()->token));
    ASSERT_TRUE(seated.back()->find<RoomEntered>());
    EXPECT_EQ(seated.back()->find<RoomEntered>()->myActor, 0) << "a spectator's token took a player's seat";
  }
  seated.push_back(claim(player.find<MoveToNode>()->token));
  ASSERT_TRUE(seated.back()->find<RoomEntered>()) << seated.back()->find<OperationFailed>()->message;
  EXPECT_EQ(seated.back()->find<RoomEntered>()->myActor, 2) << "a player's token took a spectator seat";
  ASSERT_TRUE(players.runUntil([&] { return host->room()->playerCount() == 2 && host->room()->watchers == 8; }));

  // A spectator's token spent is spent for a player's seat too.
  Raw again;
  ASSERT_TRUE(again.greet(b.address()));
  again.send(ClaimSeat{askers.front().find<MoveToNode>()->token});
  ASSERT_TRUE(Cluster::waitFor([&] { return again.pump(), again.find<OperationFailed>() != nullptr; }, 3));
  EXPECT_EQ(again.find<OperationFailed>()->code, ErrorCode::SeatRefused);
}

// A spectator seat taken at the room's node still counts before that node
// has told the directory of its new spectator: the last seat goes once.
TEST_F(ClusterTest, ASpectatorSeatTakenCountsBeforeItsNodeRenewsTheRoom) {
  Cluster cluster("watchrace");
  cluster.startRedis();
  auto directoryAt = [&](const std::string& node) {
    RedisDirectoryOptions o;
    o.redisPort = cluster.redisPort;
    o.nodeAddress = node;
    o.joinByNamePerMinute = 1000;
    auto d = std::make_unique<RedisDirectory>(o);
    EXPECT_TRUE(Cluster::waitFor([&] { return d->reachable(); }, 3));
    return d;
  };
  auto asking = directoryAt("127.0.0.1:1"), home = directoryAt("127.0.0.1:2");
  const std::string room = "1:1n:stage";
  home->publish({{room, "1", 1, 2, false, true, 1, true, 0, 1}}, false);
  ASSERT_TRUE(Cluster::waitFor([&] { return cluster.command({"HGET", "qv:room:" + room, "wmax"}) == "1"; }, 3));
  uint64_t ticket = 0;
  auto ask = [&](RoomDirectory& d, DirectoryRequest q) {
    q.ticket = ++ticket;
    d.ask(std::move(q));
    DirectoryAnswer a;
    EXPECT_TRUE(Cluster::waitFor([&] { return d.take(a) && a.ticket == ticket; }, 3));
    return a;
  };
  auto watch = [&] {
    DirectoryRequest q;
    q.kind = DirectoryRequest::Kind::Watch, q.room = room, q.host = "10.0.0.9";
    return ask(*asking, q);
  };
  DirectoryAnswer moved = watch();
  ASSERT_EQ(moved.outcome, DirectoryAnswer::Outcome::Move) << moved.message;
  DirectoryRequest redeem;
  redeem.kind = DirectoryRequest::Kind::Redeem, redeem.token = moved.token;
  DirectoryAnswer seat = ask(*home, redeem);
  ASSERT_EQ(seat.outcome, DirectoryAnswer::Outcome::Seat) << seat.message;
  EXPECT_EQ(seat.operation, RoomOperation::Watch);

  DirectoryAnswer late = watch();  // the home node has not renewed the room yet
  EXPECT_EQ(late.outcome, DirectoryAnswer::Outcome::Refused);
  EXPECT_EQ(late.code, ErrorCode::RoomFull);
  // Once renewed, the count is the node's own again.
  home->publish({{room, "1", 1, 2, false, true, 1, true, 1, 1}}, false);
  ASSERT_TRUE(Cluster::waitFor([&] { return cluster.command({"HGET", "qv:room:" + room, "watchers"}) == "1"; }, 3));
  EXPECT_EQ(watch().code, ErrorCode::RoomFull);
  home->publish({{room, "1", 1, 2, false, true, 1, true, 0, 1}}, false);
  ASSERT_TRUE(Cluster::waitFor([&] { return cluster.command({"HGET", "qv:room:" + room, "watchers"}) == "0"; }, 3));
  EXPECT_EQ(watch().outcome, DirectoryAnswer::Outcome::Move);
}

TEST_F(ClusterTest, JoinsByNameFromOneAddressAreCountedAcrossTheCluster) {
  Cluster cluster("lookups", 3, {"--joins-per-minute", "6"});
  Players players;
  // Three guesses at each node, each node well under its own limit of six:
  // the cluster's count refuses the seventh wherever it is asked.
  std::vector<ErrorCode> codes;
  for (int i = 0; i < 9; ++i) {
    Player& p = joinRoom(players, cluster.node(i % 3), "guess-" + std::to_string(i));
    ASSERT_TRUE(p.last<event::RoomFailed>()) << i;
    codes.push_back(p.last<event::RoomFailed>()->code);
  }
  std::vector<ErrorCode> expected(6, ErrorCode::RoomNotFound);
  expected.resize(9, ErrorCode::RateLimited);
  EXPECT_EQ(codes, expected);
  double limited = 0;
  for (auto& n : cluster.nodes) limited += n->metrics()["quorvane_directory_operations_total{op=\"limit\"}"];
  EXPECT_EQ(limited, 3);
}

TEST_F(ClusterTest, ScriptsGoneFromRedisAreLoadedAgain) {
  Cluster cluster("noscript", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  Players players;
  Player& host = hostRoom(players, a, "kept");
  ASSERT_TRUE(host->inRoom());

  // As after a failover to a replica that never saw them.
  ASSERT_EQ(cluster.command({"SCRIPT", "FLUSH"}), "OK");
  Player& guest = joinRoom(players, b, "kept");
  ASSERT_TRUE(guest->inRoom()) << (guest.last<event::RoomFailed>() ? guest.last<event::RoomFailed>()->message : "");
  // Renewals too: the room's entry keeps its 5 s of life.
  ASSERT_EQ(cluster.command({"SCRIPT", "FLUSH"}), "OK");
  players.runFor(2.5);
  EXPECT_GT(std::stoi(cluster.command({"PTTL", "qv:room:1:1n:kept"})), 3000);
  for (Node* n : {&a, &b}) {
    auto figures = n->metrics();
    EXPECT_EQ(figures["quorvane_directory_up"], 1);
    EXPECT_EQ(figures["quorvane_directory_failures_total{op=\"register\"}"], 0);
    EXPECT_TRUE(linesWith(readFile(n->process.log), "lost (").empty()) << readFile(n->process.log);
  }
}

// A Redis that answers but keeps nothing is no directory: the node says so
// once, refuses work across nodes meanwhile, and says once when it is back.
TEST_F(ClusterTest, ARedisThatRefusesWritesIsTakenAsLostAndWarnedOfOnce) {
  struct Fault {
    const char* what;
    std::vector<std::string> make, undo;
    const char* reply;
  };
  std::string nowhere = std::to_string(freeTcpPort());
  for (const Fault& f : {Fault{"a replica", {"REPLICAOF", "127.0.0.1", nowhere}, {"REPLICAOF", "NO", "ONE"}, "READONLY"},
                         Fault{"out of memory", {"CONFIG", "SET", "maxmemory", "1"}, {"CONFIG", "SET", "maxmemory", "0"}, "OOM"}}) {
    SCOPED_TRACE(f.what);
    Cluster cluster(std::string("refusal-") + f.reply, 2);
    Node &a = cluster.node(0), &b = cluster.node(1);
    Players players;
    Player& host = hostRoom(players, a, "kept");
    Player& guest = joinRoom(players, a, "kept");
    ASSERT_TRUE(host->inRoom() && guest->inRoom());

    ASSERT_EQ(cluster.command(f.make), "OK");
    ASSERT_TRUE(players.runUntil([&] { return a.metrics()["quorvane_directory_up"] == 0; }, 4)) << readFile(a.process.log);
    for (int i = 0; i < 4; ++i) {
      Player& refused = joinRoom(players, a, "elsewhere");
      ASSERT_TRUE(refused.last<event::RoomFailed>());
      EXPECT_EQ(refused.last<event::RoomFailed>()->code, ErrorCode::DirectoryUnavailable);
    }
    host->sendRemoteCall(1001, "RpcStillHere", {}, Delivery::Others);
    ASSERT_TRUE(players.runUntil([&] { return guest.count<event::RemoteCall>() == 1; }));
    players.runFor(2.5);  // attempts to reach it again, each refused
    EXPECT_GT(a.metrics()["quorvane_directory_failures_total{op=\"register\"}"], 1);

    ASSERT_EQ(cluster.command(f.undo), "OK");
    ASSERT_TRUE(players.runUntil([&] {
      return a.metrics()["quorvane_directory_up"] == 1 && b.metrics()["quorvane_directory_up"] == 1;
    }, 4));
    ASSERT_TRUE(players.runUntil([&] { return cluster.command({"HGET", "qv:room:1:1n:kept", "players"}) == "2"; }, 3));
    std::string log = readFile(a.process.log);
    auto lost = linesWith(log, "lost (");
    ASSERT_EQ(lost.size(), 1u) << log;
    EXPECT_NE(lost[0].find(f.reply), std::string::npos) << lost[0];
    auto back = linesWith(log, "reachable again");
    ASSERT_EQ(back.size(), 1u) << log;
    EXPECT_NE(back[0].find("failed attempts"), std::string::npos) << back[0];
    // No other warning of the directory in between.
    int warnings = 0;
    for (const std::string& line : linesWith(log.substr(log.find(lost[0])), "warning"))
      warnings += line.find("directory") != std::string::npos;
    EXPECT_EQ(warnings, 1) << log;
  }
}

// Renewals of every room wait while Redis is slow; a newer one replaces
// them instead of piling up behind it once a second.
TEST_F(ClusterTest, RenewalsWaitingForASlowRedisDoNotPileUp) {
  Cluster cluster("slow");
  cluster.startRedis();
  RedisDirectoryOptions o;
  o.redisPort = cluster.redisPort;
  o.nodeAddress = "127.0.0.1:1";
  o.timeoutSeconds = 5;  // slow, not gone
  RedisDirectory directory(o);
  ASSERT_TRUE(Cluster::waitFor([&] { return directory.reachable(); }, 3));
  ASSERT_EQ(cluster.command({"CONFIG", "RESETSTAT"}), "OK");
  ASSERT_EQ(cluster.command({"CLIENT", "PAUSE", "1500"}), "OK");
  for (int second = 0; second < 30; ++second) {
    directory.publish({{"1:1n:room", "1", second % 2 + 1, 2, true, true, 1}}, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(Cluster::waitFor([&] { return cluster.command({"HGET", "qv:room:1:1n:room", "players"}) == "2"; }, 3));
  std::string stats = cluster.command({"INFO", "commandstats"});
  auto line = linesWith(stats, "cmdstat_set:");
  ASSERT_EQ(line.size(), 1u) << stats;
  int calls = std::stoi(line[0].substr(line[0].find("calls=") + 6));
  EXPECT_LE(calls, 3) << "full renewals written: " << calls;
  EXPECT_TRUE(directory.reachable());
}

TEST_F(ClusterTest, RandomJoinersAcrossNodesFillEachSeatOnce) {
  Cluster cluster("random");
  cluster.startRedis();
  std::vector<Node*> nodes;
  for (int i = 0; i < 3; ++i) nodes.push_back(&cluster.startNode());
  Players players;
  constexpr int kRooms = 9, kJoiners = 24;
  std::vector<Player*> hosts, joiners;
  for (int i = 0; i < kRooms; ++i) hosts.push_back(&players.add(nodes[i % 3]->address()));
  ASSERT_TRUE(players.runUntil([&] {
    return std::all_of(hosts.begin(), hosts.end(), [](Player* p) { return (*p)->isConnected(); });
  }));
  for (Player* h : hosts) (*h)->createRoom({"", 2, true, true, {}});
  ASSERT_TRUE(players.runUntil([&] {
    return std::all_of(hosts.begin(), hosts.end(), [](Player* p) { return (*p)->inRoom(); });
  }));
  players.runFor(1.2);  // every room published (at once, and again each second)
  for (int i = 0; i < kJoiners; ++i) joiners.push_back(&players.add(nodes[(i + 1) % 3]->address()));
  ASSERT_TRUE(players.runUntil([&] {
    return std::all_of(joiners.begin(), joiners.end(), [](Player* p) { return (*p)->isConnected(); });
  }));
  // All at once; each retries after a refusal, as the game does.
  for (Player* j : joiners) (*j)->joinRandomRoom();
  auto seated = [&] { return std::count_if(joiners.begin(), joiners.end(), [](Player* p) { return (*p)->inRoom(); }); };
  std::map<Player*, size_t> retried;
  players.runUntil([&] {
    for (Player* j : joiners) {
      size_t failures = size_t(j->count<event::RoomFailed>());
      if (!(*j)->inRoom() && failures > retried[j] && (*j)->isConnected()) {
        retried[j] = failures;
        (*j)->joinRandomRoom();
      }
    }
    return seated() == kRooms;
  }, 8);
  players.runFor(0.5);  // anything late would show now
  EXPECT_EQ(seated(), kRooms);
  std::map<std::string, int> perRoom;
  for (Player* j : joiners)
    if ((*j)->inRoom()) ++perRoom[(*j)->room()->name];
  for (Player* h : hosts) {
    EXPECT_EQ((*h)->room()->playerCount(), 2) << (*h)->room()->name;
    EXPECT_EQ(h->count<event::PlayerEntered>(), 1) << "a seat given twice in " << (*h)->room()->name;
    EXPECT_EQ(perRoom[(*h)->room()->name], 1) << (*h)->room()->name;
  }
  for (Player* j : joiners) {
    if (!(*j)->inRoom()) {
      EXPECT_TRUE(j->last<event::RoomFailed>()) << "a joiner neither seated nor refused";
    }
  }
  int rooms = 0;
  for (Node* n : nodes) rooms += int(n->metrics()["quorvane_rooms"]);
  EXPECT_EQ(rooms, kRooms);
}

TEST_F(ClusterTest, ANodeThatDiesLeavesTheDirectoryAndTheOthersPlayOn) {
  Cluster cluster("death", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  Players players;
  Player& hostA = hostRoom(players, a, "on-a");
  Player& hostB = hostRoom(players, a, "on-b");  // placed on b
  Player& guestA = joinRoom(players, b, "on-a");
  Player& guestB = joinRoom(players, b, "on-b");
  for (Player* p : {&hostA, &hostB, &guestA, &guestB}) ASSERT_TRUE((*p)->inRoom());
  ASSERT_EQ(b.metrics()["quorvane_rooms"], 1);

  b.process.stop(SIGKILL);
  auto died = Clock::now();
  // The room on a plays on.
  hostA->sendRemoteCall(1001, "RpcStillHere", {}, Delivery::Others);
  ASSERT_TRUE(players.runUntil([&] { return guestA.count<event::RemoteCall>() == 1; }));
  // Stepping the players meanwhile: 5 s of silence in a room is a lost connection.
  ASSERT_TRUE(players.runUntil([&] {
    return !cluster.registered(b) && cluster.command({"EXISTS", "qv:room:1:1n:on-b"}) == "0";
  }, 10));
  double seconds = std::chrono::duration<double>(Clock::now() - died).count();
  EXPECT_LT(seconds, 10);
  std::printf("the directory forgot the dead node after %.1f s\n", seconds);
  // Its players lose their connection: a lost one tries for its seat as long
  // as the service said it keeps seats, as it cannot tell a dead node from a
  // network gone for a while.
  ASSERT_TRUE(players.runUntil([&] { return hostB->isRejoining() && guestB->isRejoining(); }, 6));
  ASSERT_TRUE(players.runUntil([&] { return hostB.count<event::Disconnected>() == 1 && guestB.count<event::Disconnected>() == 1; },
                               ServiceSettings{}.rejoinSeconds + 6));
  // New rooms go to the node that is left.
  Player& late = hostRoom(players, a, "after");
  EXPECT_TRUE(late->inRoom());
  EXPECT_EQ(a.metrics()["quorvane_rooms"], 2);
}

TEST_F(ClusterTest, WithoutRedisANodeKeepsItsRoomsAndRegistersThemAgainWhenItIsBack) {
  Cluster cluster("outage", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  Players players;
  Player& host = hostRoom(players, a, "kept");
  Player& guest = joinRoom(players, a, "kept");
  ASSERT_TRUE(host->inRoom() && guest->inRoom());

  cluster.redis.stop();
  ASSERT_TRUE(Cluster::waitFor([&] { return a.metrics()["quorvane_directory_up"] == 0; }, 5));
  // The room plays on; work across nodes is refused with a clear reason.
  host->sendRemoteCall(1001, "RpcStillHere", {}, Delivery::Others);
  ASSERT_TRUE(players.runUntil([&] { return guest.count<event::RemoteCall>() == 1; }));
  Player& refused = hostRoom(players, b, "elsewhere");
  ASSERT_FALSE(refused->inRoom());
  ASSERT_TRUE(refused.last<event::RoomFailed>());
  EXPECT_EQ(refused.last<event::RoomFailed>()->code, ErrorCode::DirectoryUnavailable);
  EXPECT_TRUE(refused->isConnected());
  EXPECT_NE(readFile(a.process.log).find("room directory at 127.0.0.1:" + std::to_string(cluster.redisPort) + " lost"),
            std::string::npos);

  // Back, empty: the nodes register again and their rooms with them.
  guest->leaveRoom();
  ASSERT_TRUE(players.runUntil([&] { return host->room()->playerCount() == 1; }));
  cluster.startRedis();
  ASSERT_TRUE(Cluster::waitFor([&] { return cluster.registered(a) && cluster.registered(b); }, 5));
  ASSERT_TRUE(Cluster::waitFor([&] { return cluster.command({"EXISTS", "qv:room:1:1n:kept"}) == "1"; }, 3));
  Player& late = joinRoom(players, b, "kept");
  EXPECT_TRUE(late->inRoom()) << (late.last<event::RoomFailed>() ? late.last<event::RoomFailed>()->message : "");
  EXPECT_NE(readFile(a.process.log).find("room directory reachable again"), std::string::npos);
}

}  // namespace
}  // namespace qv::net::testing
