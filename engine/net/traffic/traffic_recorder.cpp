/*
 * Counts what a client transport sends into one bucket per whole second, then cuts one common
 * stretch out of all clients' buckets. A tap wraps the real transport and, on send and flush,
 * reads its clock and reports to a counter that the recorder owns. The profile step reads those
 * counters and copies them, so recording can go on afterwards. The counters hold no lock, so calls
 * that touch the same one must not overlap.
 */
#include "engine/net/traffic/traffic_recorder.h"

#include <algorithm>
#include <cmath>

namespace qv::net {

namespace {

bool relayed(TrafficKind kind) {
  return kind == TrafficKind::Call || kind == TrafficKind::State || kind == TrafficKind::Creation;
}

class TrafficTap final : public ClientTransport {
 public:
  TrafficTap(std::unique_ptr<ClientTransport> inner, TrafficCounter& counter, TrafficRecorder::Clock clock)
      : inner_(std::move(inner)), counter_(counter), clock_(std::move(clock)) {}

  bool poll(TransportEvent& event) override { return inner_->poll(event); }
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override {
    // A message the inner transport refuses is not counted. One it accepts and then loses is, as
    // when the ENet transport drops an unreliable message for a far end that is behind.
    if (!inner_->send(connection, channel, data)) return false;
    // What the client wrote was encoded by it; one that does not decode is
    // counted with the room operations, which the load leaves out.
    auto decoded = decodeClientMessage(data);
    counter_.sent(clock_(), decoded ? trafficKindOf(*decoded.message) : TrafficKind::Room, channel, data.size());
    return true;
  }
  void disconnect(ConnectionId connection) override { inner_->disconnect(connection); }
  void flush() override {
    inner_->flush();
    counter_.flushed(clock_());
  }
  std::string describe(ConnectionId connection) const override { return inner_->describe(connection); }
  size_t backlogBytes(ConnectionId connection) const override { return inner_->backlogBytes(connection); }
  ConnectionId connect(std::string_view address) override { return inner_->connect(address); }

 private:
  std::unique_ptr<ClientTransport> inner_;
  TrafficCounter& counter_;
  TrafficRecorder::Clock clock_;
};

}  // namespace

TrafficSecond& TrafficCounter::at(double now) {
  // Time 2.7 lands in index 2 and grows the vector to 3; skipped seconds stay empty and negative
  // times fall into 0. Growing moves the elements, so the returned reference must not be kept
  // across calls.
  auto second = size_t(std::max(0.0, std::floor(now)));
  if (seconds_.size() <= second) seconds_.resize(second + 1);
  return seconds_[second];
}

void TrafficCounter::sent(double now, TrafficKind kind, Channel channel, size_t bytes) {
  auto& entries = at(now).entries;
  // Sizes must match exactly: two 20-byte messages of one kind and channel make one entry with
  // count 2, a 21-byte one opens another.
  auto same = [&](const TrafficEntry& e) { return e.kind == kind && e.channel == channel && e.bytes == bytes; };
  auto it = std::find_if(entries.begin(), entries.end(), same);
  if (it == entries.end()) entries.push_back({kind, channel, uint32_t(bytes), 1});
  else ++it->count;
  unflushed_ = true;
}

void TrafficCounter::flushed(double now) {
  // The flag outlives the second: a message sent at 3.9 and flushed at 4.1 counts its flush in
  // second 4.
  if (!unflushed_) return;
  ++at(now).flushes;
  unflushed_ = false;
}

std::unique_ptr<ClientTransport> TrafficRecorder::tap(std::unique_ptr<ClientTransport> inner, const std::string& role,
                                                      bool master, Clock clock) {
  // For a known role the first tap's master flag stands; the new one is ignored.
  auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Recorded& r) { return r.role == role; });
  if (it == clients_.end()) {
    clients_.push_back({role, master, {}});
    it = std::prev(clients_.end());
  }
  return std::make_unique<TrafficTap>(std::move(inner), it->counter, std::move(clock));
}

TrafficProfile TrafficRecorder::profile(std::string recordedWith) const {
  // The window is half-open, and end stays 0 when no client sent anything relayed.
  size_t first = SIZE_MAX, end = 0;
  for (const Recorded& r : clients_) {
    const auto& seconds = r.counter.seconds();
    for (size_t s = 0; s < seconds.size(); ++s)
      if (std::any_of(seconds[s].entries.begin(), seconds[s].entries.end(),
                      [](const TrafficEntry& e) { return relayed(e.kind); })) {
        first = std::min(first, s);
        end = std::max(end, s + 1);
      }
  }
  TrafficProfile profile{std::move(recordedWith), {}};
  if (end == 0) return profile;
  for (const Recorded& r : clients_) {
    // Each client gets the full length. With a window of seconds 3 to 7, a counter that stops
    // after second 5 fills three of the five and leaves the rest empty.
    ClientTraffic client{r.role, r.master, std::vector<TrafficSecond>(end - first)};
    const auto& seconds = r.counter.seconds();
    for (size_t s = first; s < std::min(end, seconds.size()); ++s) client.seconds[s - first] = seconds[s];
    profile.clients.push_back(std::move(client));
  }
  return profile;
}

}  // namespace qv::net
