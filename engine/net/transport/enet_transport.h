#pragma once
// ENet over UDP. Channel 0 is reliable and ordered, channel 1 unreliable and
// sequenced. One object serves one UDP socket with any number of peers: the
// service listens on a port, a client (or a load generator) connects out.
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/net/transport/address.h"
#include "engine/net/transport/transport.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;

namespace qv::net {

class DatagramBatch;

struct EnetOptions {
  std::string bindAddress;  // empty: do not bind (client); "0.0.0.0": every interface
  uint16_t port = 0;        // 0 with a bind address: any free port (see port())
  size_t peerLimit = 1;     // at most 4095
  size_t maxPacketBytes = 64 * 1024;  // larger packets are refused by ENet itself
  // A peer is dropped once nothing it was sent has been acknowledged for this
  // long, however often ENet resent it meanwhile (not after a count of resends).
  uint32_t timeoutMs = 15000;
  bool checksums = true;              // CRC32 on every datagram; both ends must agree
  // Kernel socket buffers; 0 keeps ENet's 256 KiB. A busy service needs more,
  // or bursts overflow the receive buffer and reliable traffic waits for
  // resends. The kernel caps it (net.core.rmem_max / wmem_max).
  int socketBufferBytes = 0;
  // Lets several transports (one per thread) listen on the same port; the
  // kernel spreads the far ends over them by address.
  bool reusePort = false;
  // Acknowledgements for a connection wait up to this long for a message to
  // the same connection to ride in, instead of a datagram of their own each.
  // 0: they go out on the next socket pass, as ENet does by itself. Held
  // acknowledgements raise the far end's round-trip estimate by as much.
  uint32_t ackHoldMs = 0;
  // Reads the socket with one system call per batch of waiting datagrams and
  // sends each pass's datagrams with one; false: a call per datagram.
  bool batchSocketCalls = true;
  // Transports serving one service draw connection ids from one counter, so
  // the ids stay unique among them; null: this transport counts alone.
  std::shared_ptr<std::atomic<ConnectionId>> connectionIds;

  // What one connection may hold here: messages queued for it and those sent
  // but not yet acknowledged, in bytes (with ENet's bookkeeping). Past half of
  // it unreliable messages to it are dropped; a message that would take it
  // past the whole closes the connection (DisconnectReason::Backlogged).
  // 0: no bound.
  size_t maxBacklogBytes = 1 << 20;
  // Connections that knock but never finish the handshake are dropped after
  // this long (ENet itself waits up to 30 s); 0: ENet's own timing.
  uint32_t handshakeTimeoutMs = 3000;
  // Unfinished handshakes from one IP address at once; further requests from
  // it are ignored until some finish or time out. 0: no bound.
  size_t maxPendingPerAddress = 16;
};

class EnetTransport final : public ClientTransport {
 public:
  // nullptr (and error set) when the socket cannot be made or bound.
  static std::unique_ptr<EnetTransport> create(const EnetOptions& options, std::string* error = nullptr);
  ~EnetTransport() override;
  EnetTransport(const EnetTransport&) = delete;
  EnetTransport& operator=(const EnetTransport&) = delete;

  bool poll(TransportEvent& event) override;
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override;
  void disconnect(ConnectionId connection) override;
  void flush() override;
  // Starts the next round as flush() does, but leaves the sending to the
  // first pass of poll(), which sends before it reads: a walk over every
  // peer fewer for an owner that polls right after.
  void beginRound();
  std::string describe(ConnectionId connection) const override;
  ConnectionId connect(std::string_view address) override;  // "host:port"

  // Blocks up to milliseconds for traffic; the event it brings is kept for poll().
  void wait(uint32_t milliseconds);
  // Closes every connection gracefully, serving the socket up to milliseconds
  // so the goodbyes get out and are acknowledged.
  void shutdown(uint32_t milliseconds);
  uint16_t port() const;
  // The UDP socket, for waiting on it together with other descriptors.
  int socketHandle() const;
  // Milliseconds until held acknowledgements fall due; -1 when none are held.
  int msUntilAcksDue() const;
  // Datagrams already read off the socket and not yet handled: while true,
  // waiting on socketHandle() may sleep past them.
  bool inputWaiting() const;
  // UDP datagrams since creation (wraps after 2^32), for load measurements.
  uint32_t datagramsSent() const;
  uint32_t datagramsReceived() const;
  // System calls made on the socket to send and receive.
  uint64_t socketCalls() const;
  size_t connectionCount() const { return peers_.size(); }
  // Handshakes from far ends that have not finished yet.
  size_t pendingCount() const { return pendingTotal_; }
  size_t backlogBytes(ConnectionId connection) const override;
  // What a message of size bytes adds to its connection's backlog.
  static size_t backlogCost(size_t size);
  // Hands over, and forgets, how much each connection's backlog shrank since
  // the last call (what was taken, and what was dropped unsent), for an owner
  // on another thread that counts backlogs by what it sent.
  void takeShrunk(std::vector<std::pair<ConnectionId, size_t>>& out);
  // The largest backlog any connection has had (see maxBacklogBytes).
  size_t peakBacklogBytes() const { return peakBacklog_; }
  // Unreliable messages dropped because their connection was behind.
  uint64_t droppedBehind() const { return droppedBehind_; }
  // Far ends dropped for not finishing their handshake in time.
  uint64_t handshakeTimeouts() const { return handshakeTimeouts_; }
  TransportKind kind(ConnectionId) const override { return TransportKind::Enet; }

