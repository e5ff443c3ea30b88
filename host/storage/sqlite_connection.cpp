#include "host/storage/sqlite_connection.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <vector>

#include "host/storage/sqlite_command.h"
#include "host/storage/sqlite_exception.h"

namespace SQLiteHelper {
namespace {

// sqlite3_close_v2 exists from 3.7.14 on.
constexpr int kLastVersionWithoutCloseV2 = 3007013;
constexpr std::size_t kRawKeyBytes = 32;

SQLiteConfig ConfigFor(const std::string& databasePath, SQLiteOpenFlags flags, SQLiteKey key) {
  return SQLiteConfig(databasePath, flags, false, std::move(key), {}, {}, std::nullopt,
                      SQLiteConfig::DateTimeSqliteDefaultFormat, true);
}

constexpr SQLiteOpenFlags kDefaultFlags = SQLiteOpenFlags::ReadWrite | SQLiteOpenFlags::Create;

// The cipher settings every stored file is written with: the defaults of SQLCipher 3. Naming
// them when keying keeps the files readable under a library whose defaults differ. A newer
// library selects all of them through the compatibility pragma; pragmas a library does not know
// are ignored by it, so each is set in every form some version understands.
constexpr const char* kPinnedCipherSettings[] = {
    "PRAGMA cipher_compatibility = 3",
    "PRAGMA cipher_page_size = 1024",
    "PRAGMA kdf_iter = 64000",
    "PRAGMA cipher_use_hmac = ON",
    "PRAGMA cipher_hmac_algorithm = HMAC_SHA1",
    "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1",
};

// What the pinned settings must read back as. A library that does not know a setting answers
// with no row (its one fixed choice is then the pinned one: SQLCipher 3 has no choice of HMAC or
// key-derivation algorithm); any other answer means the file would be read with other settings.
struct PinnedReading {
  const char* pragma;
  const char* expected;
};
constexpr PinnedReading kPinnedReadings[] = {
    {"PRAGMA cipher_page_size", "1024"},
    {"PRAGMA kdf_iter", "64000"},
    {"PRAGMA cipher_use_hmac", "1"},
    {"PRAGMA cipher_hmac_algorithm", "HMAC_SHA1"},
    {"PRAGMA cipher_kdf_algorithm", "PBKDF2_HMAC_SHA1"},
};

// Runs one pragma to its end; the first column of its first row, or nothing when it has none.
std::optional<std::string> RunPragma(Sqlite3DatabaseHandle db, const char* sql) {
  Sqlite3Statement statement = SQLiteBasic::Prepare2(db, sql);
  std::optional<std::string> first;
  Result r;
  while ((r = SQLiteBasic::Step(statement)) == Result::Row) {
    if (!first) first = SQLiteBasic::ColumnString(statement, 0);
  }
  if (r != Result::Done) {
    std::string message = SQLiteBasic::GetErrMsg(db);
    SQLiteBasic::Finalize(statement);
    throw SQLiteException(r, message);
  }
  SQLiteBasic::Finalize(statement);
  return first;
}

}  // namespace

ConnectionSlot::ConnectionSlot(SQLiteConnection* owner) {
  detail::SlotTable& table = detail::Slots();
  if (table.freeSlots.empty()) {
    slot_ = static_cast<std::uint32_t>(table.entries.size());
    table.entries.emplace_back();
  } else {
    slot_ = table.freeSlots.back();
    table.freeSlots.pop_back();
  }
  detail::SlotEntry& entry = table.entries[slot_];
  entry.connection = owner;
  // Generation 0 names no connection, so it is skipped when the counter wraps.
  if (++entry.generation == 0) ++entry.generation;
}

ConnectionSlot::~ConnectionSlot() {
  detail::SlotTable& table = detail::Slots();
  detail::SlotEntry& entry = table.entries[slot_];
  entry.connection = nullptr;
  if (++entry.generation == 0) ++entry.generation;
  table.freeSlots.push_back(slot_);
}

SQLiteConnection::SQLiteConnection(const SQLiteConfig& config) { OpenAndKey(config); }

SQLiteConnection::SQLiteConnection(const std::string& databasePath, const std::string& password)
    : SQLiteConnection(ConfigFor(databasePath, kDefaultFlags, SQLiteKey{password})) {}

SQLiteConnection::SQLiteConnection(const std::string& databasePath)
    : SQLiteConnection(ConfigFor(databasePath, kDefaultFlags, SQLiteKey{})) {}

SQLiteConnection::SQLiteConnection(const std::string& databasePath, SQLiteOpenFlags openFlags)
    : SQLiteConnection(ConfigFor(databasePath, openFlags, SQLiteKey{})) {}

SQLiteConnection::~SQLiteConnection() { CloseHandle(false); }

void SQLiteConnection::OpenAndKey(const SQLiteConfig& config) {
  if (config.DatabasePath().empty()) throw InvalidOperationException("DatabasePath must be specified");
  databasePath_ = config.DatabasePath();
  libVersionNumber_ = SQLiteBasic::LibVersionNumber();

  Sqlite3DatabaseHandle handle = NullHandle;
  const Result opened = SQLiteBasic::Open(databasePath_, &handle, static_cast<int>(config.OpenFlags()),
                                          config.VfsName() ? &*config.VfsName() : nullptr);
  handle_ = handle;  // SQLite may hand out a handle even when opening failed; it must be closed.
  if (opened != Result::OK) {
    CloseHandle(false);
    throw SQLiteException(opened,
                          fmt::format("Could not open database file: {} ({})", databasePath_, ResultName(opened)));
  }

  // A constructor that throws runs no destructor, so the handle is closed here on every failure.
  try {
    dateTimeStringFormat_ = config.DateTimeStringFormat();
    dateTimeStyle_ = config.DateTimeStyle();
    SetBusyTimeout(std::chrono::seconds(1));
    if (config.PreKeyAction()) config.PreKeyAction()(*this);
    ApplyKey(config.Key());
    if (config.PostKeyAction()) config.PostKeyAction()(*this);
  } catch (...) {
    CloseHandle(false);
    throw;
  }
}

void SQLiteConnection::ApplyKey(const SQLiteKey& key) {
  if (const auto* text = std::get_if<std::string>(&key)) {
    SetKey(std::string_view(*text));
  } else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&key)) {
    SetKey(std::span<const std::uint8_t>(*bytes));
  } else {
    return;
  }
  PinCipherSettings();
}

