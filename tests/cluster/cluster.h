/*
 * Runs real server processes and drives clients against them, so a test can kill a node or Redis
 * and watch how the rest behave. Cluster owns the processes and a temporary folder for their logs.
 * Redis has to answer before startNode is called, because that waits until the node reports its
 * directory up and its key is in Redis. Players holds the clients, whose events are gathered only
 * in step, so a test waits for them with runUntil or runFor.
 */
#pragma once
// A cluster on loopback for tests: a redis-server of its own on a free port,
// quorvane-server nodes that share it as their room directory, and clients of
// the service stepped on this thread with the real clock.
#include <gtest/gtest.h>

#include <hiredis/hiredis.h>
#include <httplib.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "engine/net/client/net_client.h"
#include "tests/net_service/metrics_text.h"
#include "tests/net_service/rig.h"
#include "tests/net_service/processes.h"

namespace qv::net::testing {

inline constexpr const char* kRedisServer = "/usr/bin/redis-server";

// A pid of 0 means not running. The holder owns the process, as the destructor kills it.
struct Process {
  pid_t pid = 0;
  fs::path log;
  void stop(int signal = SIGTERM) {
    // kill with pid 0 would signal the test's own process group, so a process never started or
    // already stopped has to leave here.
    if (pid == 0) return;
    kill(pid, signal);
    waitUntil(pid, Clock::now() + std::chrono::seconds(5));
    pid = 0;
  }
  ~Process() { stop(SIGKILL); }
};

struct Node {
  Process process;
  uint16_t port = 0, metricsPort = 0;
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
  // An unreachable node gives an empty map, and indexing that yields 0. A wait for
  // quorvane_directory_up == 1 then just goes on, but a check for 0 also passes when the node is
  // dead.
  std::map<std::string, double> metrics() const {
    httplib::Client http("127.0.0.1", metricsPort);
    http.set_connection_timeout(1, 0);
    auto r = http.Get("/metrics");
    return r && r->status == 200 ? parseMetrics(r->body) : std::map<std::string, double>{};
  }
};

class Cluster {
 public:
  explicit Cluster(const std::string& name) : folder_(fs::temp_directory_path() / ("qv-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    redisPort = freeTcpPort();
  }
  // With its redis-server and `count` nodes started, each with `extra`.
  Cluster(const std::string& name, int count, const std::vector<std::string>& extra = {}) : Cluster(name) {
    startRedis();
    for (int i = 0; i < count; ++i) startNode(extra);
  }
  Node& node(size_t i) { return *nodes.at(i); }
  ~Cluster() {
    // The processes go before the folder that holds their logs, and after a failure the folder
    // stays for reading.
    nodes.clear();
    redis.stop();
    if (!::testing::Test::HasFailure()) fs::remove_all(folder_);
  }
  const fs::path& folder() const { return folder_; }

  // Also restarts a stopped Redis on the same port, where running nodes look for it. Stop the old
  // one first, because its pid is overwritten.
  void startRedis() {
    redis.log = folder_ / "redis.log";
    redis.pid = spawn({kRedisServer, "--port", std::to_string(redisPort), "--bind", "127.0.0.1", "--save", "",
                       "--appendonly", "no", "--protected-mode", "no"},
                      redis.log);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      if (auto reply = command({"PING"}); reply == "PONG") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "redis-server did not start: " << readFile(redis.log);
  }

  // A command's answer as text (a string, a status, a number), "" when none.
  std::string command(const std::vector<std::string>& args) {
    // Each call opens its own connection and allows 0.3 s to connect. An error reply also comes
    // back as an empty string, so callers cannot tell it from no answer.
    timeval timeout{0, 300000};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", redisPort, timeout);
    std::string out;
    if (c && !c->err) {
      std::vector<const char*> argv;
      std::vector<size_t> lengths;
      for (const auto& a : args) argv.push_back(a.data()), lengths.push_back(a.size());
      auto* r = static_cast<redisReply*>(redisCommandArgv(c, int(args.size()), argv.data(), lengths.data()));
      if (r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)) out.assign(r->str, r->len);
      if (r && r->type == REDIS_REPLY_INTEGER) out = std::to_string(r->integer);
      if (r) freeReplyObject(r);
    }
    if (c) redisFree(c);
    return out;
  }

