#include "host/storage/sqlite_database.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "host/common/config.h"
#include "host/storage/sqlite_exception.h"

namespace SQLiteHelper {
namespace {

constexpr const char* kPassphraseSetting = "storage.database_passphrase";

// SQLCipher accepts any key at "pragma key" and only fails once a page is read. Reading the
// schema here makes a wrong passphrase (or a file that is no database) fail the open itself.
void VerifyKey(SQLiteConnection& connection) {
  SQLiteCommand::Create(&connection, "SELECT count(*) FROM sqlite_master")->ExecuteScalar();
}

// A name as one SQL identifier: a plain name (a letter or underscore, then letters, digits and
// underscores) as written, any other name in double quotes with each double quote doubled. Every
// statement built from a table or column name goes through here, so a name can never end the
// identifier and continue the statement.
std::string QuoteIdentifier(std::string_view name) {
  const auto isStart = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  const auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
  if (!name.empty() && isStart(name.front()) &&
      std::all_of(name.begin() + 1, name.end(), [&](char c) { return isPart(c); })) {
    return std::string(name);
  }
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '"';
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// SQLite ends the statement text at a NUL, so a name holding one cannot be quoted.
bool UsableName(std::string_view name, std::string_view what, std::string_view operation) {
  if (!name.empty() && name.find('\0') == std::string_view::npos) return true;
  engine::Log::Error(fmt::format("[DB]: {} failed: the {} name is empty or holds a NUL character", operation, what));
  return false;
}

bool UsableNames(std::string_view tableName, const std::vector<ColumnInfo>& columns, std::string_view operation) {
  if (!UsableName(tableName, "table", operation)) return false;
  return std::all_of(columns.begin(), columns.end(),
                     [&](const ColumnInfo& column) { return UsableName(column.Name, "column", operation); });
}

// Only a file SQLite reads as no database (or a damaged one) is given up; a file that is locked,
// busy, unreachable or failing to read stays as it is.
bool IsUnreadableDatabase(const std::exception& e) {
  const auto* sqliteError = dynamic_cast<const SQLiteException*>(&e);
  return sqliteError != nullptr &&
         (sqliteError->Result() == Result::NonDBFile || sqliteError->Result() == Result::Corrupt);
}

const std::string* TextOf(const SQLiteValue& value) { return std::get_if<std::string>(&value); }

}  // namespace

int ErrorClassOf(Result result) {
  switch (result) {
    case Result::OK:
    case Result::Row:
    case Result::Done:
      return 0;
    case Result::TooBig:
    case Result::Constraint:
    case Result::Mismatch:
    case Result::Misuse:
    case Result::Range:
      return 1;
    case Result::Abort:
    case Result::Busy:
    case Result::Locked:
    case Result::NoMem:
    case Result::Interrupt:
    case Result::Full:
      return 2;
    default:
      return 3;
  }
}

std::string SQLiteDatabase::Password() { return vorlan::Config::Current().GetString(kPassphraseSetting); }

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::Create(std::string_view fileName) {
  return std::make_unique<SQLiteDatabase>(engine::Paths::PersistentDataPath().string() + "/" + std::string(fileName));
}

SQLiteDatabase::SQLiteDatabase(std::string databasePath) : databasePath_(std::move(databasePath)) {}

SQLiteDatabase::~SQLiteDatabase() { DiscardPendingCommands(); }

bool SQLiteDatabase::Open() {
  const std::string password = Password();
  if (password.empty()) {
    // Without a passphrase the file would be written unencrypted; an existing file stays as it is.
    engine::Log::Error(fmt::format("[DB]: Open database failed: no database passphrase configured ({})",
                                   kPassphraseSetting));
    return false;
  }
  if (connection_) {
    DiscardPendingCommands();
    connection_.reset();
  }
  try {
    SQLiteConfig config(databasePath_, SQLiteOpenFlags::ReadWrite | SQLiteOpenFlags::Create, false,
                        SQLiteKey{password}, {}, VerifyKey, std::nullopt, SQLiteConfig::DateTimeSqliteDefaultFormat,
                        true);
    auto connection = std::make_unique<SQLiteConnection>(config);
    connection->SetTempStore();
    if (vorlan::Config::Current().testMode) connection->EnableTimeWatch();
    connection_ = std::move(connection);
    return true;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("[DB]: Open database failed: ") + e.what());
    connection_.reset();
    if (IsUnreadableDatabase(e)) {
      engine::Log::Warning("[DB]: deleting " + databasePath_ + ": it is no database this passphrase reads");
      Delete();
    } else {
      engine::Log::Warning("[DB]: keeping " + databasePath_ + " for a later Open");
    }
    return false;
  }
}

bool SQLiteDatabase::IsOpen() const { return connection_ && connection_->IsOpen(); }

void SQLiteDatabase::Close() {
  if (!connection_) return;
  DiscardPendingCommands();
  try {
    connection_->Vacuum();
    connection_->Dispose();
    connection_.reset();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("[DB]: Close failed: ") + e.what());
  }
}

