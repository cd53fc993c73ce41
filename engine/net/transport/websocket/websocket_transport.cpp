#include "engine/net/transport/websocket/websocket_transport.h"

#include <pthread.h>

#include <atomic>
#include <future>
#include <utility>  // before Boost 1.74, which uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/net/transport/websocket/frame_socket.h"

namespace qv::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// The I/O thread hands these over; Connected carries the far end's address.
struct Inbound {
  TransportEvent::Kind kind;
  DisconnectReason reason;
  Channel channel;
  ConnectionId connection;
  std::vector<uint8_t> data;
  std::shared_ptr<const std::atomic<size_t>> backlog;  // with Connected
};

struct Outbound {
  bool close;
  Channel channel;
  ConnectionId connection;
  std::vector<uint8_t> frame;  // framed once here, queued as it is
};

void raiseToMax(std::atomic<size_t>& peak, size_t value) {
  size_t seen = peak.load(std::memory_order_relaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

struct WebSocketTransport::Impl {
  class Session;

  WebSocketOptions options;
  std::shared_ptr<Doorbell> doorbell;
  asio::io_context io{1};
  // Keeps the thread running while there is nothing to do (after the acceptor closed).
  asio::executor_work_guard<asio::io_context::executor_type> busy{io.get_executor()};
  tcp::acceptor acceptor{io};
  // After a failed accept (out of descriptors, say), the next waits on this:
  // the listener stays readable, and trying again at once would spin.
  asio::steady_timer acceptRetry{io};
  uint16_t port = 0;
  std::thread thread;

  // The I/O thread's alone.
  std::unordered_map<ConnectionId, std::shared_ptr<Session>> sessions;
  std::unordered_map<std::string, size_t> pendingByHost;
  ConnectionId nextId = 1;
  bool stopping = false;

  // Shared, under mutex.
  std::mutex mutex;
  std::vector<Inbound> inbox;
  std::vector<Outbound> outbox;
  bool drainPosted = false;

  std::atomic<size_t> pending{0}, peakBacklog{0};
  std::atomic<size_t> inboxBytes{0};  // messages handed over, not yet taken by the owner
  std::atomic<uint64_t> replaced{0}, dropped{0};

  // The owner's alone.
  std::unordered_map<ConnectionId, std::string> connections;  // reported Connected
  std::unordered_map<ConnectionId, std::shared_ptr<const std::atomic<size_t>>> backlogs;
  std::vector<Inbound> reading;
  size_t readAt = 0;
  bool collectedThisRound = false;
  std::vector<Outbound> building;

  void handOver(Inbound in) {
    if (in.kind == TransportEvent::Kind::Received) inboxBytes += in.data.size();
    {
      std::lock_guard lock(mutex);
      inbox.push_back(std::move(in));
    }
    doorbell->ring();
  }

  void accept();
  void drain();
  // The owner took these messages (connection, bytes): paused reads go on.
  void taken(const std::vector<std::pair<ConnectionId, size_t>>& messages);
};

// One TCP connection, from its accept to its close; on the I/O thread only.
class WebSocketTransport::Impl::Session : public FrameSocket<Session> {
 public:
  Session(Impl& impl, tcp::socket socket, ConnectionId id, std::string address, std::string host)
      : FrameSocket(Stream(std::move(socket)), impl.options.maxBacklogBytes),
        impl_(impl),
        deadline_(ws_.get_executor()),
        id_(id),
        address_(std::move(address)),
        host_(std::move(host)) {}

  void start() {
    ++impl_.pendingByHost[host_];
    ++impl_.pending;
    error_code ignored;
    ws_.next_layer().set_option(tcp::no_delay(true), ignored);
    if (impl_.options.sendBufferBytes > 0)
      ws_.next_layer().set_option(asio::socket_base::send_buffer_size(impl_.options.sendBufferBytes), ignored);
    armDeadline(impl_.options.handshakeTimeoutMs, DisconnectReason::TimedOut);
    request_.emplace();
    request_->header_limit(uint32_t(impl_.options.maxRequestBytes));
    request_->body_limit(0);
    http::async_read(ws_.next_layer(), buffer_, *request_,
                     [self = shared_from_this()](error_code ec, size_t) { self->onRequest(ec); });
  }

  void queue(Channel channel, std::vector<uint8_t>&& frame) {
    switch (enqueueFrame(channel, std::move(frame))) {
      case StreamQueue::Push::Replaced: ++impl_.replaced; break;
      case StreamQueue::Push::Dropped: ++impl_.dropped; return;
      default: break;
    }
    raiseToMax(impl_.peakBacklog, queue_.bytes());
  }

  // The owner took bytes of what this handed over; reads paused for the
  // owner to catch up go on once it holds no more than the bound.
  void taken(size_t bytes) {
    handed_ -= std::min(handed_, bytes);
    if (!readsPaused_ || handed_ > impl_.options.maxInboxBytes || finished_) return;
    readsPaused_ = false;
    read();
  }

  // The owner closed it: no event follows. What is queued goes first.
  void closeHere() {
    reported_ = false;
    beginClose();
  }

  // The transport is stopping: a goodbye to those who upgraded, the rest are cut.
  void stop() { beginClose(); }

 private:
  friend class FrameSocket<Session>;

  void armDeadline(uint32_t milliseconds, DisconnectReason reason) {
    deadline_.expires_after(std::chrono::milliseconds(milliseconds));
    deadline_.async_wait([self = shared_from_this(), reason](error_code ec) {
      if (!ec) self->finish(reason, true);
    });
  }

  void onRequest(error_code ec) {
    if (finished_) return;
    // Garbage, frames before the upgrade, an oversized header: not a client.
    if (ec) return finish(DisconnectReason::BrokeFraming, true);
    if (!websocket::is_upgrade(request_->get())) return refuseHttp();
    // Bytes read with the request came before the answer to it: no client
    // sends frames before its upgrade is accepted.
    if (buffer_.size() > 0) return finish(DisconnectReason::BrokeFraming, true);
    open(impl_.options.maxMessageBytes, std::chrono::milliseconds(impl_.options.closeTimeoutMs));
    ws_.async_accept(request_->get(), [self = shared_from_this()](error_code ec) { self->onAccepted(ec); });
  }

  // A plain HTTP request on the WebSocket port: said plainly, then closed.
  void refuseHttp() {
    auto response = std::make_shared<http::response<http::string_body>>(http::status::upgrade_required,
                                                                        request_->get().version());
    response->set(http::field::connection, "close");
    response->set(http::field::upgrade, "websocket");
    response->set(http::field::content_type, "text/plain");
    response->body() = "This port speaks WebSocket only.\n";
    response->prepare_payload();
    http::async_write(ws_.next_layer(), *response, [self = shared_from_this(), response](error_code, size_t) {
      self->finish(DisconnectReason::Closed, false);
    });
  }

  void onAccepted(error_code ec) {
    if (finished_) return;
    if (ec) return finish(DisconnectReason::BrokeFraming, true);
    open_ = true;
    request_.reset();
    read();
    writeNext();
  }

  bool onFrame(const Unframed& frame) {
    if (!reportedOnce_) {
      // The first frame ends the handshake: now the core hears of it.
      reportedOnce_ = true;
      reported_ = !closing_;
      leavePending();
      deadline_.cancel();
      if (reported_)
        impl_.handOver({TransportEvent::Kind::Connected, DisconnectReason::Closed, Channel::Reliable, id_,
                        std::vector<uint8_t>(address_.begin(), address_.end()), backlog_});
    }
    if (!reported_) return true;
    impl_.handOver({TransportEvent::Kind::Received, DisconnectReason::Closed, frame.channel, id_,
                    std::vector<uint8_t>(frame.message.begin(), frame.message.end()), {}});
    // A core behind on this connection stops its reads: the socket's buffers
    // fill and TCP slows the far end, instead of the inbox growing here.
    handed_ += frame.message.size();
    if (impl_.options.maxInboxBytes == 0 || handed_ <= impl_.options.maxInboxBytes) return true;
    readsPaused_ = true;
    return false;
  }

  // A text frame or one that names no channel: the owner is told why, and the
  // far end too (the read goes on for its answer to the close).
  bool onBadFrame() {
    if (reported_) {
      reported_ = false;
      impl_.handOver({TransportEvent::Kind::Disconnected, DisconnectReason::BrokeFraming, Channel::Reliable, id_, {}, {}});
    }
    closeCode_ = websocket::close_code::bad_payload;
    beginClose();
    return true;
  }

  void beginClose() {
    if (finished_ || closing_) return;
    closing_ = true;
    if (!open_) return finish(DisconnectReason::Local, false);
    armDeadline(impl_.options.closeTimeoutMs, DisconnectReason::Local);
    writeNext();
  }

  // The close frame is out; the pending read ends with the far end's answer.
  void closed() {}

  void leavePending() {
    if (!pending_) return;
    pending_ = false;
    --impl_.pending;
    auto it = impl_.pendingByHost.find(host_);
    if (it != impl_.pendingByHost.end() && --it->second == 0) impl_.pendingByHost.erase(it);
  }

  // Gone: the socket is closed, and the owner told when it knew the connection.
  void finish(DisconnectReason reason, bool tellOwner) {
    if (finished_) return;
    finished_ = true;
    leavePending();
    deadline_.cancel();
    closeSocket();
    if (reported_ && tellOwner)
      impl_.handOver({TransportEvent::Kind::Disconnected, reason, Channel::Reliable, id_, {}, {}});
    reported_ = false;
    impl_.sessions.erase(id_);  // the pending handlers hold this until they end
  }

  Impl& impl_;
  asio::steady_timer deadline_;
  ConnectionId id_;
  std::string address_, host_;
  std::optional<http::request_parser<http::empty_body>> request_;
  size_t handed_ = 0;          // messages handed over that the owner has not taken
  bool readsPaused_ = false;
  bool pending_ = true;        // counted as a handshake
  bool reportedOnce_ = false;  // its first frame came
  bool reported_ = false;      // the owner knows it and has not closed it
};

void WebSocketTransport::Impl::accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || stopping) return;
    if (!ec) {
      error_code failed;
      tcp::endpoint far = socket.remote_endpoint(failed);
      std::string host = failed ? std::string("?") : hostText(far.address());
      auto pendingHere = pendingByHost.find(host);
      bool crowded = pendingHere != pendingByHost.end() && options.maxPendingPerAddress > 0 &&
                     pendingHere->second >= options.maxPendingPerAddress;
      if (failed || crowded || sessions.size() >= options.connectionLimit) {
        socket.close(failed);  // refused before a byte is read
      } else {
        ConnectionId id = nextId++;
        auto session = std::make_shared<Session>(*this, std::move(socket), id, endpointText(far), host);
        sessions[id] = session;
        session->start();
      }
      accept();
      return;
    }
    acceptRetry.expires_after(std::chrono::milliseconds(50));
    acceptRetry.async_wait([this](error_code waited) {
      if (!waited && !stopping) accept();
    });
  });
}

