#pragma once
// What waits to be written to one stream connection, as frames, in order.
// A stream has no unreliable channel: a movement update that finds an older
// one of the same object still waiting here takes its place instead of
// queueing behind it, so a slow reader gets fresh positions, not a growing
// queue of old ones. Bounded as ENet's backlog is: past half the bound new
// unreliable messages are dropped; one that would take it past the whole is
// refused, and the owner lets the connection go.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/net/transport/transport.h"

namespace qv::net {

class StreamQueue {
 public:
  // maxBytes: queued plus being written; 0: no bound.
  explicit StreamQueue(size_t maxBytes = 0) : maxBytes_(maxBytes) {}

  enum class Push : uint8_t {
    Queued,
    Replaced,  // an older waiting update of the same kind was overwritten
    Dropped,   // unreliable, and the queue is past half its bound
    Overflow,  // would exceed the bound: nothing queued
  };
  Push push(Channel channel, std::span<const uint8_t> message);
  // The same for a message already framed (stream_frames.h), kept as it is.
  Push pushFrame(Channel channel, std::vector<uint8_t>&& frame);

  bool empty() const { return frames_.empty(); }
  // Hands the oldest frame to the writer; its bytes stay counted until
  // written() says the write is done.
  std::vector<uint8_t> take();
  void written(size_t frameBytes) { writing_ -= frameBytes; }

  size_t frames() const { return frames_.size(); }
  size_t bytes() const { return queued_ + writing_; }
  uint64_t replaced() const { return replaced_; }
  uint64_t dropped() const { return dropped_; }

 private:
  size_t maxBytes_;
  struct Waiting {
    std::vector<uint8_t> frame;
    bool keyed = false;
    uint64_t key = 0;
  };
  std::deque<Waiting> frames_;
  uint64_t firstSequence_ = 0;  // of frames_.front()
  // The waiting frame of each superseding key, by sequence.
  std::unordered_map<uint64_t, uint64_t> waiting_;
  size_t queued_ = 0, writing_ = 0;
  uint64_t replaced_ = 0, dropped_ = 0;
};

}  // namespace qv::net