void SQLiteDatabase::Delete() {
  std::error_code ec;
  if (!databasePath_.empty() && std::filesystem::exists(databasePath_, ec)) {
    std::filesystem::remove(databasePath_, ec);
  }
}

SQLiteCommand* SQLiteDatabase::CreateCommand(std::string_view sql) {
  return SQLiteCommand::Create(connection_.get(), sql);
}

int SQLiteDatabase::Execute(std::string_view sql) {
  try {
    CreateCommand(sql)->ExecuteNonQuery();
    return 0;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("[DB]: Execute command failed: ") + e.what());
    return HandleException(&e);
  }
}

QueryData* SQLiteDatabase::Query(std::string_view sql) { return RunQuery(CreateCommand(sql)); }

QueryData* SQLiteDatabase::RunQuery(SQLiteCommand* command) {
  try {
    return command->ExecuteQuery();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("[DB]: Query command failed: ") + e.what());
    QueryData* data = QueryData::Create();
    data->Error = HandleException(&e);
    return data;
  }
}

void SQLiteDatabase::QueueCommand(SQLiteCommand* command) {
  // Queueing a command twice would link it to itself, and a pooled one belongs to nobody.
  const char* refused = command == nullptr      ? "no command"
                        : command->IsQueued()   ? "the command is already queued"
                        : command->IsPooled()   ? "the command was already executed or released"
                                                : nullptr;
  if (refused != nullptr) {
    engine::Log::Error(std::string("[DB]: Queue command failed: ") + refused);
    return;
  }
  if (streamFailure_ != 0) {
    // The transaction already failed and was rolled back; like the commands queued behind the
    // failing one, this one is discarded unrun.
    command->Release();
    return;
  }
  command->MarkQueued();
  PendingCommands.PushTail(command);
  pendingBytes_ += command->QueuedBytes();
  if (pendingBytes_ <= (streaming_ ? kStreamingBatchBytes : kPendingBytesLimit)) return;
  try {
    RunPendingCommands();
  } catch (const std::exception& e) {
    streamFailure_ = FailTransaction(e);
  }
}

SQLiteCommand* SQLiteDatabase::PopPendingCommand() {
  SQLiteCommand* command = PendingCommands.PopHead();
  command->MarkDequeued();
  return command;
}

void SQLiteDatabase::RunPendingCommands() {
  if (!streaming_) {
    if (!connection_) throw InvalidOperationException("The database is not open");
    connection_->BeginTransaction();
    streaming_ = true;
  }
  while (!PendingCommands.IsEmpty()) {
    SQLiteCommand* command = PopPendingCommand();
    if (command->Connection() != connection_.get()) {
      // It would run outside this transaction (or on no connection at all).
      command->Release();
      throw InvalidOperationException("A queued command belongs to another or a closed connection");
    }
    command->ExecuteInTransaction();
  }
  pendingBytes_ = 0;
}

int SQLiteDatabase::Transaction() {
  if (streamFailure_ != 0) {
    const int errorClass = streamFailure_;
    streamFailure_ = 0;
    return errorClass;
  }
  try {
    RunPendingCommands();
    streaming_ = false;
    connection_->Commit();
    return 0;
  } catch (const std::exception& e) {
    return FailTransaction(e);
  }
}

