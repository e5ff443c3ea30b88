/*
 * Sums finished running intervals and adds the open one on reading, so elapsed time can be read
 * without stopping.
 */
#include "engine/core/stopwatch.h"

namespace engine {

Stopwatch Stopwatch::StartNew() {
  Stopwatch s;
  s.Start();
  return s;
}

void Stopwatch::Start() {
  // A repeated Start keeps the first start time; overwriting it would lose the interval already
  // running.
  if (running_) return;
  startedAt_ = Clock::now();
  running_ = true;
}

void Stopwatch::Stop() {
  if (!running_) return;
  accumulated_ += Clock::now() - startedAt_;
  running_ = false;
}

void Stopwatch::Reset() {
  accumulated_ = {};
  running_ = false;
}

void Stopwatch::Restart() {
  Reset();
  Start();
}

Stopwatch::Clock::duration Stopwatch::Elapsed() const {
  return running_ ? accumulated_ + (Clock::now() - startedAt_) : accumulated_;
}

double Stopwatch::elapsedSeconds() const { return std::chrono::duration<double>(Elapsed()).count(); }

// The cast truncates: 1.9 ms reads as 1.
std::int64_t Stopwatch::elapsedMilliseconds() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed()).count();
}

}  // namespace engine
