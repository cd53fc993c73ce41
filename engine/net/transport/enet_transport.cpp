#include "engine/net/transport/enet_transport.h"

#include <enet/enet.h>
#include <enet/time.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "engine/net/transport/address.h"
#include "engine/net/transport/block_pool.h"
#include "engine/net/transport/crc32.h"
#include "engine/net/transport/datagram_batch.h"

namespace qv::net {

namespace {

// Sent with a graceful disconnect so the far end can tell it from a timeout.
constexpr enet_uint32 kGoodbye = 0x51560001;
// Sent when this side gives up on a far end that fell too far behind.
constexpr enet_uint32 kBehind = 0x51560002;
// What ENet holds for a queued packet besides its bytes: the packet and its
// outgoing command.
constexpr size_t kPacketOverhead = sizeof(ENetPacket) + sizeof(ENetOutgoingCommand);
constexpr uint32_t kHandshakeSweepMs = 100;
// A lost reliable message is resent at least this often (see capResendIntervals).
constexpr enet_uint32 kLongestResendMs = 1000;
// The walk over every unacknowledged message that keeps that cap; a resend
// interval only grows at a resend, so this often is enough next to a second.
constexpr enet_uint32 kResendCapEveryMs = 10;

bool handshaking(const ENetPeer& peer) {
  return peer.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || peer.state == ENET_PEER_STATE_CONNECTION_PENDING ||
         peer.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}
constexpr size_t kChannels = 2;

// Every socket pass of ENet walks all peer slots of its host, used or not. New
// connections take the lowest free slot, so the used ones sit at the bottom:
// the host is shown only those and this many free ones above them, fitted
// again this often.
constexpr size_t kPeerWindowHeadroom = 128;
constexpr uint32_t kPeerWindowFitMs = 50;

// enet_host_service reads at most this many datagrams (a constant of ENet's).
constexpr enet_uint32 kReadsPerPass = 256;
constexpr int kPassesPerRound = 8;

void initialiseEnetOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Before any ENet memory exists: every block ENet frees must be the pool's.
    ENetCallbacks callbacks{};
    callbacks.malloc = poolAllocate;
    callbacks.free = poolRelease;
    enet_initialize_with_callbacks(ENET_VERSION, &callbacks);
  });
}

// Fills an event without a message, keeping its buffer for the next one.
void set(TransportEvent& event, TransportEvent::Kind kind, ConnectionId id, DisconnectReason reason) {
  event.kind = kind;
  event.connection = id;
  event.reason = reason;
  event.channel = Channel::Reliable;
  event.data.clear();
}

ConnectionId idOf(const ENetPeer* peer) { return ConnectionId(reinterpret_cast<uintptr_t>(peer->data)); }

// ENet's checksum, computed faster: the same value as enet_crc32, so either
// end may use either.
enet_uint32 ENET_CALLBACK checksum(const ENetBuffer* buffers, size_t count) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i)
    crc = crc32Update(crc, static_cast<const uint8_t*>(buffers[i].data), buffers[i].dataLength);
  return ENET_HOST_TO_NET_32(~crc);
}

// ENet's receive hook has no context argument: the transport whose host is
// being serviced on this thread.
thread_local EnetTransport* servicing = nullptr;

// The peer slot a received datagram names in its header; ENet's
// ENET_PROTOCOL_MAXIMUM_PEER_ID for a connection request.
enet_uint16 slotNamedBy(const ENetHost* host) {
  if (host->receivedDataLength < sizeof(enet_uint16)) return ENET_PROTOCOL_MAXIMUM_PEER_ID;
  enet_uint16 id = ENET_NET_TO_HOST_16(reinterpret_cast<const ENetProtocolHeader*>(host->receivedData)->peerID);
  return id & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
}

}  // namespace

struct EnetTransport::Pending {
  ENetEvent event;
};

// Acknowledgements taken off a peer's list so ENet's next pass does not send
// them alone; they go back when a message for the peer is queued, or when
// they have waited the hold time. Bound to one connection by its connect id.
struct EnetTransport::HeldAcks {
  ENetList list;
  enet_uint32 since = 0;
  enet_uint32 connectId = 0;
};

