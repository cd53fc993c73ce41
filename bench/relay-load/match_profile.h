#pragma once
// The load of a recorded match (see match-profile.json): every room plays the
// recording from a point of its own, looping, and each client sends in each
// 60 Hz frame what its side sent in that second of the match, spread over as
// many frames as that side flushed in, so messages bunch into datagrams as
// they did in the game.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/protocol/messages.h"
#include "engine/net/traffic/traffic_profile.h"

inline constexpr int kLoadFramesPerSecond = 60;

struct ProfiledMessage {
  qv::net::TrafficKind kind = qv::net::TrafficKind::Call;
  qv::net::Channel channel = qv::net::Channel::Reliable;
  uint32_t bytes = 0;
};

class MatchLoad {
 public:
  // Needs a master client and another one; what is not load (room
  // operations) is left out.
  static std::optional<MatchLoad> fromProfile(const qv::net::TrafficProfile& profile, std::string& error);
  static std::optional<MatchLoad> fromFile(const std::string& path, std::string& error);

  size_t seconds() const { return seconds_; }
  uint64_t frames() const { return uint64_t(seconds_) * kLoadFramesPerSecond; }
  // What the master client (or the other) sends in frame f of the match,
  // counted from its start and looping.
  const std::vector<ProfiledMessage>& frame(bool master, uint64_t f) const {
    return frames_[master ? 0 : 1][f % frames()];
  }
  // Messages and bytes a second on average, for the figures.
  std::string describe() const;

 private:
  size_t seconds_ = 0;
  std::vector<std::vector<ProfiledMessage>> frames_[2];  // master, other
};

// A message of m's kind whose encoding has m.bytes bytes: exactly when that
// leaves room for the fields it must carry plus a padding value (3 bytes and
// up); otherwise up to 2 bytes more, or the smallest such message. Remote
// calls carry (sequence, time sent), states (time sent); creations take the
// identity given; a ping carries the sequence.
qv::net::ClientMessage profiledMessage(const ProfiledMessage& m, int32_t objectId, int32_t sequence, double now);