int SQLiteDatabase::FailTransaction(const std::exception& e) {
  streaming_ = false;
  while (!PendingCommands.IsEmpty()) PopPendingCommand()->Release();
  pendingBytes_ = 0;
  if (!connection_ || !connection_->Rollback()) {
    const NotSupportedException rollbackFailed("Failed to rollback transaction");
    return HandleException(&rollbackFailed);
  }
  // A statement answering with rows fails as Row, whose class is 0; but everything was rolled
  // back, which must not read as success.
  const int errorClass = HandleException(&e);
  return errorClass != 0 ? errorClass : 1;
}

void SQLiteDatabase::DiscardPendingCommands() {
  while (!PendingCommands.IsEmpty()) PopPendingCommand()->Release();
  pendingBytes_ = 0;
  streamFailure_ = 0;
  if (!streaming_) return;
  streaming_ = false;
  if (connection_ && !connection_->Rollback()) {
    engine::Log::Error("[DB]: Failed to rollback transaction while discarding queued commands");
  }
}

int SQLiteDatabase::HandleException(const std::exception* exception) {
  const auto* sqliteError = dynamic_cast<const SQLiteException*>(exception);
  if (sqliteError == nullptr) return 3;
  engine::Log::Error(fmt::format("[DB]: Handle sqlite error code {} with message {}", ResultName(sqliteError->Result()),
                                 sqliteError->what()));
  return ErrorClassOf(sqliteError->Result());
}

bool SQLiteDatabase::CreateTable(std::string_view tableName, const std::vector<ColumnInfo>& columns) {
  if (!UsableNames(tableName, columns, "Create table")) return false;
  std::string sql = "CREATE TABLE IF NOT EXISTS ";
  sql += QuoteIdentifier(tableName);
  sql += " (";
  std::string keys;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnInfo& column = columns[i];
    if (i > 0) sql += ", ";
    sql += QuoteIdentifier(column.Name) + " " + column.Type;
    if (!column.PrimaryKey) continue;
    sql += " NOT NULL";
    if (!keys.empty()) keys += ", ";
    keys += QuoteIdentifier(column.Name);
  }
  if (!keys.empty()) sql += ", PRIMARY KEY (" + keys + ")";
  sql += ")";
  return Execute(sql) == 0;
}

bool SQLiteDatabase::TableExists(std::string_view tableName, bool* failed) {
  SQLiteCommand* command = CreateCommand("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :name");
  command->BindTextParameter(":name", tableName);
  QueryData* found = RunQuery(command);
  *failed = found->Error != 0;
  const bool exists = found->Rows > 0;
  found->Release();
  return exists;
}

bool SQLiteDatabase::SyncTable(std::string_view tableName, const std::vector<ColumnInfo>& columns) {
  if (!UsableNames(tableName, columns, "Sync table")) return false;
  bool failed = false;
  if (!TableExists(tableName, &failed)) return failed ? false : CreateTable(tableName, columns);

  QueryData* current = Query("PRAGMA table_info(" + QuoteIdentifier(tableName) + ")");
  std::vector<bool> present(columns.size(), false);
  bool matches = current->Error == 0;
  // A column named like its table is left out, and a table left with no column then reads as one
  // unnamed column, which no list names.
  bool sawColumn = false;
  constexpr int kNameColumn = 1;
  constexpr int kTypeColumn = 2;
  for (std::int32_t row = 0; matches && row < current->Rows; ++row) {
    const std::string* name = TextOf(current->GetData(row, kNameColumn));
    const std::string* type = TextOf(current->GetData(row, kTypeColumn));
    if (name != nullptr && *name == tableName) continue;
    sawColumn = true;
    matches = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (name == nullptr || columns[i].Name != *name) continue;
      matches = type != nullptr && columns[i].Type == *type;
      present[i] = true;
      break;
    }
  }
  current->Release();
  if (!matches || !sawColumn) return false;

  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (present[i]) continue;
    if (columns[i].PrimaryKey) return false;
    if (Execute("ALTER TABLE " + QuoteIdentifier(tableName) + " ADD COLUMN " + QuoteIdentifier(columns[i].Name) + " " +
                columns[i].Type) != 0) {
      return false;
    }
  }
  return true;
}

std::int32_t SQLiteDatabase::fileSize() const {
  if (databasePath_.empty()) return 0;
  std::error_code ec;
  const auto size = std::filesystem::file_size(databasePath_, ec);
  if (ec) return 0;
  return size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(size);
}

}  // namespace SQLiteHelper