EnetOptions clientEnetOptions(size_t connections) {
  EnetOptions options;
  options.peerLimit = connections;
  options.ackHoldMs = kClientAckHoldMs;
  return options;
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
  auto bindError = [&] { return "cannot bind UDP " + options.bindAddress + ":" + std::to_string(options.port); };
  // ENet binds inside enet_host_create; a shared port needs SO_REUSEPORT set
  // before the bind, so such a host is made unbound and bound here.
  bool bindHere = bind && options.reusePort;
  ENetHost* host = enet_host_create(bindHere ? nullptr : bind, peers, kChannels, 0, 0);
  if (!host) {
    if (error) *error = bind ? bindError() : std::string("cannot create a UDP socket");
    return nullptr;
  }
  if (bindHere) {
    int one = 1;
    if (setsockopt(host->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 ||
        enet_socket_bind(host->socket, bind) != 0 || enet_socket_get_address(host->socket, &host->address) != 0) {
      enet_host_destroy(host);
      if (error) *error = bindError();
      return nullptr;
    }
  }
  host->maximumPacketSize = options.maxPacketBytes;
  if (options.socketBufferBytes > 0) {
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, options.socketBufferBytes);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, options.socketBufferBytes);
  }
  if (options.checksums) host->checksum = checksum;
  return std::unique_ptr<EnetTransport>(new EnetTransport(host, options));
}

EnetTransport::EnetTransport(ENetHost* host, const EnetOptions& options)
    : host_(host),
      options_(options),
      allocatedPeers_(host->peerCount),
      backlog_(host->peerCount),
      shrunkBySlot_(host->peerCount),
      handshakes_(host->peerCount) {
  for (size_t slot = 0; slot < backlog_.size(); ++slot) backlog_[slot] = {this, slot, 0};
  if (options_.ackHoldMs > 0) {
    held_ = std::vector<HeldAcks>(host_->peerCount);
    for (HeldAcks& h : held_) enet_list_clear(&h.list);
  }
  bool listening = !options_.bindAddress.empty();
  if (!held_.empty() || windowed() || (listening && options_.maxPendingPerAddress > 0))
    host_->intercept = [](ENetHost* h, ENetEvent* e) { return interceptReceived(h, e); };
  // A client reads a datagram or two a pass, a service's shard many; one
  // slot is a system call per datagram, as ENet makes them.
  size_t slots = options_.batchSocketCalls ? std::clamp<size_t>(host_->peerCount * 4, 8, 64) : 1;
  batch_ = std::make_unique<DatagramBatch>(int(host_->socket), slots);
  if (!held_.empty()) batch_->onDrained(socketDrained, this);
}

EnetTransport::~EnetTransport() {
  // Whoever wants goodbyes calls shutdown() first; here peers just vanish and
  // the far ends time out, as they would if the process died.
  releaseAcks(true);  // back to their peers, whose reset frees them
  host_->peerCount = allocatedPeers_;
  enet_host_destroy(host_);
}

uint16_t EnetTransport::port() const { return host_->address.port; }
int EnetTransport::socketHandle() const { return int(host_->socket); }

bool EnetTransport::inputWaiting() const { return batch_->holdsInput(); }

uint64_t EnetTransport::socketCalls() const { return batch_->receiveCalls() + batch_->sendCalls(); }

int EnetTransport::msUntilAcksDue() const {
  if (holding_.empty()) return -1;
  enet_uint32 waited = ENET_TIME_DIFFERENCE(enet_time_get(), held_[holding_.front()].since);
  return waited >= options_.ackHoldMs ? 0 : int(options_.ackHoldMs - waited);
}

// ---- held acknowledgements ---------------------------------------------------
// ENet queues an acknowledgement for every reliable command it receives and
// sends them in its pass right after reading the socket, before the owner had
// a chance to answer: one extra datagram per sender and pass. The hook runs
// before each datagram is handled, so it takes away what the previous one
// queued; what the last one queued is taken when the socket read finds
// nothing more, before ENet's sending pass.

