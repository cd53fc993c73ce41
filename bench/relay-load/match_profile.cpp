/*
 * Turns the recorded traffic of a match into messages that can be sent again at the same pace and
 * about the same size. Loading parses the file, picks one master and one other client, and spreads
 * each one's seconds over a fixed grid of frames. Replaying takes the entries of a frame, and
 * profiledMessage builds a real message for each, with padding up to the recorded size. When
 * loading fails, the result is empty and the error text says why.
 */
#include "bench/relay-load/match_profile.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace qv::net;

namespace {

// The longest template name the service takes.
constexpr size_t kMaxNameBytes = 64;

// Fills one side's frames: each entry of a second spread evenly over the
// frames that side flushed in, those frames spread evenly over the second.
void spread(const ClientTraffic& client, std::vector<std::vector<ProfiledMessage>>& frames) {
  // Every second gets its full set of frames, so a quiet one stays in place as empty frames and
  // the timing holds.
  frames.assign(client.seconds.size() * kLoadFramesPerSecond, {});
  for (size_t s = 0; s < client.seconds.size(); ++s) {
    const TrafficSecond& second = client.seconds[s];
    // At least 1, because it is a divisor below, and at most one flush per frame.
    uint64_t flushes = std::clamp<uint64_t>(second.flushes, 1, kLoadFramesPerSecond);
    for (const TrafficEntry& e : second.entries) {
      if (e.kind == TrafficKind::Room) continue;
      for (uint64_t m = 0; m < e.count; ++m) {
        // Both steps aim at the middle of equal parts. Two messages over 4 flushes take slots 1
        // and 3; if a second had 60 frames, those would be frames 22 and 52. Slot stays below
        // flushes, so a message never slips into the next second.
        uint64_t slot = (2 * m + 1) * flushes / (2 * uint64_t(e.count));
        uint64_t frame = (2 * slot + 1) * kLoadFramesPerSecond / (2 * flushes);
        frames[s * kLoadFramesPerSecond + frame].push_back({e.kind, e.channel, e.bytes});
      }
    }
  }
}

// Grows a message by a padding value: a string of that many bytes less its
// type and length.
constexpr size_t kPaddingOverhead = 3;

// Brings a message up to the target size. At 40 bytes with a target of 50, it adds a string of 7;
// with a target of 42, an empty string, ending at 43. A message already large enough stays as it
// is.
template <class Grow>
void pad(const ClientMessage& message, uint32_t target, Grow grow) {
  size_t size = encode(message).size();
  if (target >= size + kPaddingOverhead) grow(target - size - kPaddingOverhead);
  else if (target > size) grow(0);
}

}  // namespace

std::optional<MatchLoad> MatchLoad::fromProfile(const TrafficProfile& profile, std::string& error) {
  // The first master and the first other client stand for all; further clients in the profile are
  // not used.
  auto master = std::find_if(profile.clients.begin(), profile.clients.end(), [](auto& c) { return c.master; });
  auto other = std::find_if(profile.clients.begin(), profile.clients.end(), [](auto& c) { return !c.master; });
  if (master == profile.clients.end() || other == profile.clients.end()) {
    error = "the profile needs a master client and another client";
    return std::nullopt;
  }
  if (profile.length() == 0) {
    error = "the profile holds no second";
    return std::nullopt;
  }
  MatchLoad load;
  load.seconds_ = profile.length();
  spread(*master, load.frames_[0]);
  spread(*other, load.frames_[1]);
  return load;
}

std::optional<MatchLoad> MatchLoad::fromFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto profile = readTrafficProfile(text.str(), error);
  if (!profile) {
    error = path + ": " + error;
    return std::nullopt;
  }
  auto load = fromProfile(*profile, error);
  if (!load) error = path + ": " + error;
  return load;
}

std::string MatchLoad::describe() const {
  std::string out = std::to_string(seconds_) + " s looped; a second, per client:";
  for (int side = 0; side < 2; ++side) {
    // One counter per kind, indexed by its value; spread has already left out the Room entries.
    double counts[5] = {}, bytes = 0;
    for (const auto& frame : frames_[side])
      for (const ProfiledMessage& m : frame) {
        ++counts[size_t(m.kind)];
        bytes += m.bytes;
      }
    char line[200];
    double s = double(seconds_);
    std::snprintf(line, sizeof line, " %s %.1f calls, %.1f states, %.2f creations, %.1f pings, %.0f bytes;",
                  side == 0 ? "master" : "other", counts[size_t(TrafficKind::Call)] / s,
                  counts[size_t(TrafficKind::State)] / s, counts[size_t(TrafficKind::Creation)] / s,
                  counts[size_t(TrafficKind::Ping)] / s, bytes / s);
    out += line;
  }
  // Each side's part ends in a semicolon, and the last one is dropped.
  out.pop_back();
  return out;
}

// The receiver reads sequence and time from fixed places at the front, so padding may only be
// added behind them.
ClientMessage profiledMessage(const ProfiledMessage& m, int32_t objectId, int32_t sequence, double now) {
  switch (m.kind) {
    case TrafficKind::State: {
      StateUpdate state{objectId, {now}};
      pad(state, m.bytes, [&](size_t n) { state.values.emplace_back(std::string(n, 'x')); });
      return state;
    }
    case TrafficKind::Creation: {
      CreateObject creation{objectId, "C", {}, {}};
      size_t smallest = encode(creation).size();
      // A creation grows through its name, which starts as one letter and so takes at most 63
      // more. Larger recorded creations are sent smaller than they were.
      if (m.bytes > smallest) creation.templateName.append(std::min(m.bytes - smallest, kMaxNameBytes - 1), 'x');
      return creation;
    }
    case TrafficKind::Ping: return Ping{uint32_t(sequence)};
    case TrafficKind::Call:
    case TrafficKind::Room: break;
  }
  RemoteCall call{objectId, "B", Delivery::Others, {sequence, now}};
  pad(call, m.bytes, [&](size_t n) { call.args.emplace_back(std::string(n, 'x')); });
  return call;
}
