// The WebSocket front against peers that do not play by its rules, on
// loopback: handshakes that never finish, what is not a WebSocket client,
// bad frames, a reader too slow for what it is sent, and floods. The
// scenarios that every wire plays are in scenarios.cpp.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <utility>  // before Boost 1.74, which uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "engine/net/transport/stream_frames.h"
#include "engine/net/transport/websocket/websocket_transport.h"
#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

// A TCP connection that sends what the test says, byte for byte.
class RawTcp {
 public:
  explicit RawTcp(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~RawTcp() { close(fd_); }
  bool connected() const { return connected_; }
  void send(std::string_view bytes) { [[maybe_unused]] ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // What came until the far end closed, or until milliseconds passed; closed() says which.
  std::string readUntilClosed(int milliseconds) {
    std::string got;
    char buffer[4096];
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, milliseconds) > 0) {
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(buffer, size_t(n));
    }
    return got;
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// A WebSocket client that writes any frame, blocking: the front's I/O thread
// answers it while the test's thread is here.
struct BlockingWebSocket {
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws{io};
  explicit BlockingWebSocket(uint16_t port) {
    ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    ws.handshake("127.0.0.1:" + std::to_string(port), "/");
  }
  void sendBinary(const std::vector<uint8_t>& frame) {
    ws.binary(true);
    boost::system::error_code ignored;
    ws.write(asio::buffer(frame), ignored);
  }
  void sendText(const std::string& text) {
    ws.text(true);
    boost::system::error_code ignored;
    ws.write(asio::buffer(text), ignored);
  }
  void sayHello() {
    std::vector<uint8_t> frame;
    frameMessage(Channel::Reliable, encode(ClientMessage{Hello{kProtocolVersion, "1"}}), frame);
    sendBinary(frame);
  }
  // True when the far end has closed the stream (it reads until then).
  bool closedByService() {
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    while (!ec) ws.read(buffer, ec);
    return true;
  }
};

uint16_t portOf(Rig& rig) {
  std::string address = rig.address();
  return uint16_t(std::stoi(address.substr(address.rfind(':') + 1)));
}

TEST(WebSocketFront, HandshakesThatNeverFinishAreBoundedPerAddressAndDropped) {
  WebSocketOptions o;
  o.handshakeTimeoutMs = 300;
  o.maxPendingPerAddress = 3;
  Rig rig(Wire::WebSocket, {}, o);
  uint16_t port = portOf(rig);
  // One upgrades and never sends its first message; the others never upgrade.
  BlockingWebSocket silent(port);
  std::vector<std::unique_ptr<RawTcp>> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<RawTcp>(port));
  rig.runFor(0.1);
  EXPECT_EQ(rig.webSockets()->pendingCount(), 3u);
  int refusedAtOnce = 0;
  for (auto& c : idle) {
    c->readUntilClosed(0);
    refusedAtOnce += c->closed();
  }
  EXPECT_EQ(refusedAtOnce, 2) << "past three at once from one address";

  rig.runFor(0.4);
  EXPECT_EQ(rig.webSockets()->pendingCount(), 0u) << "the handshake timeout covers the upgrade and the first message";
  for (auto& c : idle) {
    c->readUntilClosed(100);
    EXPECT_TRUE(c->closed());
  }
  EXPECT_TRUE(silent.closedByService());
  EXPECT_EQ(rig.service->connectionCount(), 0u);
  EXPECT_FALSE(rig.capture->contains("opened")) << "the core never heard of them";
  Peer& player = rig.addClient();
  EXPECT_TRUE(player->isConnected()) << "a real client gets in afterwards";
}

TEST(WebSocketFront, WhatIsNotAWebSocketClientNeverReachesTheCore) {
  Rig rig(Wire::WebSocket);
  uint16_t port = portOf(rig);
  const std::string upgrade =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  const std::string maskedFrame = std::string("\x82\x81\x00\x00\x00\x00\x00", 7);  // one masked binary byte
  struct Case {
    const char* what;
    std::string bytes;
    std::string answerStartsWith;  // empty: closed without an answer
  };
  const std::vector<Case> cases = {
      {"a frame before any request", maskedFrame + upgrade, ""},
      {"frames sent with the upgrade request, before its answer", upgrade + maskedFrame, ""},
      {"plain HTTP", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 426"},
      {"a header past the bound", "GET / HTTP/1.1\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n", ""},
      {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawTcp tcp(port);
    ASSERT_TRUE(tcp.connected());
    tcp.send(c.bytes);
    std::string answer = tcp.readUntilClosed(2000);
    EXPECT_TRUE(tcp.closed());
    if (c.answerStartsWith.empty()) EXPECT_EQ(answer.find("HTTP/1.1 101"), std::string::npos) << answer;
    else EXPECT_EQ(answer.rfind(c.answerStartsWith, 0), 0u) << answer;
  }
  rig.settle();
  EXPECT_EQ(rig.service->connectionCount(), 0u);
  EXPECT_EQ(rig.webSockets()->pendingCount(), 0u);
}

TEST(WebSocketFront, BadFramesFromAConnectedClientCloseItWithAReason) {
  ServiceSettings settings;
  settings.maxMessageBytes = 512;
  Rig rig(Wire::WebSocket, settings);
  uint16_t port = portOf(rig);
  struct Case {
    const char* what;
    std::function<void(BlockingWebSocket&)> send;
  };
  const std::vector<Case> cases = {
      {"a text frame", [](BlockingWebSocket& ws) { ws.sendText("{\"hello\": 1}"); }},
      {"a frame that names no channel", [](BlockingWebSocket& ws) { ws.sendBinary({7, 1, 2, 3}); }},
      {"an empty frame", [](BlockingWebSocket& ws) { ws.sendBinary({}); }},
      {"a frame past the message bound",
       [](BlockingWebSocket& ws) { ws.sendBinary(std::vector<uint8_t>(512 + 2, 0)); }},
  };
  int dropped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockingWebSocket ws(port);
    ws.sayHello();
    ASSERT_TRUE(rig.runUntil([&] { return rig.service->connectionCount() == 1; }, 3));
    c.send(ws);
    ASSERT_TRUE(rig.runUntil([&] { return rig.service->connectionCount() == 0; }, 3));
    EXPECT_EQ(rig.capture->count(LogLevel::Warning, "dropped: it sent a frame its transport does not allow"), ++dropped);
    EXPECT_TRUE(ws.closedByService());
  }
}

// A room of two over WebSocket whose host reads through a phone's small
// receive window, so what it has not taken waits at the service; the guest
// has created its player object.
struct SlowReaderRoom {
  Peer& host;
  Peer& guest;
  int32_t object;
};

SlowReaderRoom slowReaderRoom(Rig& rig) {
  WebSocketClientOptions phone;
  phone.receiveBufferBytes = 16 * 1024;
  rig.peers.push_back(Peer{std::make_unique<NetClient>(std::make_unique<WebSocketClientTransport>(phone),
                                                       rig.clientSettings()), {}});
  Peer& host = rig.peers.back();
  host->connect(rig.address(), "1");
  EXPECT_TRUE(rig.runUntil([&] { return host->isConnected(); }));
  host->createRoom({"", 2, true, true, {}});
  EXPECT_TRUE(rig.runUntil([&] { return host->inRoom(); }));
  Peer& guest = rig.addClient();
  guest->joinRandomRoom();
  EXPECT_TRUE(rig.runUntil([&] { return guest->inRoom() && host->room()->playerCount() == 2; }));
  int32_t object = guest->sendCreation("PlayerMultiplayer", {}, {});
  EXPECT_TRUE(rig.runUntil([&] { return host.count<event::Creation>() == 1; }));
  return {host, guest, object};
}

// A member that stops reading: movement to it waiting behind what it has not
// taken is replaced by the newest, so when it reads again it sees where things
// are now; reliable messages past the bound let it go, as over ENet.
TEST(WebSocketFront, ASlowReaderGetsFreshMovementAndIsLetGoPastTheBound) {
  WebSocketOptions o;
  o.maxBacklogBytes = 256 * 1024;
  o.sendBufferBytes = 16 * 1024;
  // The burst below is over the sender's byte rate; what is measured here is
  // the transport's queue, so the rate is out of the way.
  ServiceSettings s;
  s.bytesPerSecond = 64 * 1024 * 1024;
  Rig rig(Wire::WebSocket, s, o);
  auto [host, guest, object] = slowReaderRoom(rig);
  ASSERT_FALSE(::testing::Test::HasFailure());

  host.polled = false;
  constexpr int kUpdates = 1500;
  FloatArray padding(200, 0.5f);  // a few hundred of these fill the sockets' buffers
  for (int i = 0; i < kUpdates; i += 50) {
    for (int j = i; j < i + 50; ++j) {
      guest->sendState(object, {float(j), padding});
      // Each one out on its own: the guest's own queue would replace them too.
      auto events = guest->poll(rig.now);
      guest.events.insert(guest.events.end(), events.begin(), events.end());
    }
    rig.step();
  }
  rig.settle();
  EXPECT_GT(rig.webSockets()->replacedBehind(), uint64_t(kUpdates / 2));
  EXPECT_LT(rig.webSockets()->peakBacklogBytes(), o.maxBacklogBytes / 2) << "replacing keeps the queue short";
  host.polled = true;
  auto newest = [&] {
    const auto* s = host.last<event::State>();
    return s ? std::get<float>(s->values[0]) : -1.0f;
  };
  ASSERT_TRUE(rig.runUntil([&] { return newest() == float(kUpdates - 1); }, 3)) << "the newest arrives";
  EXPECT_LT(host.count<event::State>(), kUpdates / 2) << "the stale ones never did";

  host.polled = false;
  std::string bulk(3000, 'x');
  for (int i = 0; i < 400 && guest->room()->playerCount() == 2; ++i) {
    guest->sendRemoteCall(object, "RpcUpdateLastInteractable", {bulk}, Delivery::Others);
    if (i % 20 == 0) rig.step();
  }
  ASSERT_TRUE(rig.runUntil([&] { return guest.count<event::PlayerLeft>() == 1; }, 3));
  EXPECT_TRUE(guest.last<event::PlayerLeft>()->timedOut) << "lost, not left";
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "fell too far behind"));
  EXPECT_TRUE(guest->isConnected()) << "the one who kept reading stays";
}

