/*
 * Reads service addresses by cutting string views at their delimiters, without resolving any name.
 * The WebSocket reader splits off scheme and path, then leaves the port to the host:port reader,
 * which also handles bare addresses whole.
 */
#include "engine/net/transport/address.h"

#include <charconv>

namespace qv::net {

bool parseHostPort(std::string_view address, std::string& host, uint16_t& port) {
  // The last colon splits, so "::1:7777" gives host "::1" and port 7777.
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == address.size()) return false;
  std::string_view digits = address.substr(colon + 1);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end check refuses trailing text such as "80x". The outputs are written only after every
  // check has passed.
  if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535) return false;
  host = std::string(address.substr(0, colon));
  port = uint16_t(value);
  return true;
}

namespace {
bool plainHost(std::string_view h) { return !h.empty() && h.find_first_of("/?#@[]") == std::string_view::npos; }
}  // namespace

bool isWebSocketAddress(std::string_view address) {
  return address.starts_with("ws://") || address.starts_with("wss://");
}

std::optional<WebSocketAddress> parseWebSocketAddress(std::string_view address) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 would
  // be refused as control characters.
  for (char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  WebSocketAddress out;
  if (!isWebSocketAddress(address)) {
    if (!parseHostPort(address, out.host, out.port) || !plainHost(out.host)) return std::nullopt;
    out.url = "ws://" + std::string(address);
    return out;
  }
  out.secure = address.starts_with("wss://");
  std::string_view rest = address.substr(out.secure ? 6 : 5);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A query straight after the host gains a slash here, "?a=1" becoming "/?a=1", while url keeps
  // the text as written.
  if (std::string_view path = rest.substr(authority.size()); !path.empty())
    out.path = path.front() == '/' ? std::string(path) : "/" + std::string(path);
  // A bracketed IPv6 host keeps its colons; a port follows the bracket.
  size_t bracket = authority.rfind(']');
  size_t colon = authority.rfind(':');
  // In "[::1]" the last colon lies before the bracket, so there is no port; in "[::1]:9000" it
  // lies after.
  bool hasPort = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  std::string_view hostPart = hasPort ? authority.substr(0, colon) : authority;
  // This leaves the brackets in out.host; the assignment below replaces it with the bare host.
  if (hasPort && !parseHostPort(authority, out.host, out.port)) return std::nullopt;
  bool ipv6 = hostPart.size() > 2 && hostPart.front() == '[' && hostPart.back() == ']';
  if (!ipv6 && !plainHost(hostPart)) return std::nullopt;
  out.host = std::string(ipv6 ? hostPart.substr(1, hostPart.size() - 2) : hostPart);
  out.url = std::string(address);
  return out;
}

std::string webSocketUrl(std::string_view address) {
  auto parsed = parseWebSocketAddress(address);
  return parsed ? parsed->url : std::string();
}

}  // namespace qv::net