void SQLiteConnection::PinCipherSettings() {
  for (const char* sql : kPinnedCipherSettings) RunPragma(handle_, sql);
  for (const PinnedReading& reading : kPinnedReadings) {
    const std::optional<std::string> value = RunPragma(handle_, reading.pragma);
    if (value && *value != reading.expected) {
      // Reading the file with other settings would make it look like no database at all.
      throw SQLiteException(Result::Error, fmt::format("cipher setting \"{}\" reads {}, not {}; the file is left unread",
                                                       reading.pragma, *value, reading.expected));
    }
  }
}

void SQLiteConnection::SetKey(std::string_view key) { RunNonQuery("pragma key = " + Quote(key)); }

void SQLiteConnection::SetKey(std::span<const std::uint8_t> key) {
  if (key.size() != kRawKeyBytes) throw ArgumentException("Key must be 32 bytes (256-bit)", "key");
  std::string sql = "pragma key = \"x'";
  for (std::uint8_t b : key) sql += fmt::format("{:02X}", b);
  sql += "'\"";
  RunNonQuery(sql);
}

void SQLiteConnection::SetBusyTimeout(std::chrono::milliseconds timeout) {
  busyTimeout_ = timeout;
  if (!IsOpen()) return;
  const auto ms = timeout.count();
  const int clamped = ms > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                      : ms < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                             : static_cast<int>(ms);
  SQLiteBasic::BusyTimeout(handle_, clamped);
}

