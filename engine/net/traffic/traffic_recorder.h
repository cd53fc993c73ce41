#pragma once
// Records what clients send: a tap in front of each client's transport counts
// every message by kind, channel and size in whole seconds of a clock, and
// every flush that carried something. The recording becomes a profile.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/net/traffic/traffic_profile.h"
#include "engine/net/transport/transport.h"

namespace qv::net {

// One client's messages by second of its clock.
class TrafficCounter {
 public:
  void sent(double now, TrafficKind kind, Channel channel, size_t bytes);
  // Counted when something was sent since the last flush.
  void flushed(double now);
  const std::vector<TrafficSecond>& seconds() const { return seconds_; }

 private:
  TrafficSecond& at(double now);
  std::vector<TrafficSecond> seconds_;
  bool unflushed_ = false;
};

class TrafficRecorder {
 public:
  using Clock = std::function<double()>;
  // A transport that passes everything to and from inner unchanged and counts
  // what goes out in the seconds of clock. Taps given one role share their
  // count (a client that reconnects). The recorder must outlive its taps.
  std::unique_ptr<ClientTransport> tap(std::unique_ptr<ClientTransport> inner, const std::string& role, bool master,
                                       Clock clock);
  // Every client over the same seconds: from the first second in which any
  // client sent a relayed message (call, state, creation) to the last.
  TrafficProfile profile(std::string recordedWith) const;

 private:
  struct Recorded {
    std::string role;
    bool master = false;
    TrafficCounter counter;
  };
  std::deque<Recorded> clients_;  // stable: taps point into it
};

}  // namespace qv::net
