#pragma once
// A service and a few clients in one process, stepped in turn: over the
// in-memory hub (manual clock, as fast as the machine goes) or over ENet on
// loopback (real clock). Loops are bounded by clock seconds.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/client/net_client.h"
#include "engine/net/transport/enet_transport.h"
#include "engine/net/transport/memory_transport.h"
#include "engine/net/transport/sharded_enet_transport.h"
#include "engine/net/transport/websocket/websocket_client.h"
#include "engine/net/transport/websocket/websocket_transport.h"
#include "engine/platform/log.h"
#include "service/service.h"

namespace qv::net::testing {

// EnetShards: the service as the server program runs it, on I/O threads that
// share its port and hold acknowledgements for answers to ride with.
// WebSocket: the service's browser front on its I/O thread, native clients.
enum class Wire { Memory, Enet, EnetShards, WebSocket };

inline std::string wireName(Wire wire) {
  switch (wire) {
    case Wire::Memory: return "Memory";
    case Wire::Enet: return "Enet";
    case Wire::EnetShards: return "EnetShards";
    case Wire::WebSocket: return "WebSocket";
  }
  return "?";
}

struct Peer {
  std::unique_ptr<NetClient> client;
  std::vector<ClientEvent> events;
  bool polled = true;  // false: as if the process had frozen

  template <class E>
  int count() const {
    int n = 0;
    for (const auto& e : events) n += std::holds_alternative<E>(e);
    return n;
  }
  template <class E>
  const E* last() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (auto* e = std::get_if<E>(&*it)) return e;
    return nullptr;
  }
  template <class E>
  std::vector<E> all() const {
    std::vector<E> out;
    for (const auto& e : events)
      if (auto* x = std::get_if<E>(&e)) out.push_back(*x);
    return out;
  }
  NetClient* operator->() { return client.get(); }
};

class Rig {
 public:
  // webSocket: the WebSocket front's options past its address and limits.
  explicit Rig(Wire wire, ServiceSettings settings = {}, WebSocketOptions webSocket = {})
      : wire_(wire), settings_(settings), webSocketOptions_(webSocket) {
    if (wire_ != Wire::Memory) settings_.timeoutSeconds = std::min(settings_.timeoutSeconds, 1.5);
    capture = serviceLog.capture();
    startService();
  }
  ~Rig() {
    peers.clear();
    stopService();
  }

  ClientSettings clientSettings() const {
    ClientSettings s;
    if (wire_ != Wire::Memory) s.timeoutSeconds = 1.5, s.connectTimeoutSeconds = 2, s.pingInterval = 0.25;
    return s;
  }

  void startService() {
    if (wire_ == Wire::Memory) {
      auto endpoint = hub.listen("game");
      transport_ = std::move(endpoint);
    } else if (wire_ == Wire::WebSocket) {
      WebSocketOptions o = webSocketOptions_;
      o.bindAddress = "127.0.0.1";
      o.port = port_;
      o.connectionLimit = 64;
      o.maxMessageBytes = settings_.maxMessageBytes;
      std::string error;
      auto ws = WebSocketTransport::create(o, &error);
      if (!ws) throw std::runtime_error(error);
      port_ = ws->port();
      ws_ = ws.get();
      transport_ = std::move(ws);
    } else {
      EnetOptions o;
      o.bindAddress = "127.0.0.1";
      o.port = port_;
      o.peerLimit = 64;
      o.timeoutMs = 1000;
      if (wire_ == Wire::Enet) {
        auto enet = EnetTransport::create(o);
        if (!enet) throw std::runtime_error("cannot bind the service's UDP port");
        port_ = enet->port();
        enet_ = enet.get();
        transport_ = std::move(enet);
      } else {
        o.ackHoldMs = 20;
        std::string error;
        auto shards = ShardedEnetTransport::create({o, 2}, &error);
        if (!shards) throw std::runtime_error(error);
        port_ = shards->port();
        shards_ = shards.get();
        transport_ = std::move(shards);
      }
    }
    service = std::make_unique<Service>(*transport_, settings_, serviceLog, now);
  }

  void stopService() {
    if (!service) return;
    service->shutdown();
    if (enet_) enet_->shutdown(300);
    if (shards_) shards_->shutdown(300);
    if (ws_) ws_->shutdown(300);
    service.reset();
    transport_.reset();
    enet_ = nullptr;
    shards_ = nullptr;
    ws_ = nullptr;
  }

  std::string address() const {
    if (wire_ == Wire::Memory) return "game";
    return (wire_ == Wire::WebSocket ? "ws://127.0.0.1:" : "127.0.0.1:") + std::to_string(port_);
  }

