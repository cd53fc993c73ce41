/*
 * Runs client WebSocket connections on the owner's thread: handlers run only while poll() or
 * flush() runs the io_context, so nothing here locks. connect() starts a Connection, which
 * resolves, connects, upgrades and then reads frames into the event queue that poll() empties.
 * Each connection ends in finish(), which closes the socket, queues at most one Disconnected and
 * takes it out of the map. An owner that calls neither poll() nor flush() holds up reads, queued
 * writes and timeouts alike.
 */
#include "engine/net/transport/websocket/websocket_client.h"

#include <deque>
#include <map>

#include "engine/net/transport/address.h"
#include "engine/net/transport/websocket/frame_socket.h"

namespace qv::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct WebSocketClientTransport::Impl {
  class Connection;
  WebSocketClientOptions options;
  asio::io_context io{1};
  std::map<ConnectionId, std::shared_ptr<Connection>> connections;  // not yet gone
  std::deque<TransportEvent> events;
  ConnectionId nextId = 1;
  uint64_t replaced = 0;

  void run() {
    // Running out of work stops the context, and a stopped one runs nothing until restarted;
    // without this a later connect() would make no progress.
    if (io.stopped()) io.restart();
    io.poll();
  }
};

// One connection from name lookup to its end. Pending handlers hold a shared_ptr to it, so they
// may still run after finish() and have to heed finished_.
class WebSocketClientTransport::Impl::Connection : public FrameSocket<Connection> {
 public:
  Connection(Impl& impl, ConnectionId id, WebSocketAddress address)
      : FrameSocket(Stream(impl.io), impl.options.maxBacklogBytes),
        impl_(impl),
        id_(id),
        address_(std::move(address)),
        resolver_(impl.io),
        deadline_(impl.io) {}

  void start() {
    described_ = address_.host + ":" + std::to_string(address_.portOrDefault());
    resolver_.async_resolve(address_.host, std::to_string(address_.portOrDefault()),
                            [self = shared_from_this()](error_code ec, tcp::resolver::results_type found) {
                              if (self->finished_) return;
                              if (ec) return self->finish(DisconnectReason::ConnectFailed, true);
                              self->connectTo(found);
                            });
  }

  void queue(Channel channel, std::span<const uint8_t> message) {
    if (enqueue(channel, message) == StreamQueue::Push::Replaced) ++impl_.replaced;
  }

  // The owner closed it: no event follows; what is queued goes first.
  void closeHere() {
    // Keeps finish() from queueing Disconnected, even if a failed read or write ends the
    // connection first.
    told_ = true;
    if (finished_ || closing_) return;
    closing_ = true;
    // Without the upgrade there can be no closing handshake, so messages queued until now are lost
    // with the socket.
    if (!open_) return finish(DisconnectReason::Local, false);
    // Bounds the draining and the closing handshake together, so a far end that reads nothing
    // cannot hold the connection. Cancelling the timer gives an error code, which the handler
    // skips.
    deadline_.expires_after(std::chrono::milliseconds(impl_.options.closeTimeoutMs));
    deadline_.async_wait([self = shared_from_this()](error_code ec) {
      if (!ec) self->finish(DisconnectReason::Local, false);
    });
    // Starts the close at once when the queue is empty; during a write it does nothing, as that
    // write's handler calls it again.
    writeNext();
  }

  // Gone without a word (the transport is going away).
  void drop() { finish(DisconnectReason::Local, false); }

  const std::string& described() const { return described_; }

 private:
  // The base calls finish(), onFrame(), onBadFrame() and closed(), which are private here.
  friend class FrameSocket<Connection>;

  void connectTo(const tcp::resolver::results_type& found) {
    const std::string& from = impl_.options.bindAddress;
    if (!from.empty() || impl_.options.receiveBufferBytes > 0) {
      // A socket set up before connecting: its first far end only, as trying
      // others would reopen it without its setup.
      tcp::endpoint far = *found.begin();
      error_code ec;
      tcp::socket& socket = ws_.next_layer();
      socket.open(far.protocol(), ec);
      // Set before connecting, as TCP settles its window scaling in the opening handshake.
      if (!ec && impl_.options.receiveBufferBytes > 0)
        socket.set_option(asio::socket_base::receive_buffer_size(impl_.options.receiveBufferBytes), ec);
      if (!ec && !from.empty()) {
        auto local = asio::ip::make_address(from, ec);
        if (!ec) socket.bind(tcp::endpoint(local, 0), ec);
      }
      // One check covers the open, the option, the address and the bind, since each step runs only
      // while ec is clear.
      if (ec) return finish(DisconnectReason::ConnectFailed, true);
      socket.async_connect(far, [self = shared_from_this(), far](error_code ec) { self->connected(ec, far); });
      return;
    }
    asio::async_connect(ws_.next_layer(), found, [self = shared_from_this()](error_code ec, const tcp::endpoint& at) {
      self->connected(ec, at);
    });
  }

