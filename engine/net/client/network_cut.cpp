/*
 * Forwards traffic to the inner transport while the cut is off and swallows it while on. Polling
 * yields failed attempts first, then held connections, then live events.
 */
#include "engine/net/client/network_cut.h"

namespace qv::net {

CuttableTransport::CuttableTransport(std::unique_ptr<ClientTransport> inner, std::shared_ptr<const NetworkCut> cut)
    : inner_(std::move(inner)), cut_(std::move(cut)) {}

bool CuttableTransport::poll(TransportEvent& event) {
  // Reported even during a cut, one per call, so the caller already has the identity from
  // connect() when its failure arrives.
  if (!failed_.empty()) {
    event = TransportEvent{};
    event.kind = TransportEvent::Kind::Disconnected;
    event.connection = failed_.front();
    event.reason = DisconnectReason::ConnectFailed;
    failed_.erase(failed_.begin());
    return true;
  }
  if (!cut_->on() && !held_.empty()) {
    event = std::move(held_.front());
    held_.erase(held_.begin());
    return true;
  }
  // The inner transport is drained during a cut too, so data arriving then is dropped rather than
  // delivered late.
  while (inner_->poll(event)) {
    if (!cut_->on()) return true;
    // What the network would have carried is lost, the far end's close as
    // well; a connection it closes never comes up.
    if (event.kind == TransportEvent::Kind::Connected) held_.push_back(std::move(event));
    else if (event.kind == TransportEvent::Kind::Disconnected) forgetHeld(event.connection);
  }
  return false;
}

void CuttableTransport::forgetHeld(ConnectionId connection) {
  std::erase_if(held_, [&](const TransportEvent& e) { return e.connection == connection; });
}

bool CuttableTransport::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  if (failedHere(connection)) return false;
  // Claims success, so the sender learns of the cut only through silence.
  if (cut_->on()) return true;  // gone on the way
  return inner_->send(connection, channel, data);
}

void CuttableTransport::disconnect(ConnectionId connection) {
  forgetHeld(connection);
  if (!failedHere(connection)) inner_->disconnect(connection);
}

ConnectionId CuttableTransport::connect(std::string_view address) {
  if (!cut_->on()) return inner_->connect(address);
  // Two attempts in one cut get 0x80000000 and 0x80000001, and fail in that order.
  failed_.push_back(nextFailed_);
  return nextFailed_++;
}

}  // namespace qv::net
