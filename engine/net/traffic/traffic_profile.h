#pragma once
// What clients send, second by second: the kinds of message with their sizes
// and channels, and in how many flushes (datagrams at most) each second went
// out. Recorded from a real match and replayed as load on the relay. Stored as
// JSON, one second a line, so a recording reads and diffs well.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/protocol/messages.h"
#include "engine/net/transport/transport.h"

namespace qv::net {

enum class TrafficKind : uint8_t {
  Call,      // remote calls (relayed)
  State,     // state streams (relayed)
  Creation,  // networked creations (relayed)
  Ping,      // keep-alives (answered by the service)
  Room,      // greeting and room operations (once a match; not load)
};
std::string_view trafficKindName(TrafficKind kind);
std::optional<TrafficKind> trafficKindNamed(std::string_view name);
TrafficKind trafficKindOf(const ClientMessage& message);

// count messages of one kind, channel and encoded size within a second.
struct TrafficEntry {
  TrafficKind kind = TrafficKind::Call;
  Channel channel = Channel::Reliable;
  uint32_t bytes = 0;
  uint32_t count = 0;
  bool operator==(const TrafficEntry&) const = default;
};

struct TrafficSecond {
  uint32_t flushes = 0;  // flushes that carried at least one message
  std::vector<TrafficEntry> entries;
  bool operator==(const TrafficSecond&) const = default;
};

struct ClientTraffic {
  std::string role;     // "traitor", "security", ...
  bool master = false;  // the room's master client (the host)
  std::vector<TrafficSecond> seconds;
  bool operator==(const ClientTraffic&) const = default;
};

struct TrafficProfile {
  std::string recordedWith;  // how to make it again
  std::vector<ClientTraffic> clients;  // all of one length
  size_t length() const { return clients.empty() ? 0 : clients.front().seconds.size(); }
  bool operator==(const TrafficProfile&) const = default;
};

// Limits a profile must keep to be read: a message no larger than the
// service takes, and no second more than a client could send.
inline constexpr uint32_t kMaxProfiledBytes = 4096;
inline constexpr uint32_t kMaxProfiledPerSecond = 100000;
inline constexpr size_t kMaxProfiledSeconds = 24 * 3600;

std::string writeTrafficProfile(const TrafficProfile& profile);
// nullopt with why in error (naming the client and second) when text is not
// a well-formed profile within the limits above.
std::optional<TrafficProfile> readTrafficProfile(std::string_view text, std::string& error);

}  // namespace qv::net