int EnetTransport::interceptReceived(ENetHost* host, void*) {
  EnetTransport* self = servicing;
  if (!self || self->host_ != host) return 0;
  if (self->lastSender_) self->holdAcks(self->lastSender_);
  self->lastSender_ = nullptr;
  enet_uint16 slot = slotNamedBy(host);
  if (slot < host->peerCount) {
    if (!self->held_.empty()) self->lastSender_ = &host->peers[slot];
    return 0;
  }
  if (slot != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;
  // A connection request. One address may keep only so many handshakes open
  // (counted again at every sweep), or a flood of requests that never finish
  // would hold every slot.
  if (size_t cap = self->options_.maxPendingPerAddress; cap > 0 && !self->options_.bindAddress.empty()) {
    size_t& pending = self->pendingByHost_[host->receivedAddress.host];
    if (pending >= cap) return 1;  // ignored, as if lost on the way
    ++pending;
  }
  if (self->windowed() && host->peerCount < self->allocatedPeers_)
    ++host->peerCount;  // room for this request, whatever the window's last fit left free
  return 0;  // ENet handles the datagram as usual
}

void EnetTransport::socketDrained(void* raw) {
  auto* self = static_cast<EnetTransport*>(raw);
  if (servicing != self || !self->lastSender_) return;
  self->holdAcks(self->lastSender_);
  self->lastSender_ = nullptr;
}

void EnetTransport::sweepHandshakes() {
  if (options_.bindAddress.empty() || (options_.handshakeTimeoutMs == 0 && options_.maxPendingPerAddress == 0)) return;
  enet_uint32 now = enet_time_get();
  if (ENET_TIME_DIFFERENCE(now, lastHandshakeSweep_) < kHandshakeSweepMs) return;
  lastHandshakeSweep_ = now;
  pendingByHost_.clear();
  pendingTotal_ = 0;
  for (size_t slot = 0; slot < allocatedPeers_; ++slot) {
    ENetPeer& peer = host_->peers[slot];
    if (!handshaking(peer) || peer.data != nullptr) continue;  // only far ends that knock here
    Handshake& h = handshakes_[slot];
    if (h.connectId != peer.connectID) h = {peer.connectID, now};
    if (options_.handshakeTimeoutMs > 0 && ENET_TIME_DIFFERENCE(now, h.since) >= options_.handshakeTimeoutMs) {
      enet_peer_reset(&peer);  // it never became a connection: nobody is told
      ++handshakeTimeouts_;
      continue;
    }
    ++pendingByHost_[peer.address.host];
    ++pendingTotal_;
  }
}

// ---- backlog -----------------------------------------------------------------

void EnetTransport::packetFreed(ENetPacket* packet) {
  auto* backlog = static_cast<Backlog*>(packet->userData);
  if (!backlog) return;
  size_t cost = std::min(backlog->bytes, backlogCost(packet->dataLength));
  backlog->bytes -= cost;
  backlog->transport->shrank(backlog->slot, cost);
}

size_t EnetTransport::backlogCost(size_t size) { return size + kPacketOverhead; }

void EnetTransport::shrank(size_t slot, size_t bytes) {
  // Counted for the connection the slot serves now; a closed one is forgotten.
  if (!countShrinking_ || bytes == 0) return;
  ConnectionId id = idOf(&host_->peers[slot]);
  if (id == 0) return;
  Shrunk& s = shrunkBySlot_[slot];
  if (s.bytes == 0) {
    s.connection = id;
    shrunkSlots_.push_back(slot);
  } else if (s.connection != id) {
    shrunkEarlier_.emplace_back(s.connection, s.bytes);  // the slot serves another connection now
    s = {id, 0};
  }
  s.bytes += bytes;
}

void EnetTransport::takeShrunk(std::vector<std::pair<ConnectionId, size_t>>& out) {
  countShrinking_ = true;
  out.swap(shrunkEarlier_);
  shrunkEarlier_.clear();
  for (size_t slot : shrunkSlots_) {
    Shrunk& s = shrunkBySlot_[slot];
    out.emplace_back(s.connection, s.bytes);
    s.bytes = 0;
  }
  shrunkSlots_.clear();
}

size_t EnetTransport::backlogBytes(ConnectionId connection) const {
  auto it = peers_.find(connection);
  return it == peers_.end() ? 0 : backlog_[size_t(it->second.peer - host_->peers)].bytes;
}

void EnetTransport::closeBacklogged(ConnectionId connection, ENetPeer* peer) {
  peers_.erase(connection);
  peer->data = nullptr;
  if (!held_.empty()) dropHeldAcks(peer);
  // At once, not after the queue: the queue is the trouble. ENet frees it now.
  enet_peer_disconnect(peer, kBehind);
  closing_.insert(peer);
  TransportEvent event;
  set(event, TransportEvent::Kind::Disconnected, connection, DisconnectReason::Backlogged);
  closedHere_.push_back(std::move(event));
}

int EnetTransport::pass(void* raw) {
  auto* e = static_cast<ENetEvent*>(raw);
  // Messages queued since the last flush leave at the start of the pass:
  // acknowledgements waiting for them go along.
  releaseAcks(false);
  DatagramBatch::Scope batched(*batch_);  // what the pass sends leaves as it ends
  int result;
  if (!host_->intercept) {
    result = enet_host_service(host_, e, 0);
  } else {
    EnetTransport* outer = servicing;
    servicing = this;
    lastSender_ = nullptr;
    result = enet_host_service(host_, e, 0);
    if (lastSender_) holdAcks(lastSender_);  // when ENet returned before its sending pass
    lastSender_ = nullptr;
    servicing = outer;
  }
  capResendIntervals();
  return result;
}

void EnetTransport::capResendIntervals() {
  // ENet doubles a message's resend interval at each loss without bound: on
  // a lossy link a few losses in a row leave it unsent for many seconds (the
  // reliable channel stalls behind it), and once the interval passes the
  // timeout the connection is given up though acknowledgements still come.
  // Held to a few round trips, resends go on; a peer is given up only when
  // nothing has been acknowledged for the whole timeout.
  enet_uint32 now = enet_time_get();
  if (ENET_TIME_DIFFERENCE(now, lastResendCap_) < kResendCapEveryMs) return;
  lastResendCap_ = now;
  for (size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer& peer = host_->peers[i];
    if (peer.state != ENET_PEER_STATE_CONNECTED || enet_list_empty(&peer.sentReliableCommands)) continue;
    enet_uint32 cap = std::max<enet_uint32>(kLongestResendMs, 2 * (peer.roundTripTime + 4 * peer.roundTripTimeVariance));
    for (ENetListIterator it = enet_list_begin(&peer.sentReliableCommands); it != enet_list_end(&peer.sentReliableCommands);
         it = enet_list_next(it)) {
      auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
      command->roundTripTimeout = std::min(command->roundTripTimeout, cap);
    }
    // ENet looks for due resends only from this moment on.
    auto* first = reinterpret_cast<ENetOutgoingCommand*>(enet_list_front(&peer.sentReliableCommands));
    enet_uint32 due = first->sentTime + first->roundTripTimeout;
    if (ENET_TIME_LESS(due, peer.nextTimeout)) peer.nextTimeout = due;
  }
}

int EnetTransport::service(void* raw, uint32_t timeoutMs) {
  int got = pass(raw);
  if (got != 0 || timeoutMs == 0) return got;
  // ENet would wait inside its own call, with this pass's sends still in the
  // batch; the wait happens here instead, after they left.
  if (!inputWaiting()) {
    pollfd socket{int(host_->socket), POLLIN, 0};
    if (::poll(&socket, 1, int(timeoutMs)) <= 0) return 0;
  }
  return pass(raw);
}

void EnetTransport::holdAcks(ENetPeer* peer) {
  if (peer->state != ENET_PEER_STATE_CONNECTED || enet_list_empty(&peer->acknowledgements)) return;
  size_t slot = size_t(peer - host_->peers);
  HeldAcks& h = held_[slot];
  if (!enet_list_empty(&h.list) && h.connectId != peer->connectID) dropHeldAcks(peer);
  if (enet_list_empty(&h.list)) {
    h.since = enet_time_get();
    h.connectId = peer->connectID;
    holding_.push_back(slot);
  }
  enet_list_move(enet_list_end(&h.list), enet_list_front(&peer->acknowledgements),
                 enet_list_back(&peer->acknowledgements));
}

void EnetTransport::dropHeldAcks(ENetPeer* peer) {
  HeldAcks& h = held_[size_t(peer - host_->peers)];
  while (!enet_list_empty(&h.list)) enet_free(enet_list_remove(enet_list_begin(&h.list)));
}

void EnetTransport::releaseAcks(bool all) {
  if (holding_.empty()) return;
  enet_uint32 now = enet_time_get();
  size_t kept = 0;
  for (size_t slot : holding_) {
    HeldAcks& h = held_[slot];
    ENetPeer* peer = &host_->peers[slot];
    if (enet_list_empty(&h.list)) continue;
    bool samePeer = peer->connectID == h.connectId && peer->state != ENET_PEER_STATE_DISCONNECTED &&
                    peer->state != ENET_PEER_STATE_ZOMBIE;
    if (!samePeer) {
      dropHeldAcks(peer);  // the connection is gone; its acknowledgements with it
      continue;
    }
    bool due = all || peer->state != ENET_PEER_STATE_CONNECTED || !enet_list_empty(&peer->outgoingCommands) ||
               ENET_TIME_DIFFERENCE(now, h.since) >= options_.ackHoldMs;
    if (!due) {
      holding_[kept++] = slot;
      continue;
    }
    enet_list_move(enet_list_begin(&peer->acknowledgements), enet_list_front(&h.list), enet_list_back(&h.list));
  }
  holding_.resize(kept);
}
uint32_t EnetTransport::datagramsSent() const { return host_->totalSentPackets; }
uint32_t EnetTransport::datagramsReceived() const { return host_->totalReceivedPackets; }

ConnectionId EnetTransport::adopt(ENetPeer* peer) {
  ConnectionId id = options_.connectionIds ? options_.connectionIds->fetch_add(1) : nextId_++;
  peer->data = reinterpret_cast<void*>(uintptr_t(id));
  peers_[id] = {peer, false};
  backlog_[size_t(peer - host_->peers)].bytes = 0;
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
  return adopt(peer);
}

bool EnetTransport::translate(const void* raw, TransportEvent& event) {
  const ENetEvent& e = *static_cast<const ENetEvent*>(raw);
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      ConnectionId id = idOf(e.peer);
      if (id == 0) id = adopt(e.peer);  // an incoming connection
      // ENet slows a peer's unreliable sends when its round trips grow past
      // their usual spread; held acknowledgements make them spread by design,
      // so the far end is told not to slow down (this is sent to it and
      // applies to this side too).
      if (!held_.empty())
        enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION,
                                     0);
      auto known = peers_.find(id);
      if (known == peers_.end()) return false;
      known->second.established = true;
      set(event, TransportEvent::Kind::Connected, id, {});
      return true;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      ConnectionId id = idOf(e.peer);
      e.peer->data = nullptr;
      if (!held_.empty()) dropHeldAcks(e.peer);
      auto known = id == 0 ? peers_.end() : peers_.find(id);
      if (known == peers_.end()) return false;  // closed here already
      bool wasEstablished = known->second.established;
      peers_.erase(known);
      DisconnectReason reason = !wasEstablished      ? DisconnectReason::ConnectFailed
                                : e.data == kGoodbye ? DisconnectReason::Closed
                                : e.data == kBehind  ? DisconnectReason::Backlogged
                                                     : DisconnectReason::TimedOut;
      set(event, TransportEvent::Kind::Disconnected, id, reason);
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
  if (!closedHere_.empty()) {
    event = std::move(closedHere_.front());
    closedHere_.erase(closedHere_.begin());
    return true;
  }
  if (pending_) {
    ENetEvent e = pending_->event;
    pending_.reset();
    if (translate(&e, event)) return true;
  }
  ENetEvent e;
  for (;;) {
    while (enet_host_check_events(host_, &e) > 0)
      if (translate(&e, event)) return true;
    if (passesThisRound_ >= kPassesPerRound) return false;
    ++passesThisRound_;
    enet_uint32 before = host_->totalReceivedPackets;
    int got = service(&e, 0);
    // ENet reads at most so many datagrams a pass; a busy socket has more
    // waiting, which would pile up round after round. A flood still ends the
    // round after a few passes, so answers go out.
    if (host_->totalReceivedPackets - before < kReadsPerPass) passesThisRound_ = kPassesPerRound;
    if (got > 0 && translate(&e, event)) return true;
  }
}

