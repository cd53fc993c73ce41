#include "engine/net/transport/enet_transport.h"

#include <enet/enet.h>

#include <charconv>
#include <chrono>
#include <mutex>

namespace qv::net {

namespace {

// Sent with a graceful disconnect so the far end can tell it from a timeout.
constexpr enet_uint32 kGoodbye = 0x51560001;
constexpr size_t kChannels = 2;

void initialiseEnetOnce() {
  static std::once_flag once;
  std::call_once(once, [] { enet_initialize(); });
}

ConnectionId idOf(const ENetPeer* peer) { return ConnectionId(reinterpret_cast<uintptr_t>(peer->data)); }

}  // namespace

struct EnetTransport::Pending {
  ENetEvent event;
};

bool parseHostPort(std::string_view address, std::string& host, uint16_t& port) {
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == address.size()) return false;
  std::string_view digits = address.substr(colon + 1);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535) return false;
  host = std::string(address.substr(0, colon));
  port = uint16_t(value);
  return true;
}

std::unique_ptr<EnetTransport> EnetTransport::create(const EnetOptions& options, std::string* error) {
  initialiseEnetOnce();
  size_t peers = std::min<size_t>(std::max<size_t>(options.peerLimit, 1), ENET_PROTOCOL_MAXIMUM_PEER_ID);
  ENetAddress address{};
  ENetAddress* bind = nullptr;
  if (!options.bindAddress.empty()) {
    address.port = options.port;
    if (options.bindAddress == "0.0.0.0" || options.bindAddress == "*") {
      address.host = ENET_HOST_ANY;
    } else if (enet_address_set_host_ip(&address, options.bindAddress.c_str()) != 0) {
      if (error) *error = "bad bind address \"" + options.bindAddress + "\"";
      return nullptr;
    }
    bind = &address;
  }
  ENetHost* host = enet_host_create(bind, peers, kChannels, 0, 0);
  if (!host) {
    if (error)
      *error = bind ? "cannot bind UDP " + options.bindAddress + ":" + std::to_string(options.port)
                    : std::string("cannot create a UDP socket");
    return nullptr;
  }
  host->maximumPacketSize = options.maxPacketBytes;
  if (options.socketBufferBytes > 0) {
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, options.socketBufferBytes);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, options.socketBufferBytes);
  }
  if (options.checksums) host->checksum = enet_crc32;
  return std::unique_ptr<EnetTransport>(new EnetTransport(host, options));
}

EnetTransport::EnetTransport(ENetHost* host, const EnetOptions& options) : host_(host), options_(options) {}

EnetTransport::~EnetTransport() {
  // Whoever wants goodbyes calls shutdown() first; here peers just vanish and
  // the far ends time out, as they would if the process died.
  enet_host_destroy(host_);
}

uint16_t EnetTransport::port() const { return host_->address.port; }
uint32_t EnetTransport::datagramsSent() const { return host_->totalSentPackets; }
uint32_t EnetTransport::datagramsReceived() const { return host_->totalReceivedPackets; }

ConnectionId EnetTransport::adopt(ENetPeer* peer) {
  ConnectionId id = nextId_++;
  peer->data = reinterpret_cast<void*>(uintptr_t(id));
  peers_[id] = peer;
  enet_peer_timeout(peer, 0, options_.timeoutMs, options_.timeoutMs);
  return id;
}

ConnectionId EnetTransport::connect(std::string_view address) {
  std::string hostName;
  ENetAddress target{};
  if (!parseHostPort(address, hostName, target.port)) return 0;
  if (enet_address_set_host(&target, hostName.c_str()) != 0) return 0;
  ENetPeer* peer = enet_host_connect(host_, &target, kChannels, 0);
  if (!peer) return 0;  // every peer slot is in use
  ConnectionId id = adopt(peer);
  established_[id] = false;
  return id;
}

