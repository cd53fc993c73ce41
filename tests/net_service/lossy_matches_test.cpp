// Whole matches between real processes over a bad link: the server program,
// and for each match a hosting and a joining headless client played by AI
// players, each client behind a forwarder of this test that loses and delays
// datagrams both ways. Every match ends normally on both clients: a result
// shown, then the replay, and no connection given up on the way.
// QV_LOSSY_MATCHES=N plays N matches per link instead of 3 (20 for the long run).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/net/transport/enet_transport.h"
#include "tests/net_service/lossy_path.h"

namespace qv::net::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& args, const fs::path& logPath) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  dup2(fd, 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// The exit code, or -1 when it had to be killed after the deadline.
int waitUntil(pid_t pid, Clock::time_point deadline) {
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint16_t freePort() {
  EnetOptions probe;
  probe.bindAddress = "127.0.0.1";
  return EnetTransport::create(probe)->port();
}

struct Link {
  const char* name;
  LinkShape shape;
};

TEST(LossyLinks, MatchesBetweenProcessesEndNormallyOnBothClients) {
  const Link links[] = {
      {"10 % lost, 50-80 ms each way", {0.10, 0.05, 0.08}},
      {"20 % lost, 130-150 ms each way", {0.20, 0.13, 0.15}},
  };
  int perLink = std::getenv("QV_LOSSY_MATCHES") ? std::atoi(std::getenv("QV_LOSSY_MATCHES")) : 3;
  fs::path folder = fs::temp_directory_path() / ("qv-lossy-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // Short rules: the traitor uploads, the security inspects, for 25 s at most.
  std::ofstream(folder / "rules.json") << R"({"timeLimit": 25, "uploadGoal": 400, "carryLimit": 200})";

  uint16_t port = freePort();
  pid_t server = spawn({QV_SERVER_BINARY, "--port", std::to_string(port), "--bind", "127.0.0.1", "--io-threads", "2"},
                       folder / "server.log");

  struct Client {
    std::unique_ptr<LossyPath> path;
    pid_t pid = 0;
    fs::path log;
    std::string link;
    std::vector<std::string> args;
  };
  std::vector<Client> clients;
  uint32_t seed = 1;
  for (const Link& link : links) {
    for (int m = 0; m < perLink; ++m) {
      std::string key = "lossy" + std::to_string(clients.size());
      for (bool host : {true, false}) {
        Client c;
        c.path = std::make_unique<LossyPath>(port, link.shape, seed++);
        c.log = folder / (key + (host ? "-host.log" : "-join.log"));
        c.link = link.name;
        std::vector<std::string> args = {QV_QUORVANE_BINARY, "--headless", host ? "--host" : "--join", key,
                                         "--autopilot", host ? "upload" : "inspect", "--server",
                                         "127.0.0.1:" + std::to_string(c.path->port()), "--data-dir",
                                         (folder / (key + (host ? "-host" : "-join"))).string(), "--seconds", "120"};
        if (host) args.insert(args.end(), {"--rules", (folder / "rules.json").string()});
        clients.push_back(std::move(c));
        clients.back().args = args;
      }
    }
  }
  std::atomic<bool> stop{false};
  std::thread forwarders([&] {
    while (!stop) {
      for (auto& c : clients) c.path->pump();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  for (auto& c : clients) c.pid = spawn(c.args, c.log);

  auto deadline = Clock::now() + std::chrono::seconds(150);
  std::map<std::string, int> normal, played;
  for (auto& c : clients) {
    int code = waitUntil(c.pid, deadline);
    std::string log = readFile(c.log);
    bool ended = code == 0 && log.find("Result: ") != std::string::npos &&
                 log.find("The match ended without its replay") == std::string::npos;
    ++played[c.link];
    normal[c.link] += ended;
    EXPECT_TRUE(ended) << c.link << ": " << c.log << " exited " << code << "\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  }
  stop = true;
  forwarders.join();
  kill(server, SIGTERM);
  waitUntil(server, Clock::now() + std::chrono::seconds(5));
  uint64_t lost = 0, forwarded = 0;
  for (auto& c : clients) lost += c.path->lost(), forwarded += c.path->forwarded();
  for (const Link& link : links)
    std::printf("%s: %d of %d clients ended their match normally\n", link.name, normal[link.name], played[link.name]);
  std::printf("forwarders: %llu datagrams passed, %llu lost\n", (unsigned long long)forwarded, (unsigned long long)lost);
  if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
}  // namespace qv::net::testing
