#pragma once
// Text-to-text map of HTTP header fields that keeps insertion order. Field names compare without
// regard to case, as on the wire: setting "x-a" after "X-A" replaces the value of the one entry
// (which keeps its first spelling and place), so a request never carries two lines of one name.
// A value may be nothing, which differs from empty text when the header goes to the wire.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace NetLib {

inline bool HeaderNamesEqual(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

class HeaderMap {
 public:
  using Value = std::optional<std::string>;
  using Entry = std::pair<std::string, Value>;

  // Inserts at the end, or replaces the value in place when the name is present (in any case).
  void Set(std::string_view name, Value value) {
    if (Value* existing = Find(name)) {
      *existing = std::move(value);
    } else {
      entries_.emplace_back(std::string(name), std::move(value));
    }
  }
  Value* Find(std::string_view name) {
    auto it = Locate(name);
    return it == entries_.end() ? nullptr : &it->second;
  }
  const Value* Find(std::string_view name) const { return const_cast<HeaderMap*>(this)->Find(name); }
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  bool Remove(std::string_view name) {
    auto it = Locate(name);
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
  std::vector<Entry>::iterator Locate(std::string_view name) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return HeaderNamesEqual(e.first, name); });
  }
  std::vector<Entry> entries_;
};

// The value a header carries on the wire, or nothing when the header is not sent at all.
// Receivers strip blanks (space, tab) around a field value, so they are stripped here before the
// line is handed over and before it is signed; a value of nothing sends no line (it only
// suppresses a header the library would add).
inline std::optional<std::string_view> WireValue(const HeaderMap::Value& value) {
  if (!value) return std::nullopt;
  std::string_view text = *value;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace NetLib
