#pragma once
// Lock-free intrusive queue for many producers and one consumer.
//
// Producers push chains with one compare-and-swap on `Newest`; the consumer takes everything at
// once with `Flush`, which hands the nodes back oldest first. The links are plain `Next` fields:
// a producer writes them before its publishing CAS, and the consumer reads them only after the
// exchange that took them, so the CAS/exchange pair orders every link.
#include <atomic>

#include "host/net/slist_queue.h"

namespace Quessa::List {

template <SlistNode T>
class FlushQueue {
 public:
  std::atomic<T*> Newest{nullptr};

  // One marker node per type, made with T's parameterless constructor; it never carries data.
  static T* EmptyMark() {
    static T mark;
    return &mark;
  }

  // Producer side, any thread. Publishes the chain first..last (linked through Next) so that it
  // flushes out in chain order. Returns true when the queue had been marked empty, i.e. when
  // the consumer asked to be woken.
  bool ChainQueue(T* first, T* last) {
    ReverseChain(first, last);
    // Now last..first; first's Next is set to the current newest on every attempt.
    T* seen = Newest.load(std::memory_order_relaxed);
    do {
      first->Next = seen;
    } while (!Newest.compare_exchange_weak(seen, last, std::memory_order_seq_cst, std::memory_order_relaxed));
    return seen == EmptyMark();
  }
  bool ChainQueue(T* node) { return ChainQueue(node, node); }

  // Consumer side. Takes every queued node and returns them oldest first (the last one's Next
  // is null), or null when nothing was queued.
  T* Flush() {
    T* taken = Newest.exchange(nullptr, std::memory_order_seq_cst);
    T* oldestFirst = nullptr;
    T* const mark = EmptyMark();
    while (taken != nullptr && taken != mark) {
      T* older = NextOf(taken);
      taken->Next = oldestFirst;
      oldestFirst = taken;
      taken = older;
    }
    return oldestFirst;
  }

  // Consumer side: marks an empty queue before the consumer sleeps; true when it did.
  bool MarkEmpty() {
    T* expected = nullptr;
    return Newest.compare_exchange_strong(expected, EmptyMark(), std::memory_order_seq_cst);
  }
  // Consumer side: removes the mark again; true when it did.
  bool UnmarkEmpty() {
    T* expected = EmptyMark();
    return Newest.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
  }

 private:
  static void ReverseChain(T* first, T* last) {
    T* previous = nullptr;
    T* node = first;
    while (true) {
      T* next = node == last ? nullptr : NextOf(node);
      node->Next = previous;
      if (node == last) break;
      previous = node;
      node = next;
    }
  }
};

}  // namespace Quessa::List
