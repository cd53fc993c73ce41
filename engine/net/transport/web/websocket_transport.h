#pragma once
// The browser's client transport: the page's WebSocket (emscripten's
// websocket API), one binary frame per protocol message in each direction,
// framed as every stream transport frames them (stream_frames.h).
// A stream has one channel; what is sent unreliable (movement) is dropped
// while the socket still holds unsent data past a bound, so a slow link
// carries fresh positions instead of a growing queue. The browser calls back
// between frames; the events wait here until the owner polls.
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/net/transport/transport.h"

namespace qv::net {

struct WebSocketOptions {
  size_t maxMessageBytes = 4096;        // larger frames from the service are dropped
  size_t unreliableBacklogBytes = 16 * 1024;  // unsent data past which movement is dropped
  size_t maxBacklogBytes = 1024 * 1024;       // past this the connection is let go (Backlogged)
};

class BrowserWebSocketTransport final : public ClientTransport {
 public:
  explicit BrowserWebSocketTransport(WebSocketOptions options = {});
  ~BrowserWebSocketTransport() override;
  BrowserWebSocketTransport(const BrowserWebSocketTransport&) = delete;
  BrowserWebSocketTransport& operator=(const BrowserWebSocketTransport&) = delete;

  // address: see webSocketUrl (ws://, wss:// or host:port).
  ConnectionId connect(std::string_view address) override;
  bool poll(TransportEvent& event) override;
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override;
  void disconnect(ConnectionId connection) override;
  std::string describe(ConnectionId connection) const override;

  // Frames refused since the start: too large, or text.
  size_t droppedFrames() const { return droppedFrames_; }
  size_t droppedUnreliable() const { return droppedUnreliable_; }

  // The browser's callbacks (not for callers).
  void onOpen(int socket);
  void onMessage(int socket, const uint8_t* data, size_t size, bool text);
  void onClose(int socket, bool wasError);

 private:
  struct Socket {
    ConnectionId id = 0;
    std::string url;
    bool open = false;
  };
  void close(std::map<int, Socket>::iterator it, unsigned short code);

  WebSocketOptions options_;
  std::map<int, Socket> sockets_;  // by the browser's socket handle
  std::deque<TransportEvent> events_;
  std::vector<uint8_t> frame_;  // the frame being sent, kept for its capacity
  ConnectionId nextId_ = 1;
  size_t droppedFrames_ = 0, droppedUnreliable_ = 0;
};

}  // namespace qv::net