void SQLiteConnection::BeginTransaction() {
  std::int32_t expected = 0;
  if (!transactionDepth_.compare_exchange_strong(expected, 1)) {
    throw InvalidOperationException("Cannot begin a transaction while already in a transaction.");
  }
  RunNonQuery("begin transaction");
}

void SQLiteConnection::Commit() {
  if (transactionDepth_.exchange(0) == 0) throw InvalidOperationException("Never begin a transaction");
  RunNonQuery("commit");
}

bool SQLiteConnection::Rollback() {
  transactionDepth_.store(0);
  try {
    RunNonQuery("rollback");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void SQLiteConnection::Vacuum() {
  try {
    RunNonQuery("vacuum");
  } catch (const std::exception&) {
  }
}

void SQLiteConnection::SetTempStore() {
  try {
    RunNonQuery("pragma temp_store = 2;");
  } catch (const std::exception&) {
  }
}

void SQLiteConnection::EnableWriteAheadLogging() {
  SQLiteCommand::Create(this, "PRAGMA journal_mode=WAL")->ExecuteScalar();
}

void SQLiteConnection::Backup(SQLiteConnection& destination) {
  Sqlite3BackupHandle backup = SQLiteBasic::BackupInit(destination.Handle(), "main", handle_, "main");
  if (backup == NullBackupHandle) {
    throw SQLiteException(SQLiteBasic::ErrCode(destination.Handle()), SQLiteBasic::GetErrMsg(destination.Handle()));
  }
  const Result stepped = SQLiteBasic::BackupStep(backup, -1);
  const Result finished = SQLiteBasic::BackupFinish(backup);
  if (stepped != Result::Done) throw SQLiteException(stepped, SQLiteBasic::GetErrMsg(destination.Handle()));
  if (finished != Result::OK) throw SQLiteException(finished, SQLiteBasic::GetErrMsg(destination.Handle()));
}

void SQLiteConnection::EnableLoadExtension(bool enabled) {
  const Result r = SQLiteBasic::EnableLoadExtension(handle_, enabled ? 1 : 0);
  if (r != Result::OK) throw SQLiteException(r, SQLiteBasic::GetErrMsg(handle_));
}

void SQLiteConnection::EnableTimeWatch() { timeWatchEnabled_ = true; }

void SQLiteConnection::StartTimeWatchNow() { timeWatchStart_ = std::chrono::steady_clock::now(); }

void SQLiteConnection::StopTimeWatchNow() {
  const auto elapsed = std::chrono::steady_clock::now() - timeWatchStart_;
  elapsedMilliseconds_ = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

std::string SQLiteConnection::Quote(std::optional<std::string_view> text) {
  if (!text) return "NULL";
  std::string quoted;
  quoted.reserve(text->size() + 2);
  quoted += '\'';
  for (char c : *text) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  quoted += '\'';
  return quoted;
}

void SQLiteConnection::Dispose() { CloseHandle(true); }

void SQLiteConnection::Close() { CloseHandle(true); }

int SQLiteConnection::RunNonQuery(std::string_view sql) { return SQLiteCommand::Create(this, sql)->ExecuteNonQuery(); }

void SQLiteConnection::CloseHandle(bool raise) {
  if (handle_ == NullHandle) return;
  // An unfinalised statement would keep sqlite3_close from closing the database.
  statements_.Clear();
  Sqlite3DatabaseHandle handle = handle_;
  const Result closed =
      libVersionNumber_ > kLastVersionWithoutCloseV2 ? SQLiteBasic::Close2(handle) : SQLiteBasic::Close(handle);
  handle_ = NullHandle;
  if (closed != Result::OK && raise) throw SQLiteException(closed, SQLiteBasic::GetErrMsg(handle));
}

}  // namespace SQLiteHelper
