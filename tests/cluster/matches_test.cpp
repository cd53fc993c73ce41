// Whole matches across nodes between the programs as a person runs them: each
// player a headless client with an AI player, host and guest connected to
// different nodes.
#include "tests/cluster/cluster.h"

namespace qv::net::testing {
namespace {

// One player: the game, headless, with an AI player on one side.
struct Client {
  std::string name;
  const Node* server;
  std::vector<std::string> side;
  bool moves;  // sent to the other node on the way into its room
  pid_t pid = 0;
  fs::path log;
  void start(const fs::path& folder) {
    std::vector<std::string> args = {QV_QUORVANE_BINARY, "--headless", "--server", server->address(), "--data-dir",
                                     (folder / name).string(), "--seconds", "100"};
    args.insert(args.end(), side.begin(), side.end());
    log = folder / (name + ".log");
    pid = spawn(args, log);
  }
  std::string tail() const {
    std::string text = readFile(log);
    return text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
  }
};

// Short rules: the traitor uploads, the security inspects, for 25 s at most.
std::vector<std::string> hostSide(const Cluster& cluster, const std::string& key = "", int timeLimit = 25,
                                  bool watchable = false) {
  std::string name = "rules-" + std::to_string(timeLimit) + (watchable ? "-watchable" : "") + ".json";
  fs::path rules = cluster.folder() / name;
  std::ofstream(rules) << R"({"timeLimit": )" << timeLimit << R"(, "uploadGoal": 400, "carryLimit": 200)"
                       << (watchable ? R"(, "allowSpectators": true, "spectatorDelay": 10})" : "}");
  std::vector<std::string> side = {"--host"};
  if (!key.empty()) side.push_back(key);
  side.insert(side.end(), {"--autopilot", "upload", "--rules", rules.string()});
  return side;
}
std::vector<std::string> guestSide(const std::string& key = "") {
  std::vector<std::string> side = {"--join"};
  if (!key.empty()) side.push_back(key);
  side.insert(side.end(), {"--autopilot", "inspect"});
  return side;
}

// The result the client logged at the end of its match, "" when none.
std::string resultOf(const Client& c) {
  std::string log = readFile(c.log);
  size_t at = log.rfind("Result: ");
  return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

// Whether the client played its match to the end: a result, its replay.
bool endedNormally(Client& c, Clock::time_point deadline, int* code = nullptr) {
  int exit = waitUntil(c.pid, deadline);
  if (code) *code = exit;
  std::string log = readFile(c.log);
  return exit == 0 && log.find("Result: ") != std::string::npos &&
         log.find("The match ended without its replay") == std::string::npos;
}

// Every client ended its match normally, and those meant to move logged their move.
void expectEndedAndMovedAsPlanned(std::vector<Client>& clients) {
  auto deadline = Clock::now() + std::chrono::seconds(110);
  for (auto& c : clients) {
    int code = 0;
    EXPECT_TRUE(endedNormally(c, deadline, &code)) << c.name << " exited " << code << "\n" << c.tail();
    EXPECT_EQ(readFile(c.log).find("moving to node") != std::string::npos, c.moves) << c.name;
  }
}

using ClusterMatches = WithRedis;

// One match by key, one by random matchmaking, at once; both end normally on
// both clients, and each guest logged its move.
TEST_F(ClusterMatches, HostAndGuestOnDifferentNodesPlayToTheEnd) {
  Cluster cluster("matches", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  // The keyed room stays on a (both nodes empty), so its guest from b moves;
  // the public room then goes to b, and its host from a and guest from a move.
  std::vector<Client> clients = {{"keyed-host", &a, hostSide(cluster, "crossnode"), false},
                                 {"keyed-guest", &b, guestSide("crossnode"), true},
                                 {"random-host", &a, hostSide(cluster), true},
                                 {"random-guest", &a, guestSide(), true}};
  clients[0].start(cluster.folder());
  ASSERT_TRUE(Cluster::waitFor([&] { return a.metrics()["quorvane_rooms"] == 1; }, 20)) << clients[0].tail();
  clients[1].start(cluster.folder());
  clients[2].start(cluster.folder());
  ASSERT_TRUE(Cluster::waitFor([&] { return b.metrics()["quorvane_rooms"] == 1; }, 20)) << clients[2].tail();
  clients[3].start(cluster.folder());

  expectEndedAndMovedAsPlanned(clients);
  auto figures = a.metrics();
  EXPECT_GT(figures["quorvane_messages_relayed_total{kind=\"remote_call\"}"], 0);
  EXPECT_GT(b.metrics()["quorvane_messages_relayed_total{kind=\"state\"}"], 0);
}

// A spectator asking the node without the room is sent to the room's node,
// watches the match to its end the room's delay late, and sees its result.
TEST_F(ClusterMatches, ASpectatorOnTheOtherNodeWatchesToTheEnd) {
  Cluster cluster("watched", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  std::vector<Client> clients = {{"host", &b, hostSide(cluster, "watched", 25, true), false},
                                 {"guest", &a, guestSide("watched"), true},
                                 {"spectator", &a, {"--spectate", "watched"}, true}};
  clients[0].start(cluster.folder());
  ASSERT_TRUE(Cluster::waitFor([&] { return b.metrics()["quorvane_rooms"] == 1; }, 20)) << clients[0].tail();
  clients[1].start(cluster.folder());
  ASSERT_TRUE(Cluster::waitFor([&] { return b.metrics()["quorvane_players"] == 2; }, 20)) << clients[1].tail();
  clients[2].start(cluster.folder());

  expectEndedAndMovedAsPlanned(clients);
  EXPECT_FALSE(resultOf(clients[0]).empty());
  EXPECT_EQ(resultOf(clients[2]), resultOf(clients[0]));
  EXPECT_EQ(resultOf(clients[2]), resultOf(clients[1]));
  EXPECT_EQ(a.metrics()["quorvane_rooms"], 0) << "the spectator watched where the room is, not on a";
}

// A node killed mid-match: the match on the other node plays to its end; the
// killed node's players try for their kept seats, then are told they lost the
// connection and leave the match.
TEST_F(ClusterMatches, ANodeKilledMidMatchEndsOnlyItsOwnMatch) {
  Cluster cluster("killed", 2);
  Node &a = cluster.node(0), &b = cluster.node(1);
  std::vector<Client> lasting = {{"lasting-host", &a, hostSide(cluster, "lasting"), false},
                                 {"lasting-guest", &b, guestSide("lasting"), true}};
  // Long enough that the killed match cannot end by time while its players
  // wait for the seats that their dead node kept.
  std::vector<Client> killed = {{"killed-host", &a, hostSide(cluster, "killed", 90), true},
                                {"killed-guest", &a, guestSide("killed"), true}};
  lasting[0].start(cluster.folder());
  ASSERT_TRUE(Cluster::waitFor([&] { return a.metrics()["quorvane_rooms"] == 1; }, 20)) << lasting[0].tail();
  killed[0].start(cluster.folder());  // placed on b
  ASSERT_TRUE(Cluster::waitFor([&] { return b.metrics()["quorvane_rooms"] == 1; }, 20)) << killed[0].tail();
  lasting[1].start(cluster.folder());
  killed[1].start(cluster.folder());
  ASSERT_TRUE(Cluster::waitFor([&] {
    return a.metrics()["quorvane_players"] == 2 && b.metrics()["quorvane_players"] == 2 &&
           b.metrics()["quorvane_messages_relayed_total{kind=\"state\"}"] > 0;
  }, 30)) << killed[1].tail();
  std::this_thread::sleep_for(std::chrono::seconds(3));  // well into play
  b.process.stop(SIGKILL);

  auto deadline = Clock::now() + std::chrono::seconds(100);
  for (Client& c : killed) {
    int code = waitUntil(c.pid, deadline);
    std::string log = readFile(c.log);
    EXPECT_NE(log.find("Disconnected from the server"), std::string::npos) << c.name << "\n" << c.tail();
    EXPECT_EQ(log.find("Result: "), std::string::npos) << c.name;
    EXPECT_NE(code, 0) << c.name << ": its match did not end";
  }
  for (Client& c : lasting) {
    int code = 0;
    EXPECT_TRUE(endedNormally(c, deadline, &code)) << c.name << " exited " << code << "\n" << c.tail();
  }
  ASSERT_TRUE(Cluster::waitFor([&] { return !cluster.registered(b); }, 10));
}

}  // namespace
}  // namespace qv::net::testing
