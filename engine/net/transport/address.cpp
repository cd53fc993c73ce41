#include "engine/net/transport/address.h"

#include <charconv>

namespace qv::net {

bool parseHostPort(std::string_view address, std::string& host, uint16_t& port) {
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == address.size()) return false;
  std::string_view digits = address.substr(colon + 1);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535) return false;
  host = std::string(address.substr(0, colon));
  port = uint16_t(value);
  return true;
}

std::string webSocketUrl(std::string_view address) {
  for (char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return {};
  std::string host;
  uint16_t port = 0;
  auto plainHost = [](std::string_view h) { return !h.empty() && h.find_first_of("/?#@[]") == std::string_view::npos; };
  std::string_view scheme = address.substr(0, 6) == "wss://" ? "wss://" : address.substr(0, 5) == "ws://" ? "ws://" : "";
  if (scheme.empty())
    return parseHostPort(address, host, port) && plainHost(host) ? "ws://" + std::string(address) : std::string();
  std::string_view rest = address.substr(scheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A bracketed IPv6 host keeps its colons; a port follows the bracket.
  size_t bracket = authority.rfind(']');
  size_t colon = authority.rfind(':');
  bool hasPort = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  std::string_view hostPart = hasPort ? authority.substr(0, colon) : authority;
  if (hasPort && !parseHostPort(authority, host, port)) return {};
  bool ipv6 = hostPart.size() > 2 && hostPart.front() == '[' && hostPart.back() == ']';
  if (!ipv6 && !plainHost(hostPart)) return {};
  return std::string(address);
}

}  // namespace qv::net