  void connected(error_code ec, const tcp::endpoint& at) {
    if (finished_) return;
    if (ec) return finish(DisconnectReason::ConnectFailed, true);
    described_ = endpointText(at);
    error_code ignored;
    ws_.next_layer().set_option(tcp::no_delay(true), ignored);
    // Comes before the handshake, so that the handshake timeout already applies to it.
    open(impl_.options.maxMessageBytes, std::chrono::milliseconds(impl_.options.handshakeTimeoutMs));
    // An IPv6 host needs brackets to set it apart from the port: ::1 with port 8080 becomes
    // [::1]:8080.
    std::string host = address_.host.find(':') != std::string::npos ? "[" + address_.host + "]" : address_.host;
    host += ":" + std::to_string(address_.portOrDefault());
    ws_.async_handshake(host, address_.path, [self = shared_from_this()](error_code ec) {
      if (self->finished_) return;
      if (ec) return self->finish(DisconnectReason::ConnectFailed, true);
      self->open_ = true;
      TransportEvent connected;
      connected.kind = TransportEvent::Kind::Connected;
      connected.connection = self->id_;
      self->impl_.events.push_back(std::move(connected));
      self->read();
      // Sends what was queued while connecting; writeNext() holds frames back until open_ is set.
      self->writeNext();
    });
  }

  bool onFrame(const Unframed& frame) {
    TransportEvent event;
    event.kind = TransportEvent::Kind::Received;
    event.connection = id_;
    event.channel = frame.channel;
    // Copied, because read() clears its buffer once this returns.
    event.data.assign(frame.message.begin(), frame.message.end());
    impl_.events.push_back(std::move(event));
    return true;
  }

  bool onBadFrame() {
    finish(DisconnectReason::BrokeFraming, true);
    return false;
  }

  void closed() { finish(DisconnectReason::Local, false); }

  // Later calls do nothing, so the first reason is the one told. finished_ is set before the
  // cancels and the close, so the handlers these wake find it set.
  void finish(DisconnectReason reason, bool tellOwner) {
    if (finished_) return;
    finished_ = true;
    resolver_.cancel();
    deadline_.cancel();
    closeSocket();
    if (tellOwner && !told_) {
      TransportEvent event;
      event.kind = TransportEvent::Kind::Disconnected;
      event.connection = id_;
      event.reason = reason;
      impl_.events.push_back(std::move(event));
    }
    told_ = true;
    impl_.connections.erase(id_);  // pending handlers hold this until they end
  }

  Impl& impl_;
  ConnectionId id_;
  WebSocketAddress address_;
  std::string described_;
  tcp::resolver resolver_;
  asio::steady_timer deadline_;
  bool told_ = false;  // the owner closed it, or has been told it is gone
};

WebSocketClientTransport::WebSocketClientTransport(WebSocketClientOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}

WebSocketClientTransport::~WebSocketClientTransport() {
  // Closing the sockets is goodbye enough: the service reads their end at once.
  auto all = impl_->connections;
  for (auto& [id, connection] : all) connection->drop();
}

ConnectionId WebSocketClientTransport::connect(std::string_view address) {
  auto parsed = parseWebSocketAddress(address);
  // The desktop speaks plain WebSocket only; wss:// is for a browser behind TLS.
  if (!parsed || parsed->secure) return 0;
  ConnectionId id = impl_->nextId++;
  auto connection = std::make_shared<Impl::Connection>(*impl_, id, std::move(*parsed));
  impl_->connections[id] = connection;
  connection->start();
  return id;
}

bool WebSocketClientTransport::poll(TransportEvent& event) {
  // Waiting events go first; the network is served only when none are left, so a round ends once a
  // pass brings nothing.
  if (impl_->events.empty()) impl_->run();
  if (impl_->events.empty()) return false;
  event = std::move(impl_->events.front());
  impl_->events.pop_front();
  return true;
}

bool WebSocketClientTransport::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  auto it = impl_->connections.find(connection);
  if (it == impl_->connections.end()) return false;
  it->second->queue(channel, data);
  return true;
}

void WebSocketClientTransport::disconnect(ConnectionId connection) {
  auto it = impl_->connections.find(connection);
  if (it == impl_->connections.end()) return;
  // closeHere() may reach finish(), which erases the map's entry; this keeps the object alive
  // until the call returns.
  std::shared_ptr<Impl::Connection> keep = it->second;
  keep->closeHere();
}

void WebSocketClientTransport::flush() { impl_->run(); }

std::string WebSocketClientTransport::describe(ConnectionId connection) const {
  auto it = impl_->connections.find(connection);
  return it == impl_->connections.end() ? "?" : it->second->described();
}

size_t WebSocketClientTransport::connectionCount() const { return impl_->connections.size(); }
uint64_t WebSocketClientTransport::replacedBehind() const { return impl_->replaced; }

}  // namespace qv::net
