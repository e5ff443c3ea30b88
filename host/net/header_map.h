#pragma once
// Text-to-text map that keeps insertion order; names compare exactly (case-sensitive).
// A value may be nothing, which differs from empty text when the header goes to the wire.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace NetLib {

class HeaderMap {
 public:
  using Value = std::optional<std::string>;
  using Entry = std::pair<std::string, Value>;

  // Inserts at the end, or replaces the value in place when the name is present.
  void Set(std::string_view name, Value value) {
    if (Value* existing = Find(name)) {
      *existing = std::move(value);
    } else {
      entries_.emplace_back(std::string(name), std::move(value));
    }
  }
  Value* Find(std::string_view name) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == name; });
    return it == entries_.end() ? nullptr : &it->second;
  }
  const Value* Find(std::string_view name) const { return const_cast<HeaderMap*>(this)->Find(name); }
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  bool Remove(std::string_view name) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == name; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }
  void Clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace NetLib
