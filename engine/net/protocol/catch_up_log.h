#pragma once
// The room messages one end sent the other, numbered from 0 since the member
// entered its room, kept back to a bound so that after a lost connection the
// far end can be sent again what it never took. Used alike by the service
// (per seat) and the client (its own sends).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace qv::net {

class CatchUpLog {
 public:
  struct Bound {
    size_t messages = 0;
    size_t bytes = 0;
  };

  // Appends one message; older ones go past the bound.
  void push(std::span<const uint8_t> data, Bound bound) {
    entries_.emplace_back(data.begin(), data.end());
    bytes_ += data.size();
    while (!entries_.empty() && (entries_.size() > bound.messages || bytes_ > bound.bytes)) {
      bytes_ -= entries_.front().size();
      entries_.pop_front();
      ++first_;
    }
  }
  // Number of the next message (all pushed so far).
  uint32_t end() const { return first_ + uint32_t(entries_.size()); }
  // The oldest message still kept.
  uint32_t first() const { return first_; }
  // Can everything from message number from on be sent again?
  bool covers(uint32_t from) const { return from >= first_ && from <= end(); }
  size_t bytes() const { return bytes_; }
  // Calls f with each message from number from on, in order (covers(from) must hold).
  template <class F>
  void since(uint32_t from, F&& f) const {
    for (size_t i = from - first_; i < entries_.size(); ++i) f(std::span<const uint8_t>(entries_[i]));
  }
  void clear() {
    entries_.clear();
    bytes_ = 0;
    first_ = 0;
  }

 private:
  std::deque<std::vector<uint8_t>> entries_;
  size_t bytes_ = 0;
  uint32_t first_ = 0;
};

}  // namespace qv::net
