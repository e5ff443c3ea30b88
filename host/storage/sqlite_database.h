#pragma once
// One encrypted database file in the writable data directory, opened with the configured
// passphrase ("storage.database_passphrase"). Nothing here throws: failures are logged with the
// "[DB]: " tag and come back as false, an error class (0 to 3) or a QueryData with Error set.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/slist_queue.h"
#include "host/storage/column_info.h"
#include "host/storage/query_data.h"
#include "host/storage/sqlite_command.h"
#include "host/storage/sqlite_connection.h"

namespace SQLiteHelper {

class SQLiteDatabase {
 public:
  // The database passphrase from the configuration; empty when it is not configured.
  static std::string Password();

  // A closed database for <writable data directory>/<fileName>.
  static std::unique_ptr<SQLiteDatabase> Create(std::string_view fileName);
  explicit SQLiteDatabase(std::string databasePath);
  // Discards queued commands and closes the connection (without vacuuming).
  ~SQLiteDatabase();

  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  // Opens and keys the file (with the cipher settings pinned) and checks that the passphrase
  // reads it. A file that SQLite reads as no database, or as damaged, is deleted (the next Open
  // starts an empty database); a file that is locked, busy, unreachable or fails to read is kept.
  // Commands made for an earlier connection stop working. False on failure.
  bool Open();
  bool IsOpen() const;
  // Vacuums and closes; queued commands are discarded and commands made for the connection stop
  // working (their execution fails with a clear error).
  void Close();
  // Deletes the file when it exists.
  void Delete();

  // A pooled command on this database's connection; see SQLiteCommand for its single use.
  SQLiteCommand* CreateCommand(std::string_view sql);
  // Error class of running the statement (0 on success). Text holding more than one statement is
  // refused (class 3).
  int Execute(std::string_view sql);
  // Never null; the caller releases it. Error is set and no rows are held when the query failed.
  QueryData* Query(std::string_view sql);

  // Queued commands are held in memory up to about this many bytes (command, texts, names and
  // bound values). Past it the transaction begins early: the commands queued so far run inside
  // it, and so does every later one as the queue refills past kStreamingBatchBytes, so the queue
  // never holds much more than this. Transaction() then runs the rest and commits. Until then the database
  // is inside that transaction: other statements run on it become part of it (and are rolled
  // back with it), and a failure rolls everything back at once; later commands are discarded
  // unrun and Transaction() reports the failure's class.
  static constexpr std::size_t kPendingBytesLimit = 1u << 20;
  // Once the transaction has begun early, later commands run in batches of about this many
  // bytes, so that a command and its parameters are still in the cache when it runs.
  static constexpr std::size_t kStreamingBatchBytes = 32u << 10;

  // Queues a command for the next Transaction(); the database owns it from now on. A command
  // already queued, executed or released is refused with a log line.
  void QueueCommand(SQLiteCommand* command);
  // True while queued commands (or a transaction begun early for them) wait for Transaction().
  bool NeedTransaction() const { return !PendingCommands.IsEmpty() || streaming_ || streamFailure_ != 0; }
  // Runs every queued command inside one transaction. On a failure the rest are discarded
  // unrun, everything is rolled back, and the failure's error class comes back; a statement that
  // answers with rows is such a failure and gives class 1. A queued command of another connection
  // fails the transaction (class 3). Commands of one SQL text reuse one prepared statement.
  int Transaction();
  // Approximate bytes held by the queued commands (see kPendingBytesLimit).
  std::size_t PendingBytes() const { return pendingBytes_; }

  // CREATE TABLE IF NOT EXISTS with the columns in order; key columns are NOT NULL and form the
  // PRIMARY KEY clause. Plain names are inserted as written and any other name as one quoted
  // identifier; an empty name or one holding a NUL is refused. Types are inserted as written.
  bool CreateTable(std::string_view tableName, const std::vector<ColumnInfo>& columns);
  // Creates a missing table, or adds the listed columns it lacks. False when the table has a
  // column the list does not name, a column of another type, or lacks a key column.
  bool SyncTable(std::string_view tableName, const std::vector<ColumnInfo>& columns);

  // Error class of an exception (null for none); an SQLiteException is logged.
  static int HandleException(const std::exception* exception);

  const std::string& DatabasePath() const { return databasePath_; }
  // Size of the file in bytes (saturated to 32 bits); 0 without a path or a file.
  std::int32_t fileSize() const;
  SQLiteConnection* Connection() const { return connection_.get(); }

  Quessa::List::SlistQueue<SQLiteCommand> PendingCommands;

 private:
  QueryData* RunQuery(SQLiteCommand* command);
  SQLiteCommand* PopPendingCommand();
  // Begins the transaction unless it already began early, and runs every queued command.
  void RunPendingCommands();
  // Discards what is queued, rolls back, and gives the error class of the failure.
  int FailTransaction(const std::exception& e);
  // Discards queued commands and rolls back a transaction begun early (Close, Open, destruction).
  void DiscardPendingCommands();
  bool TableExists(std::string_view tableName, bool* failed);

  std::unique_ptr<SQLiteConnection> connection_;
  std::string databasePath_;
  std::size_t pendingBytes_ = 0;
  // The transaction began early (see kPendingBytesLimit) and is still open.
  bool streaming_ = false;
  // Error class of a transaction that failed while commands were still being queued; reported
  // by the next Transaction().
  int streamFailure_ = 0;
};

// The error class of a result: 0 success, 1 statement or data, 2 contention or resources, 3 other.
int ErrorClassOf(Result result);

}  // namespace SQLiteHelper
