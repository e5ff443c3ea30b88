#pragma once
// Prepared statements of one connection kept for reuse, keyed by their exact SQL text. A statement
// is lent out by Acquire and must come back through Return, which resets it (its bindings stay;
// the next user rebinds every index). At most kCapacity statements are kept: a new text pushes
// out the one used longest ago. A statement lent out is never lent twice; a text whose statement
// is out gets a fresh one that is finalised on return. Clear() finalises everything and must run
// before the connection's handle closes. Main thread only.
#include <cstddef>
#include <cstdint>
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

  // A reset statement for the text, or null when none is kept or it is lent out.
  Sqlite3Statement Acquire(std::string_view sql);
  // Keeps a freshly prepared statement of the text (lent out from now on); false when it cannot be
  // kept (its text's statement is lent out), and then the caller finalises it.
  bool Adopt(std::string_view sql, Sqlite3Statement statement);
  // Gives a lent statement back: resets it, and clears its bindings when they hold more than
  // kMaxHeldValueBytes.
  void Return(Sqlite3Statement statement, std::size_t boundValueBytes);

  void Clear();
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string sql;
    Sqlite3Statement statement = nullptr;
    std::uint64_t lastUse = 0;
    bool lent = false;
  };
  Entry* Find(std::string_view sql);

  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
  // The entry found last: a transaction usually repeats one text row after row.
  std::size_t last_ = 0;
};

}  // namespace SQLiteHelper