// As the server sets it up, the core's bound for a receiver is below the
// transport's: a sender whose reliable calls pile up for a reader that
// stopped is let go, and the reader stays.
TEST(WebSocketFront, ASenderPilingUpForAStoppedReaderIsLetGoNotTheReader) {
  WebSocketOptions o;
  o.maxBacklogBytes = 256 * 1024;
  o.sendBufferBytes = 16 * 1024;
  ServiceSettings s;
  s.maxReceiverBacklogBytes = o.maxBacklogBytes / 2;
  s.timeoutSeconds = 30;
  Rig rig(Wire::WebSocket, s, o);
  auto [host, guest, object] = slowReaderRoom(rig);
  ASSERT_FALSE(::testing::Test::HasFailure());

  host.polled = false;
  std::string bulk(3000, 'x');
  for (int i = 0; i < 400 && guest->isConnected(); ++i) {
    guest->sendRemoteCall(object, "RpcUpdateLastInteractable", {bulk}, Delivery::Others);
    if (i % 20 == 0) rig.step();
  }
  ASSERT_TRUE(rig.runUntil([&] { return !guest->isConnected(); }, 3)) << "the sender was let go";
  EXPECT_TRUE(rig.capture->contains(LogLevel::Warning, "fell too far behind in taking what actor 2 sent"));
  EXPECT_LE(rig.webSockets()->peakBacklogBytes(), o.maxBacklogBytes) << "the reader was never past its own bound";
  host.polled = true;
  ASSERT_TRUE(rig.runUntil([&] { return host.count<event::PlayerLeft>() == 1; }, 3));
  EXPECT_TRUE(host->inRoom()) << "the one who stopped reading stays";
}

