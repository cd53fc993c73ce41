/*
 * Moves messages between endpoints by calling straight into the receiving one. Two endpoints share
 * a MemoryLink, with the connecting end as side 0 and the listener as side 1, and each end has its
 * own id for the connection. send() and close() reach the far end through the link and call its
 * arrive(), which files the event in the inbox or, when delayed, in inFlight_. poll() first moves
 * what is due by the hub's clock into the inbox, then hands out one event.
 */
#include "engine/net/transport/memory_transport.h"

#include <algorithm>
#include <cassert>

namespace qv::net {

struct MemoryLink {
  MemoryEndpoint* side[2] = {nullptr, nullptr};
  ConnectionId id[2] = {0, 0};
  std::string name[2];  // the far end, as side 0 and side 1 describe it
  bool severed = false;
  // By the sending side: what the faults need to keep each way's promises.
  uint64_t unreliableSent[2] = {0, 0};
  double lastReliableDue[2] = {0, 0};
  size_t waiting[2] = {0, 0};  // bytes sent by that side that the other has not taken
};

MemoryHub::~MemoryHub() { assert(liveEndpoints_ == 0 && "endpoints must not outlive their hub"); }

std::unique_ptr<MemoryEndpoint> MemoryHub::listen(const std::string& address) {
  if (address.empty() || listeners_.count(address)) return nullptr;
  std::unique_ptr<MemoryEndpoint> endpoint(new MemoryEndpoint(*this, address, "memory:" + address));
  listeners_[address] = endpoint.get();
  return endpoint;
}

std::unique_ptr<MemoryEndpoint> MemoryHub::endpoint(const std::string& host) {
  ++endpointsMade_;
  // The counter also advances for named hosts: a named endpoint followed by an unnamed one gives
  // "memory-client2".
  std::string address = host.empty() ? "memory-client" + std::to_string(endpointsMade_) : host;
  return std::unique_ptr<MemoryEndpoint>(new MemoryEndpoint(*this, "", address));
}

void MemoryHub::setFaults(const LinkFaults& faults) {
  faults_ = faults;
  // reorderSeconds is not tested, since it has an effect only when unreliableReorder is above 0.
  faulty_ = faults.delaySeconds > 0 || faults.unreliableLoss > 0 || faults.unreliableDuplicate > 0 ||
            faults.unreliableReorder > 0 || faults.unreliableJitterSeconds > 0;
  // Reseeding restarts the random sequence, so the same sends after this call meet the same
  // faults.
  random_.seed(faults.seed);
}

// Time never runs backwards: setTime(3) after setTime(5) leaves 5.
void MemoryHub::setTime(double seconds) { now_ = std::max(now_, seconds); }

MemoryEndpoint::MemoryEndpoint(MemoryHub& hub, std::string name, std::string address)
    : hub_(hub), name_(std::move(name)), address_(std::move(address)) {
  ++hub_.liveEndpoints_;
}

MemoryEndpoint::~MemoryEndpoint() {
  // Unlisted before the links are closed, so connect() can no longer find this endpoint. The loop
  // below ends because each disconnect() erases the entry it was given.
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
  // Adopted before the lookup so that a failed attempt also has an id, which its ConnectFailed
  // event carries.
  ConnectionId mine = adopt(link, 0);
  link->name[0] = "memory:" + std::string(address);
  auto listener = hub_.listeners_.find(address);
  if (listener == hub_.listeners_.end() || listener->second == this) {
    links_.erase(mine);
    push({TransportEvent::Kind::Disconnected, mine, DisconnectReason::ConnectFailed, {}, {}});
    return mine;
  }
  ConnectionId theirs = listener->second->adopt(link, 1);
  link->name[1] = address_ + ":" + std::to_string(mine);
  // Connected goes into both inboxes without the faults' delay, so it comes before any message of
  // the connection.
  push({TransportEvent::Kind::Connected, mine, {}, {}, {}});
  listener->second->push({TransportEvent::Kind::Connected, theirs, {}, {}, {}});
  return mine;
}

void MemoryEndpoint::arrive(TransportEvent event, double delay, uint64_t sequence) {
  // An undelayed event also queues while others are in flight: those already due but not yet moved
  // by deliverDue() come out first, because the key of time and sent_ sorts this one after them.
  if (delay <= 0 && inFlight_.empty()) return push(std::move(event));
  inFlight_[{hub_.now_ + delay, hub_.sent_++}] = InFlight{std::move(event), sequence};
}

void MemoryEndpoint::deliverDue() {
  while (!inFlight_.empty() && inFlight_.begin()->first.first <= hub_.now_) {
    InFlight in = std::move(inFlight_.begin()->second);
    inFlight_.erase(inFlight_.begin());
    if (in.sequence > 0) {
      uint64_t& last = lastUnreliable_[in.event.connection];
      // Sequences start at 1 and a new entry in lastUnreliable_ at 0, so the first arrival passes.
      // Arrivals 1, 3, 2, 3 deliver 1 and 3; the 2 and the second 3 are dropped.
      if (in.sequence <= last) {
        ++hub_.faultStats_.discardedAsLate;
        // A refused message never reaches poll(), so its bytes leave the sender's backlog here.
        taken(in.event);
        continue;
      }
      last = in.sequence;
    }
    if (in.event.kind == TransportEvent::Kind::Disconnected) {
      // Nothing arrives on a connection after its end, however late it was sent.
      ConnectionId gone = in.event.connection;
      lastUnreliable_.erase(gone);
      std::erase_if(inFlight_, [&](const auto& entry) { return entry.second.event.connection == gone; });
    }
    push(std::move(in.event));
  }
}

bool MemoryEndpoint::poll(TransportEvent& event) {
  deliverDue();
  if (inbox_.empty()) return false;
  event = std::move(inbox_.front());
  inbox_.pop_front();
  taken(event);
  return true;
}

void MemoryEndpoint::taken(const TransportEvent& event) {
  if (event.kind != TransportEvent::Kind::Received) return;
  auto it = links_.find(event.connection);
  if (it == links_.end()) return;
  // waiting is indexed by the sending side, which for a received message is the far one. The
  // subtraction is capped because a size_t below zero would wrap to a huge backlog.
  size_t& waiting = it->second.first->waiting[1 - it->second.second];
  waiting -= std::min(waiting, event.data.size());
}

size_t MemoryEndpoint::backlogBytes(ConnectionId connection) const {
  auto it = links_.find(connection);
  return it == links_.end() ? 0 : it->second.first->waiting[it->second.second];
}

bool MemoryEndpoint::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  auto it = links_.find(connection);
  if (it == links_.end()) return false;
  auto& [link, side] = it->second;
  MemoryEndpoint* other = link->side[1 - side];
  if (!other) return false;
  if (link->severed) return true;  // lost on the way, as far as the sender can tell
  TransportEvent event{TransportEvent::Kind::Received, link->id[1 - side], {}, channel,
                       std::vector<uint8_t>(data.begin(), data.end())};
  if (!hub_.faulty_) {
    link->waiting[side] += data.size();
    other->arrive(std::move(event), 0);
    return true;
  }
  const LinkFaults& f = hub_.faults_;
  if (channel == Channel::Reliable) {
    // Resent until it gets through, so only later; never before an earlier one.
    double due = std::max(hub_.now_ + f.delaySeconds, link->lastReliableDue[side]);
    // Lowering the delay cannot let a later message overtake: one sent at 0 with delay 0.1 is due
    // at 0.1, and one sent at 0.05 with delay 0.02 is held from 0.07 to 0.1, where sent_ keeps
    // them in order.
    link->lastReliableDue[side] = due;
    link->waiting[side] += data.size();
    other->arrive(std::move(event), due - hub_.now_);
    return true;
  }
  uint64_t sequence = ++link->unreliableSent[side];
  // chance() stays below 1, so a probability of 1 always hits and 0 never does. A lost message has
  // used up its sequence number, which does no harm as the receiver compares order and does not
  // look for gaps.
  if (hub_.chance() < f.unreliableLoss) {
    ++hub_.faultStats_.lost;
    return true;
  }
  int copies = 1;
  if (hub_.chance() < f.unreliableDuplicate) {
    ++copies;
    ++hub_.faultStats_.duplicated;
  }
  // Both copies carry the same sequence but draw their own delays, so the receiver keeps whichever
  // comes first. Each copy adds to the backlog, as each is taken off separately.
  for (int i = 0; i < copies; ++i) {
    double delay = f.delaySeconds + f.unreliableJitterSeconds * hub_.chance();
    if (hub_.chance() < f.unreliableReorder) {
      delay += f.reorderSeconds;
      ++hub_.faultStats_.reordered;
    }
    link->waiting[side] += data.size();
    other->arrive(event, delay, sequence);
  }
  return true;
}

