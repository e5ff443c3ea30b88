#include "engine/core/jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifndef VORLAN_JOBS_PLAIN_THREADS
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#endif

namespace engine {

namespace {

// Queued work runs on threads of its own, at least two whatever the core count: oneTBB starts
// no worker on one core (or under a one-thread limit), so work handed to it without a waiter
// may never run. Parallel loops stay on oneTBB, where the calling thread takes part.
class QueuePool {
 public:
  QueuePool() {
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { Loop(); });
  }
  void Run(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      ++pending_;
    }
    wake_.notify_one();
  }
  void WaitAll() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_ == 0; });
  }
  unsigned IdleThreads() const {
    return static_cast<unsigned>(threads_.size()) - busy_.load(std::memory_order_relaxed);
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
        busy_.fetch_add(1, std::memory_order_relaxed);
      }
      work();
      work = nullptr;
      busy_.fetch_sub(1, std::memory_order_relaxed);
      std::lock_guard lock(mutex_);
      if (--pending_ == 0) idle_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> queue_;
  std::size_t pending_ = 0;
  std::atomic<unsigned> busy_{0};  // threads running a work item
  std::vector<std::thread> threads_;  // never joined: they end with the process
};

QueuePool& Pool() {
  static QueuePool* pool = new QueuePool();
  return *pool;
}

}  // namespace

void Jobs::Run(std::function<void()> work) { Pool().Run(std::move(work)); }
void Jobs::WaitAll() { Pool().WaitAll(); }
unsigned Jobs::IdleWorkerCount() { return std::min(Pool().IdleThreads(), WorkerCount()); }

#ifndef VORLAN_JOBS_PLAIN_THREADS

// Runs batch(0) .. batch(batches - 1) on all cores and returns when all have run.
static void RunBatches(std::size_t batches, const std::function<void(std::size_t)>& batch) {
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, batches, 1),
      [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t b = r.begin(); b != r.end(); ++b) batch(b);
      },
      tbb::simple_partitioner());
}

unsigned Jobs::WorkerCount() { return static_cast<unsigned>(tbb::info::default_concurrency()); }

#else

// Plain threads, for the thread-sanitizer build: oneTBB's library is not instrumented, so its
// internal hand-offs would read as races. Same contract, simpler scheduling.
static void RunBatches(std::size_t batches, const std::function<void(std::size_t)>& batch) {
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t b; (b = next.fetch_add(1)) < batches;) batch(b);
  };
  const std::size_t helpers = std::min<std::size_t>(batches, Jobs::WorkerCount()) - 1;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(drain);
  drain();
  for (auto& t : threads) t.join();
}

unsigned Jobs::WorkerCount() { return std::max(2u, std::thread::hardware_concurrency()); }

#endif

void Jobs::ParallelFor(std::size_t count, std::size_t batchSize,
                       const std::function<void(std::size_t, std::size_t)>& body) {
  if (count == 0) return;
  if (batchSize == 0) batchSize = 1;
  const std::size_t batches = (count + batchSize - 1) / batchSize;
  if (batches == 1) {
    body(0, count);
    return;
  }
  RunBatches(batches, [&](std::size_t b) {
    const std::size_t begin = b * batchSize;
    body(begin, std::min(count, begin + batchSize));
  });
}

}  // namespace engine