  Node& startNode(std::vector<std::string> extra = {}) {
    auto node = std::make_unique<Node>();
    node->port = freePort();
    node->metricsPort = freeTcpPort();
    node->process.log = folder_ / ("node-" + std::to_string(nodes.size()) + ".log");
    std::vector<std::string> args = {QV_SERVER_BINARY, "--port", std::to_string(node->port), "--bind", "127.0.0.1",
                                     "--io-threads", "1", "--directory", "redis://127.0.0.1:" + std::to_string(redisPort),
                                     "--node-address", node->address(), "--metrics-port", std::to_string(node->metricsPort),
                                     // Every player of a test comes from loopback.
                                     "--rooms-per-minute", "6000", "--joins-per-minute", "6000",
                                     "--random-joins-per-minute", "60000"};
    // extra replaces a default of the same option, or adds one.
    for (size_t i = 0; i < extra.size(); ++i) {
      auto same = std::find(args.begin(), args.end(), extra[i]);
      // With --joins-per-minute 6, the default 6000 is overwritten in place and i skips the value;
      // --seat-token-seconds 0.5 matches nothing, so both words are appended. The check for
      // leading dashes keeps a value such as 1 from being taken for an option.
      if (same != args.end() && i + 1 < extra.size() && extra[i].rfind("--", 0) == 0) *(same + 1) = extra[++i];
      else args.push_back(extra[i]);
    }
    node->process.pid = spawn(args, node->process.log);
    // The node lives behind a unique_ptr, so this reference stays valid while the vector grows.
    Node& n = *node;
    nodes.push_back(std::move(node));
    EXPECT_TRUE(waitFor([&] { return n.metrics()["quorvane_directory_up"] == 1 && registered(n); }, 5))
        << readFile(n.process.log);
    return n;
  }
  bool registered(const Node& n) { return command({"EXISTS", "qv:node:" + n.address()}) == "1"; }

  // Sleeps between checks without stepping any Players; use Players::runUntil when clients must be
  // kept going meanwhile.
  static bool waitFor(const std::function<bool()>& done, double seconds) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  Process redis;
  uint16_t redisPort = 0;
  std::vector<std::unique_ptr<Node>> nodes;

 private:
  fs::path folder_;
};

// Tests that need a redis-server: skipped, saying why, where there is none.
class WithRedis : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kRedisServer)) GTEST_SKIP() << kRedisServer << " is not installed (scripts/deps installs it)";
  }
};

// Clients of the service, stepped in turn on this thread.
using Player = Peer;

class Players {
 public:
  Player& add(const std::string& address, const std::string& fromHost = "") {
    ClientSettings s;
    s.fromHost = fromHost;
    s.timeoutSeconds = 3;
    players.push_back(Player{NetClient::overEnet(s, &log), {}});
    players.back()->connect(address, "1");
    return players.back();
  }
  // All clients get the same time, counted from start_. Events are appended and not cleared here,
  // so counts over them reach back to the client's start.
  void step() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    double now = std::chrono::duration<double>(Clock::now() - start_).count();
    for (Player& p : players) {
      auto events = p->poll(now);
      p.events.insert(p.events.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    }
  }
  bool runUntil(const std::function<bool()>& done, double seconds = 5) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      step();
    }
    return true;
  }
  void runFor(double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) step();
  }
  // Declared before players so that it is destroyed after the clients that point to it.
  Log log{"clients", "", false};
  // A deque, since add hands out references and push_back leaves them valid.
  std::deque<Player> players;

 private:
  Clock::time_point start_ = Clock::now();
};

}  // namespace qv::net::testing
