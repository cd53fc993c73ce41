#pragma once
// A room's spectators: seats beside its players, fed what the room relays
// (remote calls, state, creations and the room's notices) only after the
// room's delay. The delay is held here and not by the spectators' clients:
// a client holding the stream itself could be made to show it early, and a
// spectator who talks to the security could tell where the traitor is now.
// The same record keeps the room as the delay shows it (its players, every
// object's creation and latest state, the remote calls so far), so that a
// spectator who arrives late is brought up to that moment first, in pieces
// as its connection takes them.
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/protocol/messages.h"
#include "engine/net/transport/transport.h"
#include "service/settings.h"

namespace qv::net {

// Whether a room's host allows spectators, and their delay, from its properties.
struct SpectatorRules {
  bool allowed = false;
  double delaySeconds = 0;
};
SpectatorRules spectatorRules(const Properties& properties, const ServiceSettings& settings);

class SpectatorFeed {
 public:
  using Send = std::function<void(Channel, ByteView)>;

  SpectatorFeed(double delaySeconds, const ServiceSettings& settings);
  SpectatorFeed(const SpectatorFeed&) = delete;  // the view's index points into its own list
  SpectatorFeed& operator=(const SpectatorFeed&) = delete;

  double delay() const { return delay_; }
  // A message the room relayed to its players now. May hand the oldest
  // messages to send at once, when the buffer is over its bounds even with
  // only the latest state of each object kept in its oldest half.
  void push(double now, Channel channel, ByteView message, const Send& send);
  // Hands every message that is due by now to send, oldest first, and
  // takes it into the delayed view.
  void release(double now, const Send& send);
  // The room as the delay shows it, as messages for a spectator arriving now:
  // every object's creation, then the latest state of each, then the remote
  // calls so far. All of them reliable.
  void snapshot(const Send& send) const;

  const std::vector<int32_t>& actors() const { return view_.actors; }  // ascending
  int32_t master() const { return view_.master; }
  bool pending() const { return !queue_.empty(); }
  size_t bufferedBytes() const { return bytes_; }
  size_t bufferedMessages() const { return queue_.size(); }
  uint64_t compactions() const { return compactions_; }
  uint64_t releasedEarly() const { return releasedEarly_; }

  // A spectator's seat. What it has still to be sent goes out in pieces, as
  // its connection takes them (the service's part): the rest of the snapshot
  // it came to, then the live traffic that came after, in order.
  struct Seat {
    ConnectionId connection = 0;
    std::deque<std::pair<Channel, Bytes>> unsent;
    size_t unsentBytes = 0;
    size_t snapshotLeft = 0, snapshotBytesLeft = 0;  // of unsent, the snapshot's part
    double lastTaken = 0;  // when its connection last took a piece of unsent
    size_t liveBytesUnsent() const { return unsentBytes - snapshotBytesLeft; }
  };
  // In the order they came.
  std::vector<Seat> seats;

 private:
  struct Entry {
    double at = 0;
    Channel channel = Channel::Reliable;
    size_t index = 0;  // in ServiceMessage
    int32_t actor = 0, objectId = 0;
    uint64_t supersedes = 0;  // 0: nothing later makes this one stale
    Bytes data;
  };
  struct View {
    std::vector<int32_t> actors;
    int32_t master = 0;
    std::vector<Entry> creations;
    std::map<uint64_t, Entry> states;  // by supersedes
    size_t stateBytes = 0;
    std::list<Entry> calls;  // in the order they were sent
    std::unordered_map<uint64_t, std::list<Entry>::iterator> latestCalls;  // the latest-only ones, by supersedes
    size_t callBytes = 0;
  };
  // What a later message makes this one stale by: a state's sender and
  // object, a latest-only call's object and method; 0 for the rest.
  uint64_t supersedingKeyOf(ByteView message, const RelayedHead& head) const;
  void fold(Entry&& entry);
  void forgetActor(int32_t actor);
  void eraseCall(std::list<Entry>::iterator call);
  void dropStalestStates();
  void compact();
  // Over the given fraction of either bound.
  bool overBounds(size_t num = 1, size_t den = 1) const;

  double delay_;
  size_t maxBytes_, maxMessages_;
  const std::set<std::string, std::less<>>& latestOnly_;
  std::deque<Entry> queue_;
  size_t bytes_ = 0;
  View view_;
  uint64_t compactions_ = 0, releasedEarly_ = 0;
};

}  // namespace qv::net
