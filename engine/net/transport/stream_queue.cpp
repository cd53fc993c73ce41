/*
 * Holds a connection's outgoing frames in order and counts their bytes from push to written(). A
 * keyed unreliable update overwrites the waiting frame of its key, found through waiting_. The
 * sequences kept there stay right as the front is taken, because a frame's index is its sequence
 * less firstSequence_.
 */
#include "engine/net/transport/stream_queue.h"

#include "engine/net/protocol/messages.h"
#include "engine/net/transport/stream_frames.h"

namespace qv::net {

StreamQueue::Push StreamQueue::push(Channel channel, std::span<const uint8_t> message) {
  std::vector<uint8_t> frame;
  frameMessage(channel, message, frame);
  return pushFrame(channel, std::move(frame));
}

StreamQueue::Push StreamQueue::pushFrame(Channel channel, std::vector<uint8_t>&& frame) {
  size_t size = frame.size();
  std::optional<uint64_t> key;
  if (channel == Channel::Unreliable && size >= kFrameHeaderBytes)
    key = supersedingKey(std::span<const uint8_t>(frame).subspan(kFrameHeaderBytes));
  if (key) {
    if (auto it = waiting_.find(*key); it != waiting_.end()) {
      // With firstSequence_ at 5, a stored sequence of 7 is index 2.
      std::vector<uint8_t>& waiting = frames_[it->second - firstSequence_].frame;
      // A replacement that would break the bound falls through and is dropped below, so the older
      // update stays.
      if (maxBytes_ == 0 || bytes() - waiting.size() + size <= maxBytes_) {
        queued_ = queued_ - waiting.size() + size;
        waiting = std::move(frame);
        ++replaced_;
        return Push::Replaced;
      }
    }
  }
  if (maxBytes_ != 0) {
    // With a bound of 1000 and 480 bytes held, 30 more unreliable ones would make 510 and are
    // dropped; reliable ones still queue.
    if (channel == Channel::Unreliable && bytes() + size > maxBytes_ / 2) {
      ++dropped_;
      return Push::Dropped;
    }
    if (bytes() + size > maxBytes_) return Push::Overflow;
  }
  Waiting w;
  w.frame = std::move(frame);
  if (key) {
    w.keyed = true;
    w.key = *key;
    // Taken before push_back, while the size is still the new frame's index.
    waiting_[*key] = firstSequence_ + frames_.size();
  }
  queued_ += size;
  frames_.push_back(std::move(w));
  return Push::Queued;
}

std::vector<uint8_t> StreamQueue::take() {
  Waiting w = std::move(frames_.front());
  frames_.pop_front();
  if (w.keyed) {
    // Once it is being written it can no longer be replaced.
    if (auto it = waiting_.find(w.key); it != waiting_.end() && it->second == firstSequence_) waiting_.erase(it);
  }
  ++firstSequence_;
  queued_ -= w.frame.size();
  writing_ += w.frame.size();
  return std::move(w.frame);
}

}  // namespace qv::net
