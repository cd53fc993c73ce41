/*
 * Carries messages over the page's WebSocket. The free functions pass the browser's callbacks to
 * the transport by socket handle, where onOpen, onMessage and onClose turn them into events that
 * poll() hands out in order. send() looks at the browser's unsent bytes first, and drops movement
 * or gives the connection up when too many wait. An entry in sockets_ marks a live socket: once it
 * is erased, calls for its handle find nothing.
 */
#include "engine/net/transport/web/websocket_transport.h"

#include <emscripten/websocket.h>

#include <cstring>

#include "engine/net/transport/address.h"
#include "engine/net/transport/stream_frames.h"

namespace qv::net {

namespace {

BrowserWebSocketTransport* owner(void* userData) { return static_cast<BrowserWebSocketTransport*>(userData); }

EM_BOOL opened(int, const EmscriptenWebSocketOpenEvent* e, void* user) {
  owner(user)->onOpen(e->socket);
  return EM_TRUE;
}

EM_BOOL received(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
  owner(user)->onMessage(e->socket, e->data, e->numBytes, e->isText);
  return EM_TRUE;
}

// The browser follows an error with a close; the close reports both.
EM_BOOL failed(int, const EmscriptenWebSocketErrorEvent*, void*) { return EM_TRUE; }

EM_BOOL closed(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
  owner(user)->onClose(e->socket, !e->wasClean);
  return EM_TRUE;
}

constexpr unsigned short kNormalClosure = 1000;
constexpr unsigned short kGoingAway = 1001;

}  // namespace

BrowserWebSocketTransport::BrowserWebSocketTransport(WebSocketOptions options) : options_(options) {}

BrowserWebSocketTransport::~BrowserWebSocketTransport() {
  while (!sockets_.empty()) close(sockets_.begin(), kGoingAway);
}

ConnectionId BrowserWebSocketTransport::connect(std::string_view address) {
  std::string url = webSocketUrl(address);
  if (url.empty() || !emscripten_websocket_is_supported()) return 0;
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  // Points into url, which therefore has to outlive emscripten_websocket_new.
  attributes.url = url.c_str();
  attributes.protocols = nullptr;
  attributes.createOnMainThread = EM_TRUE;
  EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  // Zero or less is a failure; the caller gets 0, which no connection has, as ids count from 1.
  if (socket <= 0) return 0;
  // The callbacks get this as their user data, so the transport must stay at its address while a
  // socket lives.
  emscripten_websocket_set_onopen_callback(socket, this, opened);
  emscripten_websocket_set_onmessage_callback(socket, this, received);
  emscripten_websocket_set_onerror_callback(socket, this, failed);
  emscripten_websocket_set_onclose_callback(socket, this, closed);
  ConnectionId id = nextId_++;
  sockets_[socket] = Socket{id, url, false};
  return id;
}

void BrowserWebSocketTransport::onOpen(int socket) {
  auto it = sockets_.find(socket);
  if (it == sockets_.end()) return;
  // From here on send() takes messages for it; before, it returns false.
  it->second.open = true;
  TransportEvent e;
  e.kind = TransportEvent::Kind::Connected;
  e.connection = it->second.id;
  events_.push_back(std::move(e));
}

void BrowserWebSocketTransport::onMessage(int socket, const uint8_t* data, size_t size, bool text) {
  auto it = sockets_.find(socket);
  if (it == sockets_.end()) return;
  // The protocol is binary; text, an oversized frame or one that names no
  // channel is no message of it.
  auto unframed = text ? std::nullopt : unframe({data, size});
  // A frame of the channel byte alone counts as dropped too. The bound is on the message without
  // that byte: at 4096, a frame of 4097 bytes still passes.
  if (!unframed || unframed->message.empty() || unframed->message.size() > options_.maxMessageBytes) {
    ++droppedFrames_;
    return;
  }
  TransportEvent e;
  e.kind = TransportEvent::Kind::Received;
  e.connection = it->second.id;
  e.channel = unframed->channel;
  // Copied, as the message is only a view into the buffer of this callback.
  e.data.assign(unframed->message.begin(), unframed->message.end());
  events_.push_back(std::move(e));
}

void BrowserWebSocketTransport::onClose(int socket, bool wasError) {
  auto it = sockets_.find(socket);
  if (it == sockets_.end()) return;
  TransportEvent e;
  e.kind = TransportEvent::Kind::Disconnected;
  e.connection = it->second.id;
  // A socket that never opened failed to connect, however it was closed. Once open, an unclean
  // close is told as TimedOut and a clean one as Closed.
  e.reason = !it->second.open ? DisconnectReason::ConnectFailed
             : wasError       ? DisconnectReason::TimedOut
                              : DisconnectReason::Closed;
  events_.push_back(std::move(e));
  emscripten_websocket_delete(socket);
  sockets_.erase(it);
}

bool BrowserWebSocketTransport::poll(TransportEvent& event) {
  if (events_.empty()) return false;
  event = std::move(events_.front());
  events_.pop_front();
  return true;
}

bool BrowserWebSocketTransport::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  for (auto it = sockets_.begin(); it != sockets_.end(); ++it) {
    if (it->second.id != connection) continue;
    if (!it->second.open) return false;
    unsigned long long unsent = 0;
    emscripten_websocket_get_buffered_amount(it->first, &unsent);
    // Measured before this message is added, so one message may carry the total past the bound;
    // the next send closes if it is still over. The event is queued here because close() makes
    // none.
    if (unsent > options_.maxBacklogBytes) {
      TransportEvent e;
      e.kind = TransportEvent::Kind::Disconnected;
      e.connection = connection;
      e.reason = DisconnectReason::Backlogged;
      events_.push_back(std::move(e));
      close(it, kGoingAway);
      return false;
    }
    // A newer position follows soon; this one would only wait behind the rest.
    if (channel == Channel::Unreliable && unsent > options_.unreliableBacklogBytes) {
      ++droppedUnreliable_;
      // True although nothing went out: the connection still stands, and false would read as gone.
      return true;
    }
    frame_.clear();
    frameMessage(channel, data, frame_);
    return emscripten_websocket_send_binary(it->first, frame_.data(), uint32_t(frame_.size())) ==
           EMSCRIPTEN_RESULT_SUCCESS;
  }
  return false;
}

// Ends a socket from this side, without an event. The erase invalidates the iterator, so callers
// return at once or, as the destructor does, take begin() afresh.
void BrowserWebSocketTransport::close(std::map<int, Socket>::iterator it, unsigned short code) {
  // Deleting drops the callbacks, so nothing of this socket reaches us after.
  emscripten_websocket_close(it->first, code, "");
  emscripten_websocket_delete(it->first);
  sockets_.erase(it);
}

void BrowserWebSocketTransport::disconnect(ConnectionId connection) {
  for (auto it = sockets_.begin(); it != sockets_.end(); ++it)
    if (it->second.id == connection) return close(it, kNormalClosure);
}

std::string BrowserWebSocketTransport::describe(ConnectionId connection) const {
  for (const auto& [handle, s] : sockets_)
    if (s.id == connection) return s.url;
  // The url goes with its entry, so a closed or unknown connection is named by its id.
  return "websocket:" + std::to_string(connection);
}

}  // namespace qv::net
