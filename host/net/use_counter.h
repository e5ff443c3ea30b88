#pragma once
// Counts the uses of a pooled object. A pool hands the same object out again for a new use, so
// whoever keeps a reference across uses (a script's handle) remembers the count it saw and
// watches the counter: a count that moved on means the use ended, an expired watch means the
// object was deleted. End() is called when the object goes back to its pool. Main thread only.
#include <cstdint>
#include <memory>

namespace NetLib {

class UseCounter {
 public:
  UseCounter() : count_(std::make_shared<std::uint64_t>(1)) {}
  UseCounter(const UseCounter&) = delete;
  UseCounter& operator=(const UseCounter&) = delete;

  void End() { ++*count_; }
  std::weak_ptr<const std::uint64_t> Watch() const { return count_; }

 private:
  std::shared_ptr<std::uint64_t> count_;
};

}  // namespace NetLib
