#pragma once
// In-memory transport: endpoints of one hub exchange messages within a single
// thread, in order, with no loss, delivered on the receiver's next poll. Owned
// by whoever runs the service and clients together (tests, the sim program).
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "engine/net/transport/transport.h"

namespace qv::net {

class MemoryHub;
struct MemoryLink;

class MemoryEndpoint final : public ClientTransport {
 public:
  ~MemoryEndpoint() override;
  MemoryEndpoint(const MemoryEndpoint&) = delete;
  MemoryEndpoint& operator=(const MemoryEndpoint&) = delete;

  bool poll(TransportEvent& event) override;
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override;
  void disconnect(ConnectionId connection) override;
  std::string describe(ConnectionId connection) const override;
  ConnectionId connect(std::string_view address) override;

  // Silently stops all traffic of this endpoint's connections both ways, as a
  // pulled cable would; neither side gets an event (timeouts must notice).
  void severAll();
  size_t connectionCount() const { return links_.size(); }

 private:
  friend class MemoryHub;
  MemoryEndpoint(MemoryHub& hub, std::string name);
  ConnectionId adopt(std::shared_ptr<MemoryLink> link, int side);
  void push(TransportEvent event) { inbox_.push_back(std::move(event)); }
  void close(ConnectionId connection, DisconnectReason reason);

  MemoryHub& hub_;
  std::string name_;  // listening address; empty for a pure client
  ConnectionId nextId_ = 1;
  std::map<ConnectionId, std::pair<std::shared_ptr<MemoryLink>, int>> links_;
  std::deque<TransportEvent> inbox_;
};

class MemoryHub {
 public:
  MemoryHub() = default;
  ~MemoryHub();
  MemoryHub(const MemoryHub&) = delete;
  MemoryHub& operator=(const MemoryHub&) = delete;

  // An endpoint that accepts connections to address; nullptr when taken.
  std::unique_ptr<MemoryEndpoint> listen(const std::string& address);
  // An endpoint that only connects.
  std::unique_ptr<MemoryEndpoint> endpoint();

 private:
  friend class MemoryEndpoint;
  std::map<std::string, MemoryEndpoint*, std::less<>> listeners_;
  size_t liveEndpoints_ = 0;
};

}  // namespace qv::net
