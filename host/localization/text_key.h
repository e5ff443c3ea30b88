#pragma once
// The normal form of a game text key: lower-cased (root locale; ASCII without ICU) and, for
// lookups, trimmed of Unicode white space. Keys up to kStackBytes are normalised in place on the
// stack, so looking up a key allocates nothing.
#include <cstddef>
#include <string>
#include <string_view>

namespace vorlan {

class TextKey {
 public:
  static constexpr std::size_t kStackBytes = 256;

  TextKey(std::string_view key, bool trim);
  TextKey(const TextKey&) = delete;
  TextKey& operator=(const TextKey&) = delete;

  std::string_view view() const { return view_; }

 private:
  char stack_[kStackBytes];
  std::string heap_;  // only for keys whose lower-case form does not fit on the stack
  std::string_view view_;
};

// The lower-cased key, untrimmed (what the table stores).
std::string LowerKey(std::string_view key);

}  // namespace vorlan