void EnetTransport::wait(uint32_t milliseconds) {
  if (pending_) return;
  ENetEvent e;
  if (enet_host_check_events(host_, &e) > 0 || service(&e, milliseconds) > 0)
    pending_ = std::make_unique<Pending>(Pending{e});
  passesThisRound_ = kPassesPerRound;  // that was this round's pass
}

bool EnetTransport::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  auto it = peers_.find(connection);
  if (it == peers_.end() || !it->second.established) return false;
  ENetPeer* peer = it->second.peer;
  Backlog& slot = backlog_[size_t(peer - host_->peers)];
  size_t& backlog = slot.bytes;
  size_t cost = backlogCost(data.size());
  if (size_t bound = options_.maxBacklogBytes; bound > 0) {
    // A far end that falls behind loses its movement first; one that stays
    // behind until even reliable messages would pass the bound is let go.
    if (channel == Channel::Unreliable && backlog + cost > bound / 2) {
      ++droppedBehind_;
      shrank(slot.slot, cost);  // never added here; an owner counting what it sent takes it off
      return true;  // lost on the way, as unreliable messages may be
    }
    if (backlog + cost > bound) {
      closeBacklogged(connection, peer);
      return false;
    }
  }
  enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
  ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
  if (!packet) return false;
  packet->userData = &slot;
  packet->freeCallback = packetFreed;
  backlog += cost;
  if (enet_peer_send(peer, channel == Channel::Reliable ? 0 : 1, packet) != 0) {
    enet_packet_destroy(packet);  // takes its cost back off
    return false;
  }
  peakBacklog_ = std::max(peakBacklog_, backlog);
  return true;
}

