/*
 * Converts traffic profiles to JSON text and back, and maps messages and names to traffic kinds.
 * The writer lays out the outer objects by hand and lets the JSON library render each second,
 * which gives one line per second. The reader descends from the root through client and second to
 * entry; the first fault ends it, and the outer levels add the client and second to the reason
 * from within. Limits are enforced on reading alone, so the writer puts out whatever profile it is
 * given.
 */
#include "engine/net/traffic/traffic_profile.h"

#include <array>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace qv::net {

namespace {

using Json = nlohmann::json;

// Indexed by the value of TrafficKind, so the order must follow the enumeration. The names are
// also the stored form: renaming one makes existing recordings fail as an unknown kind.
constexpr std::array<std::string_view, 5> kKindNames{"call", "state", "creation", "ping", "room"};
constexpr const char* kFormat = "per client, per second: [flushes, [[kind, channel, bytes, count], ...]]";

std::string_view channelName(Channel channel) { return channel == Channel::Reliable ? "reliable" : "unreliable"; }

std::optional<Channel> channelNamed(std::string_view name) {
  if (name == "reliable") return Channel::Reliable;
  if (name == "unreliable") return Channel::Unreliable;
  return std::nullopt;
}

Json secondJson(const TrafficSecond& second) {
  // An explicit array keeps a second without messages as [] where a default Json would be null.
  // Two flushes and three 40-byte reliable calls give [2,[["call","reliable",40,3]]].
  Json entries = Json::array();
  for (const TrafficEntry& e : second.entries)
    entries.push_back({trafficKindName(e.kind), channelName(e.channel), e.bytes, e.count});
  return Json::array({second.flushes, entries});
}

// A whole number in [low, high], or nullopt.
std::optional<uint64_t> count(const Json& value, uint64_t low, uint64_t high) {
  // The parser marks only non-negative integers as unsigned, so -1, 2.5 and "2" are all refused
  // here.
  if (!value.is_number_unsigned()) return std::nullopt;
  uint64_t v = value.get<uint64_t>();
  if (v < low || v > high) return std::nullopt;
  return v;
}

std::optional<TrafficEntry> readEntry(const Json& e, std::string& why) {
  // The shape is checked before the elements are used, since indexing a const array past its end
  // is undefined.
  if (!e.is_array() || e.size() != 4 || !e[0].is_string() || !e[1].is_string()) {
    why = "an entry is not [kind, channel, bytes, count]";
    return std::nullopt;
  }
  auto kind = trafficKindNamed(e[0].get<std::string>());
  auto channel = channelNamed(e[1].get<std::string>());
  auto bytes = count(e[2], 1, kMaxProfiledBytes);
  auto n = count(e[3], 1, kMaxProfiledPerSecond);
  // All four fields are read first; the earliest bad one in this order supplies the reason. The
  // limits fit 32 bits, so the narrowing below loses nothing.
  if (!kind) why = "unknown kind " + e[0].dump();
  else if (!channel) why = "unknown channel " + e[1].dump();
  else if (!bytes) why = "bytes " + e[2].dump() + " not in 1.." + std::to_string(kMaxProfiledBytes);
  else if (!n) why = "count " + e[3].dump() + " not in 1.." + std::to_string(kMaxProfiledPerSecond);
  else return TrafficEntry{*kind, *channel, uint32_t(*bytes), uint32_t(*n)};
  return std::nullopt;
}

std::optional<TrafficSecond> readSecond(const Json& s, std::string& why) {
  if (!s.is_array() || s.size() != 2 || !s[1].is_array()) {
    why = "not [flushes, entries]";
    return std::nullopt;
  }
  auto flushes = count(s[0], 0, kMaxProfiledPerSecond);
  if (!flushes) {
    why = "flushes " + s[0].dump() + " not in 0.." + std::to_string(kMaxProfiledPerSecond);
    return std::nullopt;
  }
  TrafficSecond second{uint32_t(*flushes), {}};
  // Each count is capped but the number of entries is not, so the sum is kept in 64 bits to avoid
  // wrapping.
  uint64_t total = 0;
  for (const Json& e : s[1]) {
    auto entry = readEntry(e, why);
    if (!entry) return std::nullopt;
    total += entry->count;
    second.entries.push_back(*entry);
  }
  // The cap holds for the second as a whole: two entries of 60000 pass one by one, but their total
  // of 120000 is refused.
  if (total > kMaxProfiledPerSecond) {
    why = "more than " + std::to_string(kMaxProfiledPerSecond) + " messages";
    return std::nullopt;
  }
  // Zero flushes are accepted only for a second without messages, such as [0, []].
  if (total > 0 && second.flushes == 0) {
    why = "messages in no flush";
    return std::nullopt;
  }
  return second;
}

std::optional<ClientTraffic> readClient(const Json& c, size_t index, std::string& error) {
  std::string where = "client " + std::to_string(index);
  // Each contains() must come before its lookup, because a const Json object has undefined
  // behaviour on a missing key.
  if (!c.is_object() || !c.contains("role") || !c["role"].is_string() || !c.contains("master") ||
      !c["master"].is_boolean() || !c.contains("seconds") || !c["seconds"].is_array()) {
    error = where + ": needs \"role\" (text), \"master\" (true or false) and \"seconds\" (a list)";
    return std::nullopt;
  }
  ClientTraffic client{c["role"].get<std::string>(), c["master"].get<bool>(), {}};
  where += " (" + client.role + ")";
  if (c["seconds"].size() > kMaxProfiledSeconds) {
    error = where + ": more than " + std::to_string(kMaxProfiledSeconds) + " seconds";
    return std::nullopt;
  }
  for (size_t i = 0; i < c["seconds"].size(); ++i) {
    std::string why;
    auto second = readSecond(c["seconds"][i], why);
    if (!second) {
      // Both numbers count from 0, as in "client 0 (security), second 12: messages in no flush".
      error = where + ", second " + std::to_string(i) + ": " + why;
      return std::nullopt;
    }
    client.seconds.push_back(std::move(*second));
  }
  return client;
}

}  // namespace

