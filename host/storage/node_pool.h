#pragma once
// A free list of pooled objects, linked through their own Next field. Take() hands out a free
// object or makes a new one; Give() takes one back. Objects are never freed one by one: a pool
// keeps what it made for the life of the process. Main thread only, unlocked.
#include "host/net/slist_queue.h"

namespace SQLiteHelper {

template <typename T>
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  T* Take() {
    if (free_.IsEmpty()) return new T();
    return free_.PopHead();
  }

  void Give(T* node) { free_.PushHead(node); }

  // Number of objects waiting in the pool (walks the list; for tests and diagnostics).
  std::size_t FreeCount() const {
    std::size_t count = 0;
    for (T* n = free_.Head; n != nullptr; n = Quessa::List::NextOf(n)) ++count;
    return count;
  }

  // The process-wide pool of T. Deliberately never destroyed, so objects released during static
  // destruction still have a pool to go back to.
  static NodePool& Instance() {
    static NodePool* pool = new NodePool();
    return *pool;
  }

 private:
  Quessa::List::SlistQueue<T> free_;
};

}  // namespace SQLiteHelper
