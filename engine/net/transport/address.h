#pragma once
// The service's address as players and settings write it, for every transport.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::net {

// Splits "host:port"; false when malformed.
bool parseHostPort(std::string_view address, std::string& host, uint16_t& port);

// The WebSocket address of a service: "ws://host:port" and "wss://host:port"
// (with an optional path) as they stand, "host:port" as "ws://host:port".
// "" when the address is neither, or its host or port is missing or bad.
std::string webSocketUrl(std::string_view address);

}  // namespace qv::net
