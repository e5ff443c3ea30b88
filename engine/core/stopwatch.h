#pragma once
// A stopwatch over the monotonic clock: Start/Stop accumulate running intervals.
#include <chrono>
#include <cstdint>

namespace engine {

class Stopwatch {
 public:
  static Stopwatch StartNew();
  void Start();
  void Stop();
  void Reset();
  // Reset and Start in one step.
  void Restart();
  bool isRunning() const { return running_; }
  double elapsedSeconds() const;
  std::int64_t elapsedMilliseconds() const;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::duration Elapsed() const;

  Clock::duration accumulated_{};
  Clock::time_point startedAt_{};
  bool running_ = false;
};

}  // namespace engine
