#pragma once
// A text-to-text map that iterates in insertion order; replacing a value keeps its place.
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace SQLiteHelper {

class OrderedStringMap {
 public:
  using Entry = std::pair<const std::string, std::string>;
  using const_iterator = std::list<Entry>::const_iterator;

  OrderedStringMap() = default;
  OrderedStringMap(const OrderedStringMap& other) { *this = other; }
  OrderedStringMap& operator=(const OrderedStringMap& other) {
    if (this == &other) return *this;
    clear();
    for (const Entry& e : other.entries_) Set(e.first, e.second);
    return *this;
  }
  // Moving keeps the list nodes, so the index's views stay valid.
  OrderedStringMap(OrderedStringMap&&) noexcept = default;
  OrderedStringMap& operator=(OrderedStringMap&&) noexcept = default;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }
  // The value, or null when the key is absent.
  const std::string* Find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  void Set(std::string_view key, std::string_view value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      it->second->second.assign(value.data(), value.size());
      return;
    }
    entries_.emplace_back(std::string(key), std::string(value));
    auto node = std::prev(entries_.end());
    index_.emplace(std::string_view(node->first), node);
  }
  // True when an entry was removed.
  bool Erase(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    auto node = it->second;
    index_.erase(it);
    entries_.erase(node);
    return true;
  }
  void clear() {
    index_.clear();
    entries_.clear();
  }

 private:
  std::list<Entry> entries_;
  // Keys view the strings inside the list nodes, which never move.
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace SQLiteHelper
