/*
 * Passes calls on to the part that holds the connection, translating ids both ways: outer_ leads
 * from an id issued here to a part and that part's own id, inner_ leads back from the packed pair.
 * poll() makes both entries on Connected, and they are removed together. A round is poll() until
 * it returns false, then flush(), which starts the polling at the first part again.
 */
#include "engine/net/transport/joined_transport.h"

namespace qv::net {

JoinedTransport::JoinedTransport(std::vector<Transport*> parts) : parts_(std::move(parts)) {}

bool JoinedTransport::poll(TransportEvent& event) {
  while (polling_ < parts_.size()) {
    size_t part = polling_;
    if (!parts_[part]->poll(event)) {
      // A part that ran dry is not asked again until flush() resets polling_, so one busy part
      // cannot keep a round going once passed.
      ++polling_;
      continue;
    }
    uint64_t key = keyOf(part, event.connection);
    if (event.kind == TransportEvent::Kind::Connected) {
      ConnectionId id = nextId_++;
      outer_[id] = {part, event.connection};
      inner_[key] = id;
      event.connection = id;
      return true;
    }
    auto it = inner_.find(key);
    if (it == inner_.end()) continue;  // closed here meanwhile
    event.connection = it->second;
    if (event.kind == TransportEvent::Kind::Disconnected) {
      outer_.erase(it->second);
      inner_.erase(it);
    }
    return true;
  }
  return false;
}

bool JoinedTransport::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  auto it = outer_.find(connection);
  return it != outer_.end() && parts_[it->second.part]->send(it->second.id, channel, data);
}

void JoinedTransport::disconnect(ConnectionId connection) {
  auto it = outer_.find(connection);
  if (it == outer_.end()) return;
  parts_[it->second.part]->disconnect(it->second.id);
  // Events the part still reports for this connection now miss in inner_, and poll() skips them.
  inner_.erase(keyOf(it->second.part, it->second.id));
  outer_.erase(it);
}

void JoinedTransport::flush() {
  for (Transport* part : parts_) part->flush();
  polling_ = 0;
}

std::string JoinedTransport::describe(ConnectionId connection) const {
  auto it = outer_.find(connection);
  return it == outer_.end() ? "?" : parts_[it->second.part]->describe(it->second.id);
}

size_t JoinedTransport::backlogBytes(ConnectionId connection) const {
  auto it = outer_.find(connection);
  return it == outer_.end() ? 0 : parts_[it->second.part]->backlogBytes(it->second.id);
}

}  // namespace qv::net