void EnetTransport::disconnect(ConnectionId connection) {
  auto it = peers_.find(connection);
  if (it == peers_.end()) return;
  ENetPeer* peer = it->second.peer;
  peer->data = nullptr;
  if (it->second.established) {
    // Later: what is queued (a last answer) still goes out before the goodbye.
    enet_peer_disconnect_later(peer, kGoodbye);
    closing_.insert(peer);
  } else {
    if (!held_.empty()) dropHeldAcks(peer);
    enet_peer_reset(peer);
  }
  peers_.erase(it);
}

bool EnetTransport::windowed() const { return allocatedPeers_ > 2 * kPeerWindowHeadroom; }

void EnetTransport::fitPeerWindow() {
  if (!windowed()) return;
  enet_uint32 now = enet_time_get();
  if (ENET_TIME_DIFFERENCE(now, lastWindowFit_) < kPeerWindowFitMs) return;
  lastWindowFit_ = now;
  size_t top = host_->peerCount;
  while (top > 0 && host_->peers[top - 1].state == ENET_PEER_STATE_DISCONNECTED) --top;
  host_->peerCount = std::min(allocatedPeers_, top + kPeerWindowHeadroom);
}

void EnetTransport::beginRound() {
  sweepHandshakes();
  fitPeerWindow();
  passesThisRound_ = 0;
}

