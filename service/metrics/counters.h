#pragma once
// Figures that one thread keeps and any thread may read while it runs (the
// metrics endpoint): relaxed atomics written by their one writer with a plain
// load and store, so the hot path pays no locked instruction and no lock.
#include <array>
#include <atomic>
#include <cstdint>

namespace qv::net {

// Counts up; one writer.
class Counter {
 public:
  Counter() = default;
  Counter(const Counter& other) : value_(other.get()) {}
  Counter& operator=(const Counter& other) {
    value_.store(other.get(), std::memory_order_relaxed);
    return *this;
  }
  void add(uint64_t n) { value_.store(value_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
  Counter& operator++() {
    add(1);
    return *this;
  }
  Counter& operator+=(uint64_t n) {
    add(n);
    return *this;
  }
  uint64_t get() const { return value_.load(std::memory_order_relaxed); }
  operator uint64_t() const { return get(); }

 private:
  std::atomic<uint64_t> value_{0};
};

// Goes up and down; one writer.
class Gauge {
 public:
  Gauge() = default;
  Gauge(const Gauge& other) : value_(other.get()) {}
  Gauge& operator=(const Gauge& other) {
    set(other.get());
    return *this;
  }
  void add(int64_t n) { value_.store(value_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
  void set(int64_t n) { value_.store(n, std::memory_order_relaxed); }
  int64_t get() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> value_{0};
};

// Durations in fixed buckets (upper bounds in seconds); one writer. The count
// is written last, so a reader that reads it first never sees buckets behind it.
class LatencyHistogram {
 public:
  static constexpr std::array<double, 11> kBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                     0.01,   0.025,   0.05,   0.1,   0.25};
  void record(double seconds) {
    size_t i = 0;
    while (i < kBounds.size() && seconds > kBounds[i]) ++i;
    buckets_[i].add(1);
    sumNs_.add(uint64_t(seconds > 0 ? seconds * 1e9 : 0));
    count_.add(1);
  }
  // Observations above kBounds[i - 1] and at most kBounds[i] (the last: above all bounds).
  uint64_t bucket(size_t i) const { return buckets_[i].get(); }
  double sumSeconds() const { return double(sumNs_.get()) * 1e-9; }
  uint64_t count() const { return count_.get(); }

 private:
  std::array<Counter, kBounds.size() + 1> buckets_;
  Counter sumNs_, count_;
};

}  // namespace qv::net
