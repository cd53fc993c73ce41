// Whole matches across nodes between the programs as a person runs them: each
// player a headless client with an AI player, host and guest connected to
// different nodes. One match by key, one by random matchmaking, at once; both
// end normally on both clients, and each guest logged its move.
#include "tests/cluster/cluster.h"

namespace qv::net::testing {
namespace {

TEST(ClusterMatches, HostAndGuestOnDifferentNodesPlayToTheEnd) {
  if (!fs::exists(kRedisServer)) GTEST_SKIP() << kRedisServer << " is not installed (scripts/deps installs it)";
  Cluster cluster("matches");
  cluster.startRedis();
  Node& a = cluster.startNode();
  Node& b = cluster.startNode();
  // Short rules: the traitor uploads, the security inspects, for 25 s at most.
  fs::path rules = cluster.folder() / "rules.json";
  std::ofstream(rules) << R"({"timeLimit": 25, "uploadGoal": 400, "carryLimit": 200})";

  struct Client {
    std::string name;
    std::vector<std::string> args;
    bool moves;  // sent to the other node on the way into its room
    pid_t pid = 0;
    fs::path log;
  };
  auto client = [&](const std::string& name, const Node& node, std::vector<std::string> side, bool moves) {
    std::vector<std::string> args = {QV_QUORVANE_BINARY, "--headless", "--server", node.address(), "--data-dir",
                                     (cluster.folder() / name).string(), "--seconds", "100"};
    args.insert(args.end(), side.begin(), side.end());
    return Client{name, args, moves};
  };
  // The keyed room stays on a (both nodes empty), so its guest from b moves;
  // the public room then goes to b, and its host from a and guest from a move.
  std::vector<Client> clients;
  clients.push_back(client("keyed-host", a, {"--host", "crossnode", "--autopilot", "upload", "--rules", rules.string()}, false));
  for (auto& c : clients) c.log = cluster.folder() / (c.name + ".log"), c.pid = spawn(c.args, c.log);
  ASSERT_TRUE(Cluster::waitFor([&] { return a.metrics()["quorvane_rooms"] == 1; }, 20)) << readFile(clients[0].log);
  std::vector<Client> later;
  later.push_back(client("keyed-guest", b, {"--join", "crossnode", "--autopilot", "inspect"}, true));
  later.push_back(client("random-host", a, {"--host", "--autopilot", "upload", "--rules", rules.string()}, true));
  for (auto& c : later) c.log = cluster.folder() / (c.name + ".log"), c.pid = spawn(c.args, c.log);
  ASSERT_TRUE(Cluster::waitFor([&] { return b.metrics()["quorvane_rooms"] == 1; }, 20)) << readFile(later[1].log);
  Client randomGuest = client("random-guest", a, {"--join", "--autopilot", "inspect"}, true);
  randomGuest.log = cluster.folder() / "random-guest.log";
  randomGuest.pid = spawn(randomGuest.args, randomGuest.log);
  later.push_back(randomGuest);
  clients.insert(clients.end(), later.begin(), later.end());

  auto deadline = Clock::now() + std::chrono::seconds(110);
  for (auto& c : clients) {
    int code = waitUntil(c.pid, deadline);
    std::string log = readFile(c.log);
    bool ended = code == 0 && log.find("Result: ") != std::string::npos &&
                 log.find("The match ended without its replay") == std::string::npos;
    EXPECT_TRUE(ended) << c.name << " exited " << code << "\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_EQ(log.find("moving to node") != std::string::npos, c.moves) << c.name;
  }
  auto figures = a.metrics();
  EXPECT_GT(figures["quorvane_messages_relayed_total{kind=\"remote_call\"}"], 0);
  EXPECT_GT(b.metrics()["quorvane_messages_relayed_total{kind=\"state\"}"], 0);
}

}  // namespace
}  // namespace qv::net::testing
