/*
 * Lends compiled statements by SQL text so that repeated queries skip preparation. A caller tries
 * Acquire, and on null prepares a statement itself and offers it to Adopt; either way it ends with
 * Return. The lent flag protects a statement in use from being shared or evicted, and a use clock
 * picks which idle one to drop.
 */
#include "host/storage/statement_cache.h"

#include <algorithm>

namespace SQLiteHelper {

// Tries the last hit before scanning. An erase can leave last_ past the end or on another entry,
// hence the bounds check and text comparison. The pointer lasts only until entries_ next changes.
StatementCache::Entry* StatementCache::Find(std::string_view sql) {
  if (last_ < entries_.size() && SameText(entries_[last_].sql, sql)) return &entries_[last_];
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (SameText(entries_[i].sql, sql)) {
      last_ = i;
      return &entries_[i];
    }
  }
  return nullptr;
}

namespace {

// SQLite numbers parameters from 1, so index i lands in names[i - 1]. A nameless one still takes a
// slot to keep positions aligned: "VALUES(:id, ?)" gives {":id", ""} with allNamed false.
std::unique_ptr<const StatementCache::ParameterNames> ReadParameterNames(Sqlite3Statement statement) {
  auto names = std::make_unique<StatementCache::ParameterNames>();
  const int count = sqlite3_bind_parameter_count(statement);
  names->allNamed = true;
  names->names.reserve(static_cast<std::size_t>(count));
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(statement, index);
    if (name == nullptr) names->allNamed = false;
    names->names.emplace_back(name != nullptr ? name : "");
  }
  return names;
}

}  // namespace

Sqlite3Statement StatementCache::Acquire(std::string_view sql, const ParameterNames** names) {
  Entry* entry = Find(sql);
  if (entry == nullptr || entry->lent) return nullptr;
  entry->lent = true;
  entry->lastUse = ++clock_;
  if (names != nullptr) *names = entry->names.get();
  return entry->statement;
}

bool StatementCache::Adopt(std::string_view sql, Sqlite3Statement statement, const ParameterNames** names) {
  if (Find(sql) != nullptr) return false;
  if (entries_.size() >= kCapacity) {
    // The oldest entry not lent out makes room; when all are out the statement is not kept.
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // With lastUse values 4 (lent), 7 and 9, the entry with 7 goes, because lent ones are passed
      // over.
      if (!it->lent && (oldest == entries_.end() || it->lastUse < oldest->lastUse)) oldest = it;
    }
    if (oldest == entries_.end()) return false;
    // Entry does not own its statement, so erasing it without this call would leak the statement.
    SQLiteBasic::Finalize(oldest->statement);
    entries_.erase(oldest);
  }
  // Stored as already lent, because the caller goes on to run it.
  entries_.push_back(Entry{std::string(sql), statement, ++clock_, true, ReadParameterNames(statement)});
  last_ = entries_.size() - 1;
  if (names != nullptr) *names = entries_.back().names.get();
  return true;
}

void StatementCache::Return(Sqlite3Statement statement, std::size_t boundValueBytes) {
  auto it = last_ < entries_.size() && entries_[last_].statement == statement
                ? entries_.begin() + static_cast<std::ptrdiff_t>(last_)
                : std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.statement == statement; });
  // A statement that Adopt turned down has no entry, so its return is the end of its life.
  if (it == entries_.end()) {
    SQLiteBasic::Finalize(statement);
    return;
  }
  SQLiteBasic::Reset(statement);
  if (boundValueBytes > kMaxHeldValueBytes) sqlite3_clear_bindings(statement);
  it->lent = false;
}

// Lent statements are finalised too and their names freed, so borrowers must be done before this
// runs.
void StatementCache::Clear() {
  for (Entry& e : entries_) SQLiteBasic::Finalize(e.statement);
  entries_.clear();
  last_ = 0;
}

}  // namespace SQLiteHelper
