/*
 * Puts a channel byte in front of a message and splits it off again, giving nullopt for an empty
 * frame or a first byte above 1.
 */
#include "engine/net/transport/stream_frames.h"

namespace qv::net {

void frameMessage(Channel channel, std::span<const uint8_t> message, std::vector<uint8_t>& out) {
  out.push_back(uint8_t(channel));
  out.insert(out.end(), message.begin(), message.end());
}

std::optional<Unframed> unframe(std::span<const uint8_t> frame) {
  if (frame.empty() || frame[0] > uint8_t(Channel::Unreliable)) return std::nullopt;
  return Unframed{Channel(frame[0]), frame.subspan(kFrameHeaderBytes)};
}

}  // namespace qv::net