void WebSocketTransport::Impl::drain() {
  std::vector<Outbound> work;
  {
    std::lock_guard lock(mutex);
    work.swap(outbox);
    drainPosted = false;
  }
  for (Outbound& command : work) {
    auto it = sessions.find(command.connection);
    if (it == sessions.end()) continue;
    std::shared_ptr<Session> session = it->second;
    if (command.close) session->closeHere();
    else session->queue(command.channel, std::move(command.frame));
  }
}

void WebSocketTransport::Impl::taken(const std::vector<std::pair<ConnectionId, size_t>>& messages) {
  for (auto [id, bytes] : messages)
    if (auto it = sessions.find(id); it != sessions.end()) {
      std::shared_ptr<Session> session = it->second;
      session->taken(bytes);
    }
}

std::unique_ptr<WebSocketTransport> WebSocketTransport::create(const WebSocketOptions& options, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->doorbell = options.doorbell ? options.doorbell : std::make_shared<Doorbell>();
  error_code ec;
  auto address = asio::ip::make_address(options.bindAddress.empty() ? "0.0.0.0" : options.bindAddress, ec);
  if (ec) {
    if (error) *error = "bad bind address \"" + options.bindAddress + "\"";
    return nullptr;
  }
  tcp::endpoint endpoint(address, options.port);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot listen on TCP " + endpointText(endpoint) + ": " + ec.message();
    return nullptr;
  }
  impl->port = impl->acceptor.local_endpoint().port();
  return std::unique_ptr<WebSocketTransport>(new WebSocketTransport(std::move(impl)));
}

