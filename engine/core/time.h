#pragma once
// Clocks and the world's time. The clock is injectable: headless worlds use a
// ManualClock that the loop advances, so runs are deterministic.
#include <chrono>
#include <cstdint>

namespace qv {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double realSeconds() const = 0;  // monotonic, seconds since the clock began
  virtual int64_t utcMilliseconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  SystemClock() : start_(std::chrono::steady_clock::now()) {}
  double realSeconds() const override;
  int64_t utcMilliseconds() const override;
 private:
  std::chrono::steady_clock::time_point start_;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t utcStartMs = 1767225600000)  // 2026-01-01T00:00:00Z
      : utcStart_(utcStartMs) {}
  double realSeconds() const override { return now_; }
  int64_t utcMilliseconds() const override { return utcStart_ + int64_t(now_ * 1000.0); }
  void advance(double seconds) { now_ += seconds; }
 private:
  double now_ = 0;
  int64_t utcStart_;
};

// Read by game code; written only by the world's frame.
struct Time {
  float time = 0;               // game time (scaled), seconds
  double timeAsDouble = 0;
  float deltaTime = 0;          // this frame's game time; the fixed step inside physics steps
  float unscaledDeltaTime = 0;
  float realtimeSinceStartup = 0;
  double realtimeAsDouble = 0;
  float fixedDeltaTime = 0.02f;
  float timeScale = 1;
  float maximumDeltaTime = 0.3333333f;
  int64_t frameCount = 0;
  bool inFixedStep = false;
  int64_t utcMilliseconds = 0;  // UTC wall clock at the start of the frame
};

}  // namespace qv