void MemoryEndpoint::close(ConnectionId connection, DisconnectReason reason) {
  auto it = links_.find(connection);
  if (it == links_.end()) return;
  // A copy of the pair, not a reference: its shared_ptr keeps the link alive after the erase.
  auto [link, side] = it->second;
  links_.erase(it);
  link->side[side] = nullptr;
  MemoryEndpoint* other = link->side[1 - side];
  if (!other) return;
  if (link->severed) {
    // The far end cannot hear it; its own timeout has to notice.
    return;
  }
  // The far end loses its entry at once, even if its Disconnected event is still in flight, so
  // from here on its send() returns false.
  ConnectionId theirs = link->id[1 - side];
  other->links_.erase(theirs);
  link->side[1 - side] = nullptr;
  // The goodbye travels like a reliable message: after what was sent before it.
  double delay = hub_.faulty_ ? std::max(hub_.faults_.delaySeconds, link->lastReliableDue[side] - hub_.now_) : 0;
  // With the last reliable message due at 0.3, the clock at 0.1 and a delay of 0.05, the close
  // waits 0.2 and follows that message. Unreliable ones due later still are thrown away by
  // deliverDue().
  other->arrive({TransportEvent::Kind::Disconnected, theirs, reason, {}, {}}, delay);
}

void MemoryEndpoint::disconnect(ConnectionId connection) { close(connection, DisconnectReason::Closed); }

std::string MemoryEndpoint::describe(ConnectionId connection) const {
  auto it = links_.find(connection);
  if (it == links_.end()) return "memory:?";
  const auto& [link, side] = it->second;
  return link->name[side];  // name[0]: the listener, as its clients see it; name[1]: the client
}

void MemoryEndpoint::severAll() {
  // The flag sits in the shared link, so it silences both directions. Events already in an inbox
  // or in flight still come out of poll().
  for (auto& [id, entry] : links_) entry.first->severed = true;
}

}  // namespace qv::net
