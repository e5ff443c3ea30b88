#pragma once
// The job system on oneTBB: parallel loops and a worker pool for queued work.
#include <cstddef>
#include <functional>

namespace engine {

class Jobs {
 public:
  // Runs body(begin, end) over [0, count) in batches of at most batchSize, on all cores,
  // and returns when every batch has run. The caller's thread takes part.
  static void ParallelFor(std::size_t count, std::size_t batchSize,
                          const std::function<void(std::size_t begin, std::size_t end)>& body);
  // Queues work on the worker pool; it runs on some worker thread later, whatever the core
  // count or thread limit (never only when someone waits).
  static void Run(std::function<void()> work);
  // Waits until every work item queued with Run has finished (shutdown and tests).
  static void WaitAll();
  static unsigned WorkerCount();
  // Workers of the queue pool not running a work item now (at most WorkerCount). Any thread.
  static unsigned IdleWorkerCount();
};

}  // namespace engine
