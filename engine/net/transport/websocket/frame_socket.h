#pragma once
// What the WebSocket server's sessions and the native client's connections
// share: one socket's frames in (the read loop) and out (the queue and its
// one write at a time), and how a failed read is told. Each side derives and
// says what a frame means, how it finishes, and what closing does.
#include <atomic>
#include <utility>  // before Boost 1.74, which uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/net/transport/stream_frames.h"
#include "engine/net/transport/stream_queue.h"

namespace qv::net {

// How logs and per-address limits name a TCP far end, as for ENet:
// "127.0.0.1:50123", and the host alone.
inline std::string hostText(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

inline std::string endpointText(const boost::asio::ip::tcp::endpoint& endpoint) {
  return hostText(endpoint.address()) + ":" + std::to_string(endpoint.port());
}

template <class Derived>
class FrameSocket : public std::enable_shared_from_this<Derived> {
 protected:
  using error_code = boost::system::error_code;
  using Stream = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

  FrameSocket(Stream stream, size_t maxBacklogBytes) : ws_(std::move(stream)), queue_(maxBacklogBytes) {}

  // Once the upgrade is done: the stream's limits and the first read.
  void open(size_t maxMessageBytes, std::chrono::milliseconds handshakeTimeout) {
    namespace websocket = boost::beast::websocket;
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = handshakeTimeout;  // the opening and the closing handshake
    timeouts.idle_timeout = websocket::stream_base::none();  // silence is the owner's to judge
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    maxFrameBytes_ = maxMessageBytes + kFrameHeaderBytes;
    ws_.read_message_max(0);  // read() holds frames to the bound itself
    ws_.auto_fragment(false);
    ws_.binary(true);
  }

  // A frame at a time, in pieces of at most the bound: one past it is told
  // at once, not after the whole of it came.
  void read() {
    ws_.async_read_some(buffer_, maxFrameBytes_ + 1 - buffer_.size(), [self = this->shared_from_this()](error_code ec, size_t) {
      if (self->finished_) return;
      if (ec) return self->finish(self->whyReadFailed(ec), true);
      bool whole = self->ws_.is_message_done();
      if (self->buffer_.size() > self->maxFrameBytes_) {
        self->closeCode_ = boost::beast::websocket::close_code::too_big;
        self->buffer_.clear();
        if (self->onBadFrame()) self->read();
        return;
      }
      if (!whole) return self->read();
      auto bytes = self->buffer_.cdata();
      std::span<const uint8_t> frame(static_cast<const uint8_t*>(bytes.data()), bytes.size());
      auto unframed = self->ws_.got_binary() ? unframe(frame) : std::nullopt;
      bool more = unframed ? self->onFrame(*unframed) : self->onBadFrame();
      self->buffer_.clear();
      if (more) self->read();
    });
  }

  // Queues a message, and lets the connection go when it fell too far behind.
  StreamQueue::Push enqueue(Channel channel, std::span<const uint8_t> message) {
    if (finished_ || closing_) return StreamQueue::Push::Dropped;
    return queued(queue_.push(channel, message));
  }
  // The same for a frame made already.
  StreamQueue::Push enqueueFrame(Channel channel, std::vector<uint8_t>&& frame) {
    if (finished_ || closing_) return StreamQueue::Push::Dropped;
    return queued(queue_.pushFrame(channel, std::move(frame)));
  }

  StreamQueue::Push queued(StreamQueue::Push pushed) {
    backlog_->store(queue_.bytes(), std::memory_order_relaxed);
    if (pushed == StreamQueue::Push::Overflow) derived().finish(DisconnectReason::Backlogged, true);
    else writeNext();
    return pushed;
  }

  // One frame at a time, as the stream allows; once closing, the close frame
  // follows the last one.
  void writeNext() {
    if (finished_ || writing_ || !open_) return;
    if (queue_.empty()) {
      if (closing_ && !closeSent_) {
        closeSent_ = true;
        writing_ = true;
        ws_.async_close(closeCode_, [self = this->shared_from_this()](error_code) {
          self->writing_ = false;
          self->closed();
        });
      }
      return;
    }
    writing_ = true;
    current_ = queue_.take();
    ws_.async_write(boost::asio::buffer(current_), [self = this->shared_from_this()](error_code ec, size_t) {
      self->writing_ = false;
      self->queue_.written(self->current_.size());
      self->backlog_->store(self->queue_.bytes(), std::memory_order_relaxed);
      if (self->finished_) return;
      if (ec) return self->finish(DisconnectReason::Closed, true);
      self->writeNext();
    });
  }

  Derived& derived() { return static_cast<Derived&>(*this); }

  DisconnectReason whyReadFailed(error_code ec) const {
    namespace websocket = boost::beast::websocket;
    if (ec == websocket::condition::protocol_violation || ec == websocket::error::message_too_big)
      return DisconnectReason::BrokeFraming;
    if (ec == boost::beast::error::timeout) return DisconnectReason::TimedOut;
    return closing_ ? DisconnectReason::Local : DisconnectReason::Closed;
  }

  void closeSocket() {
    error_code ignored;
    ws_.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    ws_.next_layer().close(ignored);
  }

  Stream ws_;
  boost::beast::flat_buffer buffer_;
  StreamQueue queue_;
  // What waits in queue_, for the owner's thread to read without a lock.
  std::shared_ptr<std::atomic<size_t>> backlog_ = std::make_shared<std::atomic<size_t>>(0);
  std::vector<uint8_t> current_;
  size_t maxFrameBytes_ = 0;
  boost::beast::websocket::close_reason closeCode_ = boost::beast::websocket::close_code::normal;
  bool open_ = false;  // upgraded: frames may go
  bool writing_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  bool finished_ = false;
};

}  // namespace qv::net
