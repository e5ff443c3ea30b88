/*
 * Queues callables from many threads and runs or drops them on one, with g_pending counting them
 * so that a drain knows where to stop.
 */
#include "engine/core/main_thread_queue.h"

#include <tbb/concurrent_queue.h>

#include <atomic>

namespace engine {
namespace {
tbb::concurrent_queue<std::function<void()>>& Queue() {
  static auto* q = new tbb::concurrent_queue<std::function<void()>>();
  return *q;
}
std::atomic<std::size_t> g_pending{0};
}  // namespace

void MainThreadQueue::Post(std::function<void()> work) {
  // Counted before the push, so no item can be popped before it is counted, which would wrap the
  // unsigned counter below zero.
  g_pending.fetch_add(1, std::memory_order_relaxed);
  Queue().push(std::move(work));
}

std::size_t MainThreadQueue::Drain() {
  std::size_t budget = g_pending.load(std::memory_order_acquire);
  std::size_t ran = 0;
  std::function<void()> work;
  // An item counted but not yet pushed makes try_pop fail; it waits for a later drain.
  while (ran < budget && Queue().try_pop(work)) {
    g_pending.fetch_sub(1, std::memory_order_relaxed);
    ++ran;
    work();
  }
  return ran;
}

void MainThreadQueue::DiscardPending() {
  std::function<void()> work;
  while (Queue().try_pop(work)) g_pending.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace engine
