#pragma once
// Several transports seen as one, so one service core serves them all (ENet
// for native clients and WebSocket for browsers): a room does not care which
// one a player came by. Connection ids are its own and map to each part's.
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/net/transport/transport.h"

namespace qv::net {

class JoinedTransport final : public Transport {
 public:
  // The parts stay owned by the caller and must outlive this.
  explicit JoinedTransport(std::vector<Transport*> parts);

  bool poll(TransportEvent& event) override;
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override;
  void disconnect(ConnectionId connection) override;
  void flush() override;
  std::string describe(ConnectionId connection) const override;
  size_t backlogBytes(ConnectionId connection) const override;

  size_t connectionCount() const { return outer_.size(); }

 private:
  struct Inner {
    size_t part;
    ConnectionId id;
  };
  static uint64_t keyOf(size_t part, ConnectionId id) { return uint64_t(part) << 32 | id; }

  std::vector<Transport*> parts_;
  size_t polling_ = 0;  // the part whose events poll() is passing on
  ConnectionId nextId_ = 1;
  std::unordered_map<ConnectionId, Inner> outer_;
  std::unordered_map<uint64_t, ConnectionId> inner_;  // by keyOf
};

}  // namespace qv::net
