#pragma once
// Messages over a stream (WebSocket): each one travels as one binary frame,
// a byte naming its channel and then the message as on any other transport.
// A stream delivers both channels reliably and in order; the byte lets the far
// end relay on the channel the sender meant, and lets a queue replace stale
// movement. The server, the native client and the browser client share this.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/transport/transport.h"

namespace qv::net {

inline constexpr size_t kFrameHeaderBytes = 1;

// Appends the frame of message to out.
void frameMessage(Channel channel, std::span<const uint8_t> message, std::vector<uint8_t>& out);

struct Unframed {
  Channel channel = Channel::Reliable;
  std::span<const uint8_t> message;  // points into the frame
};
// nullopt when the frame is empty or names no channel.
std::optional<Unframed> unframe(std::span<const uint8_t> frame);

}  // namespace qv::net
