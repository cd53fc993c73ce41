#include "engine/net/transport/stream_frames.h"

#include <charconv>

namespace qv::net {

void frameMessage(Channel channel, std::span<const uint8_t> message, std::vector<uint8_t>& out) {
  out.push_back(uint8_t(channel));
  out.insert(out.end(), message.begin(), message.end());
}

std::optional<Unframed> unframe(std::span<const uint8_t> frame) {
  if (frame.empty() || frame[0] > uint8_t(Channel::Unreliable)) return std::nullopt;
  return Unframed{Channel(frame[0]), frame.subspan(kFrameHeaderBytes)};
}

namespace {
constexpr std::string_view kScheme = "ws://";
}

bool isWebSocketAddress(std::string_view address) { return address.starts_with(kScheme); }

std::optional<WebSocketAddress> parseWebSocketAddress(std::string_view address) {
  if (!isWebSocketAddress(address)) return std::nullopt;
  std::string_view rest = address.substr(kScheme.size());
  WebSocketAddress out;
  if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
    out.path = std::string(rest.substr(slash));
    rest = rest.substr(0, slash);
  }
  // "[::1]:7777" or "host:7777"
  std::string_view host;
  std::string_view port;
  if (rest.starts_with('[')) {
    size_t close = rest.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 ||
      value > 65535 || host.find_first_of(" \t\r\n[]/") != std::string_view::npos)
    return std::nullopt;
  out.host = std::string(host);
  out.port = uint16_t(value);
  return out;
}

}  // namespace qv::net
