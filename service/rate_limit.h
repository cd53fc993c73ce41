#pragma once
// A token bucket: `rate` tokens a second, holding at most `burst`. Time comes
// from the caller, so limits are as deterministic as the clock that drives them.
#include <algorithm>

namespace qv::net {

class TokenBucket {
 public:
  TokenBucket() = default;
  TokenBucket(double ratePerSecond, double burst, double now)
      : rate_(ratePerSecond), burst_(burst), tokens_(burst), last_(now) {}

  bool take(double now, double amount = 1) {
    if (now > last_) {
      tokens_ = refilled(now);
      last_ = now;
    }
    if (tokens_ < amount) return false;
    tokens_ -= amount;
    return true;
  }

  // Tokens beyond the burst, for a burst that is owed (spent before the
  // bucket refills again).
  void grant(double amount) { tokens_ += amount; }

  // What could be taken at `now`, and the most the bucket holds by refilling.
  double left(double now) const { return now > last_ ? refilled(now) : tokens_; }
  double burst() const { return burst_; }

 private:
  double refilled(double now) const { return std::max(tokens_, std::min(burst_, tokens_ + (now - last_) * rate_)); }

  double rate_ = 0, burst_ = 0, tokens_ = 0, last_ = 0;
};

}  // namespace qv::net
