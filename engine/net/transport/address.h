#pragma once
// The service's address as players and settings write it, for every transport.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::net {

// Splits "host:port"; false when malformed.
bool parseHostPort(std::string_view address, std::string& host, uint16_t& port);

// The WebSocket address of a service, as read from "ws://host[:port][/path]",
// "wss://..." or a bare "host:port" (taken as ws://). One reader for the
// browser, which hands the URL on, and the desktop, which dials host and port.
struct WebSocketAddress {
  bool secure = false;  // wss://
  std::string host;     // an IPv6 host without its brackets
  uint16_t port = 0;    // 0: none given, the scheme's own (80 or 443)
  std::string path = "/";
  std::string url;      // the address as a browser takes it
  uint16_t portOrDefault() const { return port ? port : secure ? 443 : 80; }
};
// nullopt when the address is none of these forms, its host or port is
// missing or bad, or it holds a blank or control character.
std::optional<WebSocketAddress> parseWebSocketAddress(std::string_view address);
// The url of parseWebSocketAddress, "" when it reads none.
std::string webSocketUrl(std::string_view address);
// Names a WebSocket service by its scheme (ws:// or wss://); a bare host:port
// is the build's own transport.
bool isWebSocketAddress(std::string_view address);

}  // namespace qv::net
