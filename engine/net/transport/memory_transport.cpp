#include "engine/net/transport/memory_transport.h"

#include <cassert>

namespace qv::net {

struct MemoryLink {
  MemoryEndpoint* side[2] = {nullptr, nullptr};
  ConnectionId id[2] = {0, 0};
  std::string name[2];
  bool severed = false;
};

MemoryHub::~MemoryHub() { assert(liveEndpoints_ == 0 && "endpoints must not outlive their hub"); }

std::unique_ptr<MemoryEndpoint> MemoryHub::listen(const std::string& address) {
  if (address.empty() || listeners_.count(address)) return nullptr;
  std::unique_ptr<MemoryEndpoint> endpoint(new MemoryEndpoint(*this, address));
  listeners_[address] = endpoint.get();
  return endpoint;
}

std::unique_ptr<MemoryEndpoint> MemoryHub::endpoint() {
  return std::unique_ptr<MemoryEndpoint>(new MemoryEndpoint(*this, ""));
}

MemoryEndpoint::MemoryEndpoint(MemoryHub& hub, std::string name) : hub_(hub), name_(std::move(name)) {
  ++hub_.liveEndpoints_;
}

MemoryEndpoint::~MemoryEndpoint() {
  if (!name_.empty()) hub_.listeners_.erase(name_);
  while (!links_.empty()) disconnect(links_.begin()->first);
  --hub_.liveEndpoints_;
}

ConnectionId MemoryEndpoint::adopt(std::shared_ptr<MemoryLink> link, int side) {
  ConnectionId id = nextId_++;
  link->side[side] = this;
  link->id[side] = id;
  links_[id] = {std::move(link), side};
  return id;
}

ConnectionId MemoryEndpoint::connect(std::string_view address) {
  auto link = std::make_shared<MemoryLink>();
  ConnectionId mine = adopt(link, 0);
  link->name[0] = std::string(address);
  auto listener = hub_.listeners_.find(address);
  if (listener == hub_.listeners_.end() || listener->second == this) {
    links_.erase(mine);
    push({TransportEvent::Kind::Disconnected, mine, DisconnectReason::ConnectFailed, {}, {}});
    return mine;
  }
  ConnectionId theirs = listener->second->adopt(link, 1);
  link->name[1] = "memory:client" + std::to_string(mine);
  push({TransportEvent::Kind::Connected, mine, {}, {}, {}});
  listener->second->push({TransportEvent::Kind::Connected, theirs, {}, {}, {}});
  return mine;
}

bool MemoryEndpoint::poll(TransportEvent& event) {
  if (inbox_.empty()) return false;
  event = std::move(inbox_.front());
  inbox_.pop_front();
  return true;
}

bool MemoryEndpoint::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  auto it = links_.find(connection);
  if (it == links_.end()) return false;
  auto& [link, side] = it->second;
  MemoryEndpoint* other = link->side[1 - side];
  if (!other) return false;
  if (link->severed) return true;  // lost on the way, as far as the sender can tell
  other->push({TransportEvent::Kind::Received, link->id[1 - side], {}, channel,
               std::vector<uint8_t>(data.begin(), data.end())});
  return true;
}

void MemoryEndpoint::close(ConnectionId connection, DisconnectReason reason) {
  auto it = links_.find(connection);
  if (it == links_.end()) return;
  auto [link, side] = it->second;
  links_.erase(it);
  link->side[side] = nullptr;
  MemoryEndpoint* other = link->side[1 - side];
  if (!other) return;
  if (link->severed) {
    // The far end cannot hear it; its own timeout has to notice.
    return;
  }
  ConnectionId theirs = link->id[1 - side];
  other->links_.erase(theirs);
  link->side[1 - side] = nullptr;
  other->push({TransportEvent::Kind::Disconnected, theirs, reason, {}, {}});
}

void MemoryEndpoint::disconnect(ConnectionId connection) { close(connection, DisconnectReason::Closed); }

std::string MemoryEndpoint::describe(ConnectionId connection) const {
  auto it = links_.find(connection);
  if (it == links_.end()) return "memory:?";
  const auto& [link, side] = it->second;
  return side == 0 ? "memory:" + link->name[0] : link->name[1];
}

void MemoryEndpoint::severAll() {
  for (auto& [id, entry] : links_) entry.first->severed = true;
}

}  // namespace qv::net
