#pragma once
// One open SQLCipher database: open with flags, keying, busy time-out, temporary storage,
// one-level transactions, statement timing and close. Main thread only; the transaction depth
// is atomic so that a misuse is caught even when it races. Every failure is thrown
// (SQLiteException, ArgumentException, InvalidOperationException); SQLiteDatabase catches them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/storage/sqlite_basic.h"
#include "host/storage/sqlite_config.h"
#include "host/storage/statement_cache.h"

namespace SQLiteHelper {

class SQLiteConnection;

// A checked reference to a connection. It resolves to the connection only while that connection
// object exists: once the connection is destroyed (a database's Close, or a second Open that
// replaces it) every reference to it resolves to null, so a command made for it fails cleanly
// instead of reading freed memory. Copying and resolving never allocate.
namespace detail {
// The table ConnectionRef resolves through (resolved on every command execution, hence inline).
// Never destroyed, so connections destroyed during static destruction still find it.
struct SlotEntry {
  SQLiteConnection* connection = nullptr;
  std::uint32_t generation = 0;
};
struct SlotTable {
  std::vector<SlotEntry> entries;
  std::vector<std::uint32_t> freeSlots;
};
inline SlotTable& Slots() {
  static SlotTable* table = new SlotTable();
  return *table;
}
}  // namespace detail

class ConnectionRef {
 public:
  ConnectionRef() = default;
  // The connection, or null when it is gone (or the reference never named one).
  SQLiteConnection* Get() const {
    const detail::SlotTable& table = detail::Slots();
    if (generation_ == 0 || slot_ >= table.entries.size()) return nullptr;
    const detail::SlotEntry& entry = table.entries[slot_];
    return entry.generation == generation_ ? entry.connection : nullptr;
  }
  // True when the reference once named a connection (which may be gone now).
  bool Named() const { return generation_ != 0; }

 private:
  friend class ConnectionSlot;
  ConnectionRef(std::uint32_t slot, std::uint32_t generation) : slot_(slot), generation_(generation) {}

  std::uint32_t slot_ = 0;
  std::uint32_t generation_ = 0;
};

// A connection's entry in the process-wide table that ConnectionRef resolves through; the entry
// is taken when the connection is constructed and given back (with a new generation, so old
// references stop resolving) when it is destroyed. Main thread only.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(SQLiteConnection* owner);
  ~ConnectionSlot();
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  ConnectionRef Ref() const { return ConnectionRef(slot_, detail::Slots().entries[slot_].generation); }

 private:
  std::uint32_t slot_;
};

class SQLiteConnection {
 public:
  static constexpr Sqlite3DatabaseHandle NullHandle = nullptr;
  static constexpr Sqlite3BackupHandle NullBackupHandle = nullptr;

  // Opens and keys the database as the config says; throws on any failure (the handle is then
  // already closed again).
  explicit SQLiteConnection(const SQLiteConfig& config);
  // Flags ReadWrite | Create (or the given flags), the password as text key when given.
  SQLiteConnection(const std::string& databasePath, const std::string& password);
  explicit SQLiteConnection(const std::string& databasePath);
  SQLiteConnection(const std::string& databasePath, SQLiteOpenFlags openFlags);
  // Closes the handle when still open, never throws.
  ~SQLiteConnection();

  SQLiteConnection(const SQLiteConnection&) = delete;
  SQLiteConnection& operator=(const SQLiteConnection&) = delete;

  // "pragma key = '<passphrase>'" with the quotes of the passphrase doubled.
  void SetKey(std::string_view key);
  // SQLCipher's raw-key form; the key must be exactly 32 bytes (ArgumentException otherwise).
  void SetKey(std::span<const std::uint8_t> key);

  std::chrono::milliseconds BusyTimeout() const { return busyTimeout_; }
  // Stores the value and, while open, hands its whole milliseconds (saturated) to SQLite.
  void SetBusyTimeout(std::chrono::milliseconds timeout);

  bool IsOpen() const { return handle_ != NullHandle; }
  bool IsInTransaction() const { return transactionDepth_.load() > 0; }
  // One level only: a second BeginTransaction or a Commit without one throws InvalidOperationException.
  void BeginTransaction();
  void Commit();
  // Resets the depth and rolls back; false when the rollback statement failed.
  bool Rollback();

  // Both ignore a failure of their statement.
  void Vacuum();
  void SetTempStore();
  void EnableWriteAheadLogging();
  // Copies this database into destination's "main" database in one step.
  void Backup(SQLiteConnection& destination);
  void EnableLoadExtension(bool enabled);

  void EnableTimeWatch();
  void StartTimeWatch() {
    if (timeWatchEnabled_) StartTimeWatchNow();
  }
  void StopTimeWatch() {
    if (timeWatchEnabled_) StopTimeWatchNow();
  }
  bool HasTimeWatch() const { return timeWatchEnabled_; }
  // Duration of the last timed statement.
  std::int64_t ElapsedMilliseconds() const { return elapsedMilliseconds_; }

  // "NULL" for nothing, else the text in single quotes with each single quote doubled.
  static std::string Quote(std::optional<std::string_view> text);

  // Close the handle; a failure of the library throws SQLiteException (the handle is null either way).
  void Dispose();
  void Close();

  Sqlite3DatabaseHandle Handle() const { return handle_; }
  // Statements kept for reuse by the commands of a transaction; emptied when the handle closes.
  StatementCache& Statements() { return statements_; }
  ConnectionRef Ref() const { return slot_.Ref(); }
  const std::string& DatabasePath() const { return databasePath_; }
  int LibVersionNumber() const { return libVersionNumber_; }
  const std::string& DateTimeStringFormat() const { return dateTimeStringFormat_; }
  DateTimeStyles DateTimeStyle() const { return dateTimeStyle_; }

 private:
  void StartTimeWatchNow();
  void StopTimeWatchNow();
  void OpenAndKey(const SQLiteConfig& config);
  void ApplyKey(const SQLiteKey& key);
  void PinCipherSettings();
  int RunNonQuery(std::string_view sql);
  void CloseHandle(bool raise);

  // First, so that it exists through the whole construction and destruction.
  ConnectionSlot slot_{this};
  std::chrono::milliseconds busyTimeout_{0};
  std::atomic<std::int32_t> transactionDepth_{0};
  Sqlite3DatabaseHandle handle_ = NullHandle;
  StatementCache statements_;
  std::string databasePath_;
  int libVersionNumber_ = 0;
  std::string dateTimeStringFormat_;
  DateTimeStyles dateTimeStyle_ = DateTimeStyles::None;
  bool timeWatchEnabled_ = false;
  std::chrono::steady_clock::time_point timeWatchStart_{};
  std::int64_t elapsedMilliseconds_ = 0;
};

}  // namespace SQLiteHelper
