#pragma once
// Prepared statements of one connection kept for reuse, keyed by their exact SQL text. A statement
// is lent out by Acquire and must come back through Return, which resets it (its bindings stay;
// the next user rebinds every index). At most kCapacity statements are kept: a new text pushes
// out the one used longest ago. A statement lent out is never lent twice; a text whose statement
// is out gets a fresh one that is finalised on return. Clear() finalises everything and must run
// before the connection's handle closes. Main thread only.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/storage/sqlite_basic.h"

namespace SQLiteHelper {

class StatementCache {
 public:
  // Enough for the distinct statements of any one transaction a script builds; each entry holds a
  // compiled statement (a few KiB) and the values last bound to it.
  static constexpr std::size_t kCapacity = 32;
  // A returned statement whose bound values exceed this many bytes has them cleared, so the cache
  // never holds large blobs or texts between uses.
  static constexpr std::size_t kMaxHeldValueBytes = 64 * 1024;

  StatementCache() = default;
  ~StatementCache() { Clear(); }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The parameter names of a kept statement, one per statement index (1, 2, ...), read once when
  // it is kept; allNamed is false when an index has no name (a "?" parameter). A command whose
  // parameters carry exactly these names in this order binds each at its position without
  // looking the names up.
  struct ParameterNames {
    std::vector<std::string> names;
    bool allNamed = false;
  };

  // A reset statement for the text, or null when none is kept or it is lent out. With names,
  // *names is set to the statement's parameter names.
  Sqlite3Statement Acquire(std::string_view sql, const ParameterNames** names = nullptr);
  // Keeps a freshly prepared statement of the text (lent out from now on); false when it cannot be
  // kept (its text's statement is lent out), and then the caller finalises it. With names, *names
  // is set to the statement's parameter names when it is kept.
  bool Adopt(std::string_view sql, Sqlite3Statement statement, const ParameterNames** names = nullptr);
  // Gives a lent statement back: resets it, and clears its bindings when they hold more than
  // kMaxHeldValueBytes.
  void Return(Sqlite3Statement statement, std::size_t boundValueBytes);

  // Equality of two texts, inline for the short SQL texts and parameter names compared per row.
  static bool SameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n < 8) {
      // Two overlapping loads cover 4 to 7 bytes; shorter names are compared byte by byte.
      if (n >= 4) return Load4(x) == Load4(y) && Load4(x + n - 4) == Load4(y + n - 4);
      for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return false;
      return true;
    }
    for (std::size_t i = 0; i + 8 <= n; i += 8)
      if (Load8(x + i) != Load8(y + i)) return false;
    return Load8(x + n - 8) == Load8(y + n - 8);  // the tail, overlapping
  }

  void Clear();
  std::size_t Size() const { return entries_.size(); }

 private:
  static std::uint32_t Load4(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static std::uint64_t Load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  struct Entry {
    std::string sql;
    Sqlite3Statement statement = nullptr;
    std::uint64_t lastUse = 0;
    bool lent = false;
    // Apart from the entry, so the pointer lent with the statement stays valid while other
    // entries come and go.
    std::unique_ptr<const ParameterNames> names;
  };
  Entry* Find(std::string_view sql);

  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
  // The entry found last: a transaction usually repeats one text row after row.
  std::size_t last_ = 0;
};

}  // namespace SQLiteHelper
