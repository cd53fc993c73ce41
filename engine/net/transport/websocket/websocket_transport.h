#pragma once
// The service's WebSocket front: browsers (and native clients that ask for it)
// connect over TCP, upgrade to a WebSocket, and exchange binary frames of the
// stream framing (stream_frames.h). One I/O thread serves every socket and
// hands events to the owner's thread in batches, as the ENet shards do; the
// owner (the service core) sees one more Transport.
//
// A connection counts as a handshake from its TCP accept until its first
// frame: only then is it reported Connected, so the upgrade and the first
// protocol message share one timeout and one per-address bound, and the core
// never sees a half-open one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/transport/doorbell.h"
#include "engine/net/transport/transport.h"

namespace qv::net {

struct WebSocketOptions {
  std::string bindAddress = "0.0.0.0";
  uint16_t port = 0;  // 0: any free port (see port())
  size_t connectionLimit = 4000;  // handshakes included
  // Larger frames close the connection: a stream cannot skip them.
  size_t maxMessageBytes = 4096;
  uint32_t handshakeTimeoutMs = 3000;
  // Handshakes at once from one IP address; more are closed at once.
  size_t maxPendingPerAddress = 16;
  // What may wait for one connection, queued or being written; past half
  // movement to it is dropped, past the whole it is let go (Backlogged).
  size_t maxBacklogBytes = 1 << 20;
  // The kernel's send buffer per socket, kept small so that what a slow
  // reader has not taken waits here, where stale movement is replaced.
  int sendBufferBytes = 64 * 1024;
  // The upgrade request's header, at most.
  size_t maxRequestBytes = 8 * 1024;
  // Messages of one connection handed to the owner and not yet taken, at
  // most (and one more message): past it the socket is not read until the
  // owner catches up, so TCP slows the far end. 0: no bound.
  size_t maxInboxBytes = 64 * 1024;
  // A closing connection gets this long to take what is queued and the close.
  uint32_t closeTimeoutMs = 1000;
  // Rung when events are handed over; null: one of its own.
  std::shared_ptr<Doorbell> doorbell;
};

class WebSocketTransport final : public Transport {
 public:
  // nullptr (and error set) when the port cannot be bound.
  static std::unique_ptr<WebSocketTransport> create(const WebSocketOptions& options, std::string* error = nullptr);
  // Stops the I/O thread; sockets are closed without goodbyes.
  ~WebSocketTransport() override;
  WebSocketTransport(const WebSocketTransport&) = delete;
  WebSocketTransport& operator=(const WebSocketTransport&) = delete;

  // The owner's side, all on one thread.
  bool poll(TransportEvent& event) override;
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override;
  void disconnect(ConnectionId connection) override;
  void flush() override;
  std::string describe(ConnectionId connection) const override;
  // Queued for the connection and not yet written to its socket.
  size_t backlogBytes(ConnectionId connection) const override;
  TransportKind kind(ConnectionId) const override { return TransportKind::WebSocket; }

  // Blocks up to milliseconds until events are handed over.
  void wait(uint32_t milliseconds);
  // Closes every connection gracefully, waiting up to milliseconds for the
  // goodbyes, and stops the I/O thread.
  void shutdown(uint32_t milliseconds);
  uint16_t port() const;
  size_t connectionCount() const;  // reported Connected and not yet gone
  // Counted on the I/O thread, read at any time.
  size_t pendingCount() const;     // handshakes under way
  size_t peakBacklogBytes() const;
  uint64_t replacedBehind() const;  // movement that took an older one's place
  uint64_t droppedBehind() const;   // movement dropped: the connection was far behind
  size_t inboxBytes() const;        // messages handed over, not yet taken by the owner

 private:
  struct Impl;
  explicit WebSocketTransport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::net
