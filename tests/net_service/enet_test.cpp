// What only real sockets show: stray datagrams on the service's port, and the
// server program's start and clean stop.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {

// The parameter picks the kind of wire the rig is built on, so the same test runs once for each
// one listed below.
class EnetService : public ::testing::TestWithParam<Wire> {};

TEST_P(EnetService, StrayDatagramsOnThePortAreIgnored) {
  Rig rig(GetParam());
  std::string host;
  uint16_t port = 0;
  ASSERT_TRUE(parseHostPort(rig.address(), host, port));

  // A plain UDP socket goes round the client library, so the bytes reach the port without any
  // handshake.
  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The fixed seed gives the same datagrams in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Sizes run from 0 to 1399 bytes, so empty datagrams are among them.
    std::vector<uint8_t> datagram(random() % 1400);
    for (auto& b : datagram) b = uint8_t(random());
    sendto(sock, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Lets the rig work between bursts. Datagrams that overflow a socket's receive buffer are
    // dropped by the system and would test nothing.
    if (i % 100 == 0) rig.step();
  }
  close(sock);
  rig.settle();
  EXPECT_EQ(rig.service->connectionCount(), 0u);

  Peer& hostPeer = rig.host({"after", 2, false, true, {}});
  EXPECT_TRUE(hostPeer->inRoom()) << "the service carries on";
}

INSTANTIATE_TEST_SUITE_P(Loopback, EnetService, ::testing::Values(Wire::Enet, Wire::EnetShards),
                         [](const auto& info) { return wireName(info.param); });

// Returns an empty string if the file cannot be opened, which then fails the search for the log
// lines.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A native player over ENet and a browser's over WebSocket meet in one room.
TEST(ServerProgram, ServesRoomsOverBothTransportsAndStopsCleanlyOnSigterm) {
  uint16_t port, wsPort;
  {
    EnetOptions probe;
    probe.bindAddress = "127.0.0.1";
    auto t = EnetTransport::create(probe);
    ASSERT_NE(t, nullptr);
    port = t->port();
    WebSocketOptions wsProbe;
    wsProbe.bindAddress = "127.0.0.1";
    auto w = WebSocketTransport::create(wsProbe);
    ASSERT_NE(w, nullptr);
    wsPort = w->port();
  }
  auto logPath = std::filesystem::temp_directory_path() / ("qv-server-" + std::to_string(getpid()) + ".log");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    std::string portText = std::to_string(port), wsPortText = std::to_string(wsPort);
    execl(QV_SERVER_BINARY, QV_SERVER_BINARY, "--port", portText.c_str(), "--ws-port", wsPortText.c_str(), "--bind",
          "127.0.0.1", "--max-clients", "8", "--log-level", "info", static_cast<char*>(nullptr));
    _exit(127);
  }

  ClientSettings settings;
  settings.connectTimeoutSeconds = 1;
  auto client = NetClient::overEnet(settings);
  auto browser = NetClient::overWebSocket(settings);
  std::vector<ClientEvent> events, browserEvents;
  auto clock = std::chrono::steady_clock::now();
  auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count(); };
  auto pumpUntil = [&](const std::function<bool()>& done, double seconds) {
    double until = now() + seconds;
    while (!done() && now() < until) {
      auto e = client->poll(now());
      events.insert(events.end(), e.begin(), e.end());
      e = browser->poll(now());
      browserEvents.insert(browserEvents.end(), e.begin(), e.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  // The program may take a moment to bind; retry like the game does.
  bool connected = false;
  for (int attempt = 0; attempt < 10 && !connected; ++attempt) {
    client->connect("127.0.0.1:" + std::to_string(port), "1");
    connected = pumpUntil([&] { return client->isConnected() || client->status() == NetClient::Status::Disconnected; }, 2) &&
                client->isConnected();
  }
  ASSERT_TRUE(connected);
  client->createRoom({"abc", 2, false, true, {}});
  ASSERT_TRUE(pumpUntil([&] { return client->inRoom(); }, 3));
  browser->connect("ws://127.0.0.1:" + std::to_string(wsPort), "1");
  ASSERT_TRUE(pumpUntil([&] { return browser->isConnected(); }, 3));
  browser->joinRoom("abc");
  ASSERT_TRUE(pumpUntil([&] { return browser->inRoom() && client->room()->playerCount() == 2; }, 3));
  EXPECT_EQ(browser->myActor(), 2);

  kill(pid, SIGTERM);
  EXPECT_TRUE(pumpUntil([&] { return !client->isConnected() && !browser->isConnected(); }, 3));
  for (auto* list : {&events, &browserEvents}) {
    auto* lost = list->empty() ? nullptr : std::get_if<event::Disconnected>(&list->back());
    ASSERT_NE(lost, nullptr);
    EXPECT_FALSE(lost->timedOut) << "the service said goodbye";
  }

  int status = 0;
  for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the server did not stop";
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string log = readFile(logPath);
  std::filesystem::remove(logPath);
  for (const char* line : {"listening on 127.0.0.1", "listening for WebSocket connections on 127.0.0.1",
                           "connection 1 opened", "room \"abc\" created", "joined room \"abc\" as actor 2",
                           "service stopping", "stopped"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
}  // namespace qv::net::testing