// A core that falls behind on one connection holds only a bounded inbox of
// it: the front stops reading that socket, TCP slows the sender, and once
// the core takes what waits, the rest comes, all of it and in order.
TEST(WebSocketFront, ACoreBehindPausesReadsInsteadOfGrowingTheInbox) {
  WebSocketOptions o;
  o.bindAddress = "127.0.0.1";
  o.maxInboxBytes = 16 * 1024;
  auto front = WebSocketTransport::create(o);
  ASSERT_TRUE(front);
  constexpr int kMessages = 3000;
  constexpr size_t kBytes = 1000;
  std::thread sender([port = front->port()] {
    BlockingWebSocket ws(port);
    for (int i = 0; i < kMessages; ++i) {
      std::vector<uint8_t> message(kBytes, uint8_t(i));
      std::memcpy(message.data(), &i, sizeof i);
      std::vector<uint8_t> frame;
      frameMessage(Channel::Reliable, message, frame);
      ws.sendBinary(frame);  // blocks while the front is not reading
    }
    ws.closedByService();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the core takes nothing meanwhile
  EXPECT_LE(front->inboxBytes(), o.maxInboxBytes + kBytes) << "the front read on while the core took nothing";

  TransportEvent e;
  int next = 0;
  ConnectionId connection = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (next < kMessages && std::chrono::steady_clock::now() < until) {
    front->wait(10);
    while (front->poll(e)) {
      if (e.kind == TransportEvent::Kind::Connected) connection = e.connection;
      if (e.kind != TransportEvent::Kind::Received) continue;
      ASSERT_EQ(e.data.size(), kBytes);
      int sequence;
      std::memcpy(&sequence, e.data.data(), sizeof sequence);
      ASSERT_EQ(sequence, next) << "in order, none lost";
      ++next;
    }
    front->flush();
  }
  EXPECT_EQ(next, kMessages) << "reads went on once the core caught up";
  front->disconnect(connection);
  front->flush();
  sender.join();
  front->shutdown(200);
}

TEST(WebSocketFront, FloodsAreHeldToTheCoresLimits) {
  ServiceSettings settings;
  settings.maxConnectionsPerAddress = 3;
  Rig rig(Wire::WebSocket, settings);
  // Connections: past three from one address the core refuses them.
  for (int i = 0; i < 5; ++i) rig.addClient("1", false);
  rig.runFor(0.5);
  int connected = 0;
  for (Peer& p : rig.peers) connected += p->isConnected();
  EXPECT_EQ(connected, 3);
  EXPECT_EQ(rig.service->stats().refusedConnections, 2u);
  rig.peers.clear();
  ASSERT_TRUE(rig.runUntil([&] { return rig.service->connectionCount() == 0; }, 3));

  // Messages: a burst past five seconds' worth is dropped, and the sender is told once.
  Peer& flooder = rig.addClient();
  flooder->createRoom({"", 2, true, true, {}});
  ASSERT_TRUE(rig.runUntil([&] { return flooder->inRoom(); }));
  int32_t object = flooder->sendCreation("PlayerMultiplayer", {}, {});
  for (int i = 0; i < 6000; ++i) flooder->sendRemoteCall(object, "RpcSetHeadDir", {true}, Delivery::Others);
  ASSERT_TRUE(rig.runUntil([&] { return rig.service->stats().rateLimited > 0; }, 5));
  ASSERT_TRUE(rig.runUntil([&] { return flooder.count<event::RoomFailed>() > 0; }, 3));
  EXPECT_EQ(flooder.last<event::RoomFailed>()->code, ErrorCode::RateLimited);
  rig.runFor(0.3);
  EXPECT_TRUE(flooder->isConnected());
}

}  // namespace
}  // namespace qv::net::testing