bool EnetTransport::translate(const void* raw, TransportEvent& event) {
  const ENetEvent& e = *static_cast<const ENetEvent*>(raw);
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      ConnectionId id = idOf(e.peer);
      if (id == 0) id = adopt(e.peer);  // an incoming connection
      else if (!peers_.count(id)) return false;
      established_[id] = true;
      event = {TransportEvent::Kind::Connected, id, {}, {}, {}};
      return true;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      ConnectionId id = idOf(e.peer);
      e.peer->data = nullptr;
      if (id == 0 || !peers_.erase(id)) return false;  // closed here already
      bool wasEstablished = established_[id];
      established_.erase(id);
      DisconnectReason reason = !wasEstablished      ? DisconnectReason::ConnectFailed
                                : e.data == kGoodbye ? DisconnectReason::Closed
                                                     : DisconnectReason::TimedOut;
      event = {TransportEvent::Kind::Disconnected, id, reason, {}, {}};
      return true;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      ConnectionId id = idOf(e.peer);
      bool known = id != 0 && peers_.count(id);
      if (known) {
        event.kind = TransportEvent::Kind::Received;
        event.connection = id;
        event.channel = e.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
        event.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
      }
      enet_packet_destroy(e.packet);
      return known;
    }
    case ENET_EVENT_TYPE_NONE: break;
  }
  return false;
}

bool EnetTransport::poll(TransportEvent& event) {
  if (pending_) {
    ENetEvent e = pending_->event;
    pending_.reset();
    if (translate(&e, event)) return true;
  }
  ENetEvent e;
  while (enet_host_check_events(host_, &e) > 0)
    if (translate(&e, event)) return true;
  if (servedThisRound_) return false;
  servedThisRound_ = true;
  if (enet_host_service(host_, &e, 0) > 0) {
    if (translate(&e, event)) return true;
    while (enet_host_check_events(host_, &e) > 0)
      if (translate(&e, event)) return true;
  }
  return false;
}

void EnetTransport::wait(uint32_t milliseconds) {
  if (pending_) return;
  ENetEvent e;
  if (enet_host_check_events(host_, &e) > 0 || enet_host_service(host_, &e, milliseconds) > 0)
    pending_ = std::make_unique<Pending>(Pending{e});
  servedThisRound_ = true;  // that was this round's pass
}

bool EnetTransport::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  auto it = peers_.find(connection);
  if (it == peers_.end() || !established_[connection]) return false;
  enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
  ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
  if (!packet) return false;
  if (enet_peer_send(it->second, channel == Channel::Reliable ? 0 : 1, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void EnetTransport::disconnect(ConnectionId connection) {
  auto it = peers_.find(connection);
  if (it == peers_.end()) return;
  it->second->data = nullptr;
  if (established_[connection]) {
    // Later: what is queued (a last answer) still goes out before the goodbye.
    enet_peer_disconnect_later(it->second, kGoodbye);
    closing_.insert(it->second);
  } else {
    enet_peer_reset(it->second);
  }
  peers_.erase(it);
  established_.erase(connection);
}

void EnetTransport::flush() {
  enet_host_flush(host_);
  servedThisRound_ = false;
}

void EnetTransport::shutdown(uint32_t milliseconds) {
  while (!peers_.empty()) disconnect(peers_.begin()->first);
  std::set<ENetPeer*> closing;
  closing.swap(closing_);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  auto allGone = [&] {
    for (ENetPeer* peer : closing)
      if (peer->state != ENET_PEER_STATE_DISCONNECTED) return false;
    return true;
  };
  ENetEvent e;
  while (!allGone() && std::chrono::steady_clock::now() < deadline) {
    if (enet_host_service(host_, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
  }
  for (ENetPeer* peer : closing)
    if (peer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(peer);
}

std::string EnetTransport::describe(ConnectionId connection) const {
  auto it = peers_.find(connection);
  if (it == peers_.end()) return "?";
  char ip[64] = "?";
  enet_address_get_host_ip(&it->second->address, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(it->second->address.port);
}

}  // namespace qv::net
