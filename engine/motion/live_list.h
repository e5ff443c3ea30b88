#pragma once
// A list of live items stepped once a frame by a player hook. Items may leave during a pass
// (their slot is emptied and the list compacted after it) and join (appended; stepped from
// the next pass). Each item keeps its slot number in `listIndex`. Main thread only.
#include <cstdint>
#include <vector>

namespace engine::detail {

template <typename T>
class LiveList {
 public:
  void Add(T* item) {
    item->listIndex = static_cast<std::uint32_t>(items_.size());
    items_.push_back(item);
  }
  void Remove(T* item) {
    if (item->listIndex >= items_.size() || items_[item->listIndex] != item) return;
    items_[item->listIndex] = nullptr;
    item->listIndex = UINT32_MAX;
    holes_ = true;
  }
  template <typename Fn>
  void ForEach(Fn&& fn) {
    const std::size_t n = items_.size();
    for (std::size_t i = 0; i < n; ++i)
      if (T* item = items_[i]) fn(*item);
    if (holes_) Compact();
  }
  std::size_t size() const { return items_.size(); }
  void Clear() {
    for (T* item : items_)
      if (item) item->listIndex = UINT32_MAX;
    items_.clear();
  }

 private:
  void Compact() {
    std::size_t out = 0;
    for (T* item : items_) {
      if (!item) continue;
      item->listIndex = static_cast<std::uint32_t>(out);
      items_[out++] = item;
    }
    items_.resize(out);
    holes_ = false;
  }
  std::vector<T*> items_;
  bool holes_ = false;
};

}  // namespace engine::detail
