// The cluster across hosts of its own: Redis, two nodes and two client hosts
// in network namespaces on one bridge, one client host 40 ms away each way
// through a wire filter. Players move between nodes to the nodes' own
// addresses, never loopback, and play whole matches with headless AI players.
// Needs root (namespaces, bridges, taps); skipped with a word why otherwise.
#include "tests/cluster/cluster.h"

#include <regex>

namespace qv::net::testing {
namespace {

constexpr const char* kIp = "/usr/sbin/ip";
constexpr const char* kVdeSwitch = "/usr/bin/vde_switch";
constexpr const char* kWireFilter = "/usr/bin/wirefilter";
constexpr int kDelayMs = 40;
constexpr uint16_t kNodePort = 7000, kRedisPort = 6379;

// Where a run keeps its logs, by the test's process id.
fs::path folderOf(const std::string& pid) { return fs::temp_directory_path() / ("qv-netns-" + pid); }

// Output of a command run through the shell, with its exit code.
struct Ran {
  int code = -1;
  std::string out;
};
Ran run(const std::string& command) {
  Ran r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Namespaces of this run ("qvnet<pid>-<host>"), taken down with everything in
// them however the test ends; those of an earlier run that was killed too.
class Network {
 public:
  struct Host {
    std::string name, ns, ip, mac;
    bool delayed = false;
  };

  explicit Network(fs::path folder) : folder_(std::move(folder)), prefix_("qvnet" + std::to_string(getpid()) + "-") {
    std::regex ours("^qvnet([0-9]+)-\\S+");
    std::istringstream list(run(std::string(kIp) + " netns list").out);
    for (std::string line; std::getline(list, line);) {
      std::smatch m;
      if (std::regex_search(line, m, ours) && !fs::exists("/proc/" + m[1].str())) {
        takeDown(m[0].str());
        fs::remove_all(folderOf(m[1].str()));
      }
    }
  }
  ~Network() {
    for (pid_t pid : spawned_)
      if (waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);  // not reaped yet
    for (auto it = namespaces_.rbegin(); it != namespaces_.rend(); ++it) takeDown(*it);
  }

  // Empty when made; else what went wrong.
  std::string make(const std::vector<std::pair<std::string, bool>>& hosts) {
    bridge_ = prefix_ + "bridge";
    if (std::string e = addNamespace(bridge_); !e.empty()) return e;
    if (std::string e = sh("link add br0 type bridge", "link set br0 up"); !e.empty()) return e;
    for (const auto& [name, delayed] : hosts) {
      size_t i = hosts_.size() + 2;
      char mac[18];
      std::snprintf(mac, sizeof mac, "02:00:0a:4d:00:%02zx", i);
      Host h{name, prefix_ + name, "10.77.0." + std::to_string(i), mac, delayed};
      if (std::string e = addNamespace(h.ns); !e.empty()) return e;
      std::string veth = "v-" + name;
      if (std::string e = sh("link add " + veth + " type veth peer name eth0 netns " + h.ns, "link set " + veth + " up");
          !e.empty())
        return e;
      if (std::string e = in(h.ns, "link set eth0 address " + h.mac, "addr add " + h.ip + "/24 dev eth0",
                             "link set eth0 up");
          !e.empty())
        return e;
      if (std::string e = delayed ? delay(h, veth) : sh("link set " + veth + " master br0"); !e.empty()) return e;
      hosts_.push_back(h);
    }
    // Static neighbours: no ARP to be lost or late behind the filter.
    for (const Host& h : hosts_)
      for (const Host& other : hosts_)
        if (&h != &other)
          if (std::string e = in(h.ns, "neigh replace " + other.ip + " lladdr " + other.mac + " dev eth0 nud permanent");
              !e.empty())
            return e;
    return {};
  }

  const Host& host(const std::string& name) const {
    return *std::find_if(hosts_.begin(), hosts_.end(), [&](const Host& h) { return h.name == name; });
  }
  pid_t spawnOn(const std::string& hostName, std::vector<std::string> args, const fs::path& log) {
    args.insert(args.begin(), {kIp, "netns", "exec", host(hostName).ns});
    pid_t pid = spawn(args, log);
    spawned_.push_back(pid);
    return pid;
  }
  Ran runOn(const std::string& hostName, const std::string& command) {
    return run(std::string(kIp) + " netns exec " + host(hostName).ns + " " + command);
  }
  // The mean round trip in ms from one host to another, -1 when unknown.
  double roundTrip(const std::string& from, const std::string& to) {
    Ran r = runOn(from, "ping -c 10 -i 0.2 -q " + host(to).ip);
    std::smatch m;
    std::regex rtt("= [0-9.]+/([0-9.]+)/");
    return std::regex_search(r.out, m, rtt) ? std::stod(m[1].str()) : -1;
  }

 private:
  std::string addNamespace(const std::string& ns) {
    Ran r = run(std::string(kIp) + " netns add " + ns);
    if (r.code != 0) return "ip netns add " + ns + ": " + r.out;
    namespaces_.push_back(ns);
    return in(ns, "link set lo up");
  }
  template <class... Commands>
  std::string in(const std::string& ns, const Commands&... commands) {
    for (const std::string& c : {std::string(commands)...}) {
      Ran r = run(std::string(kIp) + " -n " + ns + " " + c);
      if (r.code != 0) return "ip -n " + ns + " " + c + ": " + r.out;
    }
    return {};
  }
  template <class... Commands>
  std::string sh(const Commands&... commands) {
    return in(bridge_, commands...);
  }
  // The host's link goes through a hub and a wire filter that holds every
  // frame kDelayMs, both ways: veth - bridge - tap A = hub = filter = tap B - br0.
  std::string delay(const Host& h, const std::string& veth) {
    std::string local = "d-" + h.name, a = "ta-" + h.name, b = "tb-" + h.name;
    if (std::string e = sh("link add " + local + " type bridge", "link set " + local + " up", "link set " + veth +
                           " master " + local, "tuntap add " + a + " mode tap", "tuntap add " + b + " mode tap",
                           "link set " + a + " master " + local, "link set " + b + " master br0", "link set " + a + " up",
                           "link set " + b + " up");
        !e.empty())
      return e;
    fs::path socket = folder_ / ("hub-" + h.name);
    std::string exec = std::string(kIp) + " netns exec " + bridge_ + " ";
    Ran hub = run(exec + kVdeSwitch + " --daemon --hub --tap " + a + " --sock " + socket.string() + " </dev/null >" +
                  (folder_ / ("hub-" + h.name + ".log")).string() + " 2>&1");
    if (hub.code != 0) return "vde_switch: " + hub.out;
    Ran filter = run(exec + "setsid -f sh -c 'sleep infinity | " + kWireFilter + " -v " + socket.string() + ":tap://" +
                     b + " -d " + std::to_string(kDelayMs) + "' </dev/null >" +
                     (folder_ / ("filter-" + h.name + ".log")).string() + " 2>&1");
    if (filter.code != 0) return "wirefilter: " + filter.out;
    return {};
  }
  void takeDown(const std::string& ns) {
    // Only what runs in this run's own namespaces: the hub, the filter, strays.
    std::istringstream pids(run(std::string(kIp) + " netns pids " + ns).out);
    for (pid_t pid; pids >> pid;) kill(pid, SIGKILL);
    run(std::string(kIp) + " netns del " + ns);
  }

  fs::path folder_;
  std::string prefix_, bridge_;
  std::vector<std::string> namespaces_;
  std::vector<Host> hosts_;
  std::vector<pid_t> spawned_;
};

TEST(ClusterAcrossHosts, PlayersMoveBetweenNodesOverTheNetworkAndPlayToTheEnd) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  for (const char* tool : {kIp, kVdeSwitch, kWireFilter, kRedisServer, "/usr/bin/ping", "/usr/bin/redis-cli"})
    if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
  auto started = Clock::now();
  fs::path folder = folderOf(std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  Network net(folder);
  if (Ran probe = run(std::string(kIp) + " netns add qvnet" + std::to_string(getpid()) + "-probe"); probe.code != 0)
    GTEST_SKIP() << "cannot make network namespaces here: " << probe.out;
  run(std::string(kIp) + " netns del qvnet" + std::to_string(getpid()) + "-probe");
  std::string problem = net.make({{"redis", false}, {"node1", false}, {"node2", false}, {"near", false}, {"far", true}});
  ASSERT_EQ(problem, "");
  const std::string redisIp = net.host("redis").ip;
  auto node = [&](const std::string& name) { return net.host(name).ip + ":" + std::to_string(kNodePort); };
  auto redis = [&](const std::string& args) {
    std::string out = net.runOn("redis", "/usr/bin/redis-cli -h " + redisIp + " " + args).out;
    while (!out.empty() && std::isspace(uint8_t(out.back()))) out.pop_back();
    return out;
  };

  double nearTrip = net.roundTrip("near", "node1"), farTrip = net.roundTrip("far", "node1");
  ASSERT_GT(farTrip, 0) << "no round trip from the far host";

  net.spawnOn("redis", {kRedisServer, "--port", std::to_string(kRedisPort), "--bind", redisIp, "--save", "",
                        "--appendonly", "no", "--protected-mode", "no"},
              folder / "redis.log");
  ASSERT_TRUE(Cluster::waitFor([&] { return redis("PING") == "PONG"; }, 10)) << readFile(folder / "redis.log");
  for (const std::string name : {"node1", "node2"}) {
    net.spawnOn(name, {QV_SERVER_BINARY, "--port", std::to_string(kNodePort), "--bind", net.host(name).ip,
                       "--io-threads", "1", "--directory", "redis://" + redisIp + ":" + std::to_string(kRedisPort),
                       "--node-address", node(name)},
                folder / (name + ".log"));
    ASSERT_TRUE(Cluster::waitFor([&] { return redis("EXISTS qv:node:" + node(name)) == "1"; }, 10))
        << readFile(folder / (name + ".log"));
  }

  // The keyed match: host near on node1, guest far on node2, moved to node1.
  // The public one then goes to node2: its host far and guest near move there.
  fs::path rules = folder / "rules.json";
  std::ofstream(rules) << R"({"timeLimit": 25, "uploadGoal": 400, "carryLimit": 200})";
  struct Client {
    std::string name, host, server;
    std::vector<std::string> side;
    std::string movesTo;  // the node it is sent to on the way into its room, "" if none
    pid_t pid = 0;
  };
  std::vector<Client> clients = {
      {"keyed-host", "near", node("node1"), {"--host", "crossnode", "--autopilot", "upload", "--rules", rules.string()}, ""},
      {"keyed-guest", "far", node("node2"), {"--join", "crossnode", "--autopilot", "inspect"}, node("node1")},
      {"random-host", "far", node("node1"), {"--host", "--autopilot", "upload", "--rules", rules.string()}, node("node2")},
      {"random-guest", "near", node("node1"), {"--join", "--autopilot", "inspect"}, node("node2")},
  };
  auto rooms = [&] {
    std::string keys = redis("--scan --pattern 'qv:room:*'");
    return keys.empty() ? 0L : std::count(keys.begin(), keys.end(), '\n') + 1;
  };
  auto start = [&](Client& c) {
    std::vector<std::string> args = {QV_QUORVANE_BINARY, "--headless", "--server", c.server, "--data-dir",
                                     (folder / c.name).string(), "--seconds", "150"};
    args.insert(args.end(), c.side.begin(), c.side.end());
    c.pid = net.spawnOn(c.host, args, folder / (c.name + ".log"));
  };
  start(clients[0]);
  ASSERT_TRUE(Cluster::waitFor([&] { return rooms() == 1; }, 30)) << readFile(folder / "keyed-host.log");
  start(clients[1]);
  start(clients[2]);
  ASSERT_TRUE(Cluster::waitFor([&] { return rooms() == 2; }, 30)) << readFile(folder / "random-host.log");
  start(clients[3]);
  // Under play, as the machine is busiest.
  std::this_thread::sleep_for(std::chrono::seconds(8));
  double farTripInPlay = net.roundTrip("far", "node2");

  auto deadline = Clock::now() + std::chrono::seconds(160);
  for (Client& c : clients) {
    int code = waitUntil(c.pid, deadline);
    std::string log = readFile(folder / (c.name + ".log"));
    bool ended = code == 0 && log.find("Result: ") != std::string::npos &&
                 log.find("The match ended without its replay") == std::string::npos;
    EXPECT_TRUE(ended) << c.name << " exited " << code << "\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    if (c.movesTo.empty()) EXPECT_EQ(log.find("moving to node"), std::string::npos) << c.name;
    else EXPECT_NE(log.find("moving to node " + c.movesTo), std::string::npos) << c.name << "\n" << log;
  }
  std::printf("round trip to node1: %.2f ms from the near host, %.2f ms from the far one (%d ms each way); "
              "%.2f ms from the far host to node2 in play; %.0f s in all\n",
              nearTrip, farTrip, kDelayMs, farTripInPlay,
              std::chrono::duration<double>(Clock::now() - started).count());
  if (!::testing::Test::HasFailure()) fs::remove_all(folder);
}

}  // namespace
}  // namespace qv::net::testing
