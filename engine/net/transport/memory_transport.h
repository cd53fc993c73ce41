#pragma once
// In-memory transport: endpoints of one hub exchange messages within a single
// thread, in order, with no loss, delivered on the receiver's next poll. Owned
// by whoever runs the service and clients together (tests, the sim program).
// It can also play a bad network (see LinkFaults), seeded and deterministic.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "engine/net/transport/transport.h"

namespace qv::net {

class MemoryHub;
struct MemoryLink;

// What the network does to messages, one way, on every link of a hub. Delays
// need the hub's clock (MemoryHub::setTime). The unreliable channel keeps its
// contract on top: a receiver never gets an unreliable message older than, or
// the same as, one it already got on that connection (as ENet's sequencing
// does), so reordered and duplicated ones show up as loss there.
struct LinkFaults {
  double delaySeconds = 0;          // every message and close, both channels; reliable ones stay in order
  double unreliableLoss = 0;        // chance that an unreliable message is lost
  double unreliableDuplicate = 0;   // chance that it arrives twice
  double unreliableReorder = 0;     // chance that it is held back behind later ones
  double reorderSeconds = 0.05;     // by this much more
  double unreliableJitterSeconds = 0;  // extra delay, uniform in [0, this)
  uint64_t seed = 1;
};

// What the faults did, counted over the whole hub.
struct LinkFaultStats {
  uint64_t lost = 0, duplicated = 0, reordered = 0;
  uint64_t discardedAsLate = 0;  // unreliable ones the receiver's sequencing refused
};
class MemoryEndpoint final : public ClientTransport {
 public:
  ~MemoryEndpoint() override;
  MemoryEndpoint(const MemoryEndpoint&) = delete;
  MemoryEndpoint& operator=(const MemoryEndpoint&) = delete;

  bool poll(TransportEvent& event) override;
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override;
  void disconnect(ConnectionId connection) override;
  std::string describe(ConnectionId connection) const override;
  // Messages on their way to the far end or waiting in its inbox.
  size_t backlogBytes(ConnectionId connection) const override;
  ConnectionId connect(std::string_view address) override;

  // Silently stops all traffic of this endpoint's connections both ways, as a
  // pulled cable would; neither side gets an event (timeouts must notice).
  void severAll();
  size_t connectionCount() const { return links_.size(); }

 private:
  friend class MemoryHub;
  struct InFlight {
    TransportEvent event;
    uint64_t sequence;  // unreliable messages of one link and way, from 1; 0 otherwise
  };
  MemoryEndpoint(MemoryHub& hub, std::string name, std::string address);
  ConnectionId adopt(std::shared_ptr<MemoryLink> link, int side);
  void push(TransportEvent event) { inbox_.push_back(std::move(event)); }
  // Hands event to the network on its way here: at once, or after a delay.
  void arrive(TransportEvent event, double delay, uint64_t sequence = 0);
  void deliverDue();
  // A message that came here on connection is taken (or dropped): off its sender's backlog.
  void taken(const TransportEvent& event);
  void close(ConnectionId connection, DisconnectReason reason);

  MemoryHub& hub_;
  std::string name_;     // listening address; empty for a pure client
  std::string address_;  // how the far ends describe this endpoint
  ConnectionId nextId_ = 1;
  std::map<ConnectionId, std::pair<std::shared_ptr<MemoryLink>, int>> links_;
  std::deque<TransportEvent> inbox_;
  // On their way here, by when they arrive and then in the order sent.
  std::map<std::pair<double, uint64_t>, InFlight> inFlight_;
  std::map<ConnectionId, uint64_t> lastUnreliable_;  // sequencing of what was delivered
};

class MemoryHub {
 public:
  MemoryHub() = default;
  ~MemoryHub();
  MemoryHub(const MemoryHub&) = delete;
  MemoryHub& operator=(const MemoryHub&) = delete;

  // An endpoint that accepts connections to address; nullptr when taken.
  std::unique_ptr<MemoryEndpoint> listen(const std::string& address);
  // An endpoint that only connects. The far ends see its connections as
  // coming from host ("<host>:<connection>"); empty: a host of its own.
  // Endpoints given one host play several programs behind one address.
  std::unique_ptr<MemoryEndpoint> endpoint(const std::string& host = "");

  // The bad network, from now on, for messages sent after this call.
  void setFaults(const LinkFaults& faults);
  // The hub's clock in seconds, for delays; its owner moves it forward.
  void setTime(double seconds);
  double time() const { return now_; }
  const LinkFaultStats& faultStats() const { return faultStats_; }

 private:
  friend class MemoryEndpoint;
  double chance() { return double(random_() >> 11) * 0x1.0p-53; }  // [0, 1), the same everywhere
  std::map<std::string, MemoryEndpoint*, std::less<>> listeners_;
  size_t liveEndpoints_ = 0;
  uint64_t endpointsMade_ = 0;
  LinkFaults faults_;
  bool faulty_ = false;
  std::mt19937_64 random_;
  double now_ = 0;
  uint64_t sent_ = 0;  // orders messages that arrive at the same time
  LinkFaultStats faultStats_;
};

}  // namespace qv::net
