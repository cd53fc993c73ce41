#pragma once
// A client's network going away for a while, as a phone's does: while the cut
// is on, nothing passes either way and no connection comes up; neither end is
// told, so each notices by its own silence. Wraps any client transport (the
// hub's, ENet, WebSocket) for tests and the simulation.
#include <memory>
#include <vector>

#include "engine/net/transport/transport.h"

namespace qv::net {

class NetworkCut {
 public:
  void set(bool on) { on_ = on; }
  bool on() const { return on_; }

 private:
  bool on_ = false;
};

class CuttableTransport final : public ClientTransport {
 public:
  CuttableTransport(std::unique_ptr<ClientTransport> inner, std::shared_ptr<const NetworkCut> cut);

  bool poll(TransportEvent& event) override;
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override;
  void disconnect(ConnectionId connection) override;
  void flush() override { inner_->flush(); }
  std::string describe(ConnectionId connection) const override { return inner_->describe(connection); }
  size_t backlogBytes(ConnectionId connection) const override { return inner_->backlogBytes(connection); }
  TransportKind kind(ConnectionId connection) const override { return inner_->kind(connection); }
  ConnectionId connect(std::string_view address) override;

 private:
  std::unique_ptr<ClientTransport> inner_;
  std::shared_ptr<const NetworkCut> cut_;
  // Attempts made during a cut: they fail, under identities of their own
  // (far above the inner transport's) so that nothing of theirs is mistaken.
  static constexpr ConnectionId kFirstFailed = 0x80000000u;
  static bool failedHere(ConnectionId connection) { return connection >= kFirstFailed; }
  ConnectionId nextFailed_ = kFirstFailed;
  std::vector<ConnectionId> failed_;
  // Connections that came up during a cut: their handshake only gets through
  // once it ends.
  std::vector<TransportEvent> held_;
  void forgetHeld(ConnectionId connection);
};

}  // namespace qv::net