 private:
  struct HeldAcks;
  EnetTransport(_ENetHost* host, const EnetOptions& options);
  ConnectionId adopt(_ENetPeer* peer);
  bool translate(const void* enetEvent, TransportEvent& event);
  // One pass over the socket (and the peers), as enet_host_service does.
  int service(void* enetEvent, uint32_t timeoutMs);
  // One pass of enet_host_service that never blocks.
  int pass(void* enetEvent);
  static int interceptReceived(_ENetHost* host, void* enetEvent);
  // The socket had nothing more: the pass's last sender's acknowledgements
  // are held before ENet sends.
  static void socketDrained(void* self);
  void holdAcks(_ENetPeer* peer);
  void releaseAcks(bool all);
  void dropHeldAcks(_ENetPeer* peer);
  void fitPeerWindow();
  void capResendIntervals();
  bool windowed() const;
  // Drops handshakes that took too long and recounts those per address.
  void sweepHandshakes();
  static void packetFreed(_ENetPacket* packet);
  void closeBacklogged(ConnectionId connection, _ENetPeer* peer);

  _ENetHost* host_;
  EnetOptions options_;
  ConnectionId nextId_ = 1;
  struct Known {
    _ENetPeer* peer;
    bool established;  // false while still connecting out
  };
  std::unordered_map<ConnectionId, Known> peers_;
  std::set<_ENetPeer*> closing_;              // closed here, goodbye not yet acknowledged
  // One socket pass per round: poll() reads the socket once (more often only
  // when a pass could not empty it), then only what that brought; flush() and
  // wait() start the next round. Every pass walks all peers, so fewer passes
  // is what keeps a full service cheap.
  int passesThisRound_ = 0;
  struct Pending;
  std::unique_ptr<Pending> pending_;  // an event caught by wait()
  std::unique_ptr<DatagramBatch> batch_;  // serves ENet's socket calls in passes
  std::vector<HeldAcks> held_;        // by peer slot, when acknowledgements are held
  std::vector<size_t> holding_;       // slots whose held list is not empty
  _ENetPeer* lastSender_ = nullptr;   // of the datagram ENet handled last in this pass
  size_t allocatedPeers_ = 0;
  uint32_t lastWindowFit_ = 0;
  uint32_t lastResendCap_ = 0;
  // Backlog per peer slot; queued packets point at their slot's count.
  struct Backlog {
    EnetTransport* transport = nullptr;
    size_t slot = 0;
    size_t bytes = 0;
  };
  std::vector<Backlog> backlog_;
  void shrank(size_t slot, size_t bytes);
  // How much each slot's backlog shrank since takeShrunk(), and for which
  // connection; the slots that shrank; what shrank for a slot's previous one.
  struct Shrunk {
    ConnectionId connection = 0;
    size_t bytes = 0;
  };
  std::vector<Shrunk> shrunkBySlot_;
  std::vector<size_t> shrunkSlots_;
  std::vector<std::pair<ConnectionId, size_t>> shrunkEarlier_;
  bool countShrinking_ = false;  // from the first takeShrunk() on
  size_t peakBacklog_ = 0;
  uint64_t droppedBehind_ = 0;
  uint64_t handshakeTimeouts_ = 0;
  std::vector<TransportEvent> closedHere_;  // reported by the next poll()
  // Unfinished incoming handshakes: since when, per slot (and its connect id).
  struct Handshake {
    uint32_t connectId = 0;
    uint32_t since = 0;
  };
  std::vector<Handshake> handshakes_;
  std::unordered_map<uint32_t, size_t> pendingByHost_;  // IPv4 address in network order
  size_t pendingTotal_ = 0;
  uint32_t lastHandshakeSweep_ = 0;
};

// A frame at 60 Hz and a little: what came in during one frame is
// acknowledged with the next frame's messages, or alone a frame later.
constexpr uint32_t kClientAckHoldMs = 20;

// What every client's transport starts from (the game's and the load
// generator's): connecting out, not bound, acknowledgements held.
EnetOptions clientEnetOptions(size_t connections = 1);

}  // namespace qv::net