WebSocketTransport::WebSocketTransport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] {
    pthread_setname_np(pthread_self(), "net-websocket");
    impl->io.run();
  });
}

WebSocketTransport::~WebSocketTransport() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  // Sessions hold sockets of the io_context: gone before it.
  impl_->sessions.clear();
}

void WebSocketTransport::shutdown(uint32_t milliseconds) {
  if (!impl_->thread.joinable()) return;
  impl_->connections.clear();
  flush();
  asio::post(impl_->io, [impl = impl_.get()] {
    impl->stopping = true;
    error_code ignored;
    impl->acceptor.close(ignored);
    impl->acceptRetry.cancel();
    std::vector<std::shared_ptr<Impl::Session>> all;
    for (auto& [id, session] : impl->sessions) all.push_back(session);
    for (auto& session : all) session->stop();
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) {
    std::promise<bool> done;
    auto answer = done.get_future();
    asio::post(impl_->io, [impl = impl_.get(), &done] { done.set_value(impl->sessions.empty()); });
    if (answer.get()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  impl_->io.stop();
  impl_->thread.join();
  impl_->sessions.clear();
}

bool WebSocketTransport::poll(TransportEvent& event) {
  Impl& m = *impl_;
  for (;;) {
    while (m.readAt < m.reading.size()) {
      Inbound& in = m.reading[m.readAt++];
      switch (in.kind) {
        case TransportEvent::Kind::Connected:
          m.connections[in.connection] = std::string(in.data.begin(), in.data.end());
          m.backlogs[in.connection] = std::move(in.backlog);
          event.kind = in.kind;
          event.connection = in.connection;
          event.data.clear();
          return true;
        case TransportEvent::Kind::Received:
          if (!m.connections.count(in.connection)) continue;  // closed here meanwhile
          event.kind = in.kind;
          event.connection = in.connection;
          event.channel = in.channel;
          event.data.swap(in.data);
          return true;
        case TransportEvent::Kind::Disconnected:
          m.backlogs.erase(in.connection);
          if (!m.connections.erase(in.connection)) continue;
          event.kind = in.kind;
          event.connection = in.connection;
          event.reason = in.reason;
          event.data.clear();
          return true;
      }
    }
    if (m.collectedThisRound) return false;
    m.collectedThisRound = true;
    m.reading.clear();
    m.readAt = 0;
    {
      std::lock_guard lock(m.mutex);
      m.reading.swap(m.inbox);
    }
    std::vector<std::pair<ConnectionId, size_t>> taken;
    size_t bytes = 0;
    for (const Inbound& in : m.reading)
      if (in.kind == TransportEvent::Kind::Received) {
        taken.emplace_back(in.connection, in.data.size());
        bytes += in.data.size();
      }
    if (taken.empty()) continue;
    m.inboxBytes -= bytes;
    asio::post(m.io, [impl = impl_.get(), taken = std::move(taken)] { impl->taken(taken); });
  }
}

bool WebSocketTransport::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  if (!impl_->connections.count(connection)) return false;
  Outbound& out = impl_->building.emplace_back(Outbound{false, channel, connection, {}});
  frameMessage(channel, data, out.frame);
  return true;
}

void WebSocketTransport::disconnect(ConnectionId connection) {
  impl_->backlogs.erase(connection);
  if (!impl_->connections.erase(connection)) return;
  impl_->building.push_back({true, Channel::Reliable, connection, {}});
}

void WebSocketTransport::flush() {
  Impl& m = *impl_;
  m.collectedThisRound = false;
  if (m.building.empty()) return;
  bool post;
  {
    std::lock_guard lock(m.mutex);
    if (m.outbox.empty()) m.outbox.swap(m.building);
    else std::move(m.building.begin(), m.building.end(), std::back_inserter(m.outbox));
    post = !m.drainPosted;
    m.drainPosted = true;
  }
  m.building.clear();
  if (post) asio::post(m.io, [impl = impl_.get()] { impl->drain(); });
}

std::string WebSocketTransport::describe(ConnectionId connection) const {
  auto it = impl_->connections.find(connection);
  return it == impl_->connections.end() ? "?" : it->second;
}

void WebSocketTransport::wait(uint32_t milliseconds) { impl_->doorbell->wait(milliseconds); }
uint16_t WebSocketTransport::port() const { return impl_->port; }
size_t WebSocketTransport::connectionCount() const { return impl_->connections.size(); }
size_t WebSocketTransport::pendingCount() const { return impl_->pending; }
size_t WebSocketTransport::backlogBytes(ConnectionId connection) const {
  auto it = impl_->backlogs.find(connection);
  return it == impl_->backlogs.end() ? 0 : it->second->load(std::memory_order_relaxed);
}
size_t WebSocketTransport::peakBacklogBytes() const { return impl_->peakBacklog; }
uint64_t WebSocketTransport::replacedBehind() const { return impl_->replaced; }
uint64_t WebSocketTransport::droppedBehind() const { return impl_->dropped; }
size_t WebSocketTransport::inboxBytes() const { return impl_->inboxBytes; }

}  // namespace qv::net