void EnetTransport::flush() {
  beginRound();
  releaseAcks(false);
  DatagramBatch::Scope batched(*batch_);
  enet_host_flush(host_);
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
  releaseAcks(true);
  // A goodbye waits for what was sent before it to be acknowledged; a far end
  // that holds its acknowledgements, or lost them, is told at half time
  // anyway instead of timing out later.
  auto halfTime = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds / 2);
  bool toldAll = false;
  ENetEvent e;
  while (!allGone() && std::chrono::steady_clock::now() < deadline) {
    if (!toldAll && std::chrono::steady_clock::now() >= halfTime) {
      toldAll = true;
      for (ENetPeer* peer : closing)
        if (peer->state == ENET_PEER_STATE_DISCONNECT_LATER) enet_peer_disconnect(peer, kGoodbye);
    }
    if (service(&e, 10) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    releaseAcks(true);
  }
  for (ENetPeer* peer : closing)
    if (peer->state != ENET_PEER_STATE_DISCONNECTED) {
      if (!held_.empty()) dropHeldAcks(peer);
      enet_peer_reset(peer);
    }
}

std::string EnetTransport::describe(ConnectionId connection) const {
  auto it = peers_.find(connection);
  if (it == peers_.end()) return "?";
  char ip[64] = "?";
  enet_address_get_host_ip(&it->second.peer->address, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(it->second.peer->address.port);
}

}  // namespace qv::net
