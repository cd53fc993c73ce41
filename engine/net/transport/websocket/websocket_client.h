#pragma once
// A client's WebSocket transport for native programs: the same frames as the
// browser's (stream_frames.h), to the service's WebSocket port. It runs on its
// owner's thread alone: poll() and flush() move its sockets on, never block.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/transport/transport.h"

namespace qv::net {

struct WebSocketClientOptions {
  // The local IP address to connect from; empty: any.
  std::string bindAddress;
  // Larger frames from the service close the connection.
  size_t maxMessageBytes = 64 * 1024;
  // What may wait to be written; past half movement is dropped, past the
  // whole the connection is let go (Backlogged).
  size_t maxBacklogBytes = 1 << 20;
  uint32_t handshakeTimeoutMs = 5000;
  // The kernel's receive buffer; 0 keeps its own (a slow device, for tests).
  int receiveBufferBytes = 0;
  // A closing connection gets this long to send what is queued and its close.
  uint32_t closeTimeoutMs = 1000;
};

class WebSocketClientTransport final : public ClientTransport {
 public:
  explicit WebSocketClientTransport(WebSocketClientOptions options = {});
  ~WebSocketClientTransport() override;
  WebSocketClientTransport(const WebSocketClientTransport&) = delete;
  WebSocketClientTransport& operator=(const WebSocketClientTransport&) = delete;

  bool poll(TransportEvent& event) override;
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override;
  void disconnect(ConnectionId connection) override;
  void flush() override;
  std::string describe(ConnectionId connection) const override;
  // "ws://HOST:PORT[/PATH]"; 0 when it is not of that form.
  ConnectionId connect(std::string_view address) override;

  size_t connectionCount() const;
  uint64_t replacedBehind() const;  // movement that took an older one's place

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::net