std::string_view trafficKindName(TrafficKind kind) { return kKindNames[size_t(kind)]; }

std::optional<TrafficKind> trafficKindNamed(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return TrafficKind(i);
  return std::nullopt;
}

// The branch is chosen at compile time from the message type. Types not named here fall to Room,
// so a new relayed message needs its own branch to count as load.
TrafficKind trafficKindOf(const ClientMessage& message) {
  return std::visit(
      [](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, RemoteCall>) return TrafficKind::Call;
        else if constexpr (std::is_same_v<T, StateUpdate>) return TrafficKind::State;
        else if constexpr (std::is_same_v<T, CreateObject>) return TrafficKind::Creation;
        else if constexpr (std::is_same_v<T, Ping>) return TrafficKind::Ping;
        else return TrafficKind::Room;
      },
      message);
}

std::string writeTrafficProfile(const TrafficProfile& profile) {
  // Text fields go through dump() for quoting and escaping; it throws on text that is not valid
  // UTF-8.
  std::string out = "{\"format\": " + Json(kFormat).dump() + ",\n";
  out += " \"recordedWith\": " + Json(profile.recordedWith).dump() + ",\n \"clients\": [";
  for (size_t c = 0; c < profile.clients.size(); ++c) {
    const ClientTraffic& client = profile.clients[c];
    out += c ? ",\n  " : "\n  ";
    out += "{\"role\": " + Json(client.role).dump() + ", \"master\": " + (client.master ? "true" : "false") +
           ", \"seconds\": [";
    for (size_t s = 0; s < client.seconds.size(); ++s)
      out += (s ? ",\n   " : "\n   ") + secondJson(client.seconds[s]).dump();
    out += "]}";
  }
  out += "]}\n";
  return out;
}

std::optional<TrafficProfile> readTrafficProfile(std::string_view text, std::string& error) {
  // The last argument turns parse exceptions off, so malformed text comes back as a discarded
  // value.
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    error = "not JSON";
    return std::nullopt;
  }
  if (!root.is_object() || !root.contains("clients") || !root["clients"].is_array() || root["clients"].empty()) {
    error = "needs \"clients\": a list of at least one client";
    return std::nullopt;
  }
  TrafficProfile profile;
  // Optional: when absent or not text, recordedWith stays empty and reading goes on.
  if (root.contains("recordedWith") && root["recordedWith"].is_string())
    profile.recordedWith = root["recordedWith"].get<std::string>();
  for (size_t i = 0; i < root["clients"].size(); ++i) {
    auto client = readClient(root["clients"][i], i, error);
    if (!client) return std::nullopt;
    profile.clients.push_back(std::move(*client));
  }
  // length() is the first client's number of seconds, so this demands one length for all. The
  // separate test for empty is needed because lists that are all empty would agree with each
  // other.
  for (const ClientTraffic& c : profile.clients)
    if (c.seconds.size() != profile.length() || c.seconds.empty()) {
      error = "the clients' lists of seconds differ in length or are empty";
      return std::nullopt;
    }
  return profile;
}

}  // namespace qv::net
