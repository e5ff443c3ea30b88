#pragma once
// The SDK manager's queue of one kind of result: many producers (SDK threads, each enqueueing
// without a token, so each thread's results keep their order) and one consumer, the main
// thread, which pops through its own consumer token.
//
// An element whose push has returned is seen by the next TryPop; pops keep the order in which
// each producer pushed. Popping allocates nothing; pushing may take a block from the queue's
// pool or the heap.
#include <concurrentqueue/concurrentqueue.h>

#include <utility>

namespace Tarrow {

template <typename T>
class SdkQueue {
 public:
  SdkQueue() : consumer_(queue_) {}
  SdkQueue(const SdkQueue&) = delete;
  SdkQueue& operator=(const SdkQueue&) = delete;

  // Any thread.
  void push(const T& item) { queue_.enqueue(item); }
  void push(T&& item) { queue_.enqueue(std::move(item)); }

  // The consumer's thread only (the token is not shared).
  bool try_pop(T& out) { return queue_.try_dequeue(consumer_, out); }

  // An estimate while producers are running; exact when they are not.
  std::size_t size_approx() const { return queue_.size_approx(); }

 private:
  moodycamel::ConcurrentQueue<T> queue_;
  moodycamel::ConsumerToken consumer_;
};

}  // namespace Tarrow