  std::unique_ptr<ClientTransport> rawTransport() {
    if (wire_ == Wire::Memory) return hub.endpoint();
    if (wire_ == Wire::WebSocket) return std::make_unique<WebSocketClientTransport>();
    return EnetTransport::create(EnetOptions{});
  }

  // fromHost: the address it comes from ("127.0.0.2" over ENet: any of the
  // loopback network); empty: an address of its own (in memory).
  Peer& addClient(const std::string& version = "1", bool waitConnected = true, const std::string& fromHost = "") {
    ClientSettings settings = clientSettings();
    settings.fromHost = fromHost;
    auto client = wire_ == Wire::Memory      ? NetClient::inMemory(hub, settings)
                  : wire_ == Wire::WebSocket ? NetClient::overWebSocket(settings)
                                             : NetClient::overEnet(settings);
    peers.push_back(Peer{std::move(client), {}});
    Peer& peer = peers.back();
    peer->connect(address(), version);
    if (waitConnected) runUntil([&] { return peer->isConnected(); });
    return peer;
  }

  // One turn: the service, then every client.
  void step() {
    if (wire_ == Wire::Memory) {
      now += 1.0 / 60;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    if (service) {
      service->tick(now);
      service->poll();
    }
    for (Peer& peer : peers) {
      if (!peer.polled) continue;
      auto events = peer->poll(now);
      peer.events.insert(peer.events.end(), std::make_move_iterator(events.begin()),
                         std::make_move_iterator(events.end()));
    }
  }

  bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    double until = now + seconds;
    while (!done()) {
      if (now > until) return false;
      step();
    }
    return true;
  }

  void runFor(double seconds) {
    double until = now + seconds;
    while (now < until) step();
  }

  // Runs long enough for anything in flight to arrive.
  void settle() { runFor(wire_ == Wire::Memory ? 0.1 : 0.15); }

  // Hosts a room and waits for it.
  Peer& host(RoomOptions options, const std::string& version = "1") {
    Peer& peer = addClient(version);
    peer->createRoom(options);
    runUntil([&] { return peer->inRoom() || peer.count<event::RoomFailed>() > 0; });
    return peer;
  }

  // A room of two: the host made it, the guest joined it by its name.
  struct Pair {
    Peer& host;
    Peer& guest;
  };
  Pair hostAndGuest(RoomOptions options) {
    std::string name = options.name;
    Peer& first = host(std::move(options));
    Peer& guest = addClient();
    guest->joinRoom(name);
    runUntil([&] { return guest->inRoom(); });
    return {first, guest};
  }

  Wire wire() const { return wire_; }
  WebSocketTransport* webSockets() const { return ws_; }
  ShardedEnetTransport* shards() const { return shards_; }
  // UDP datagrams the service has sent (ENet wires only).
  uint64_t serviceDatagramsSent() const {
    return enet_ ? enet_->datagramsSent() : shards_ ? shards_->datagramsSent() : 0;
  }

  MemoryHub hub;  // first, so it outlives every endpoint
  Log serviceLog{"service", "", false};
  std::shared_ptr<LogCapture> capture;
  std::unique_ptr<Service> service;
  std::deque<Peer> peers;
  double now = 0;

 private:
  Wire wire_;
  ServiceSettings settings_;
  WebSocketOptions webSocketOptions_;
  std::unique_ptr<Transport> transport_;
  EnetTransport* enet_ = nullptr;
  ShardedEnetTransport* shards_ = nullptr;
  WebSocketTransport* ws_ = nullptr;
  uint16_t port_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A raw greeted connection, for messages a well-behaved client never sends.
struct RawPeer {
  std::unique_ptr<MemoryEndpoint> endpoint;
  ConnectionId id = 0;
  std::vector<ServiceMessage> answers;

  RawPeer(Rig& rig, const std::string& host = "") : endpoint(rig.hub.endpoint(host)) {
    id = endpoint->connect("game");
    send(ClientMessage{Hello{kProtocolVersion, "1"}});
    rig.settle();
    pump();
  }
  void send(const ClientMessage& m) { endpoint->send(id, Channel::Reliable, encode(m)); }
  // Sends m and takes the answers once they are there.
  void ask(Rig& rig, const ClientMessage& m) {
    send(m);
    rig.settle();
    pump();
  }
  void sendBytes(const std::vector<uint8_t>& bytes) { endpoint->send(id, Channel::Reliable, bytes); }
  void pump() {
    TransportEvent e;
    while (endpoint->poll(e))
      if (e.kind == TransportEvent::Kind::Received)
        if (auto m = decodeServiceMessage(e.data)) answers.push_back(std::move(*m.message));
  }
  template <class T>
  const T* last() const {
    for (auto it = answers.rbegin(); it != answers.rend(); ++it)
      if (auto* m = std::get_if<T>(&*it)) return m;
    return nullptr;
  }
};

}  // namespace qv::net::testing
