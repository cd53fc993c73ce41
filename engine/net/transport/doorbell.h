#pragma once
// How threads that read sockets wake the one thread that owns the service:
// they ring when they have handed something over, the owner waits for a ring.
// Several transports may share one, so the owner sleeps on all of them at once.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qv::net {

class Doorbell {
 public:
  void ring() {
    {
      std::lock_guard lock(mutex_);
      rung_ = true;
    }
    rang_.notify_one();
  }
  // Blocks up to milliseconds for a ring (one since the last wait counts) and
  // clears it; false when none came. Only the waiter clears: a ring that comes
  // while the owner reads one transport is not lost for another.
  bool wait(uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    bool rung = rang_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return rung_; });
    rung_ = false;
    return rung;
  }
 private:
  std::mutex mutex_;
  std::condition_variable rang_;
  bool rung_ = false;
};

}  // namespace qv::net
