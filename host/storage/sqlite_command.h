#pragma once
// A single-use prepared statement with named parameters. Create() takes a command from the pool;
// each execution prepares, binds, runs and finalises the statement and then returns the command
// (and its parameters) to their pools, also when it throws. After an execution the pointer must
// not be used again: an executed (pooled) command refuses a second execution without going back
// to the pool twice, but once the pool hands it out again the pointer names the new use
// (Generation() tells the uses apart). The command reaches its connection through a checked
// reference, so a command whose connection was closed or replaced fails with a clear error.
// The text must hold one statement. Failures throw SQLiteException / InvalidOperationException.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/slist_queue.h"
#include "host/net/use_counter.h"
#include "host/storage/node_pool.h"
#include "host/storage/sqlite_basic.h"
#include "host/storage/sqlite_connection.h"
#include "host/storage/sqlite_parameter.h"
#include "host/storage/statement_cache.h"

namespace SQLiteHelper {

class SQLiteConnection;
class SQLiteDatabase;
class QueryData;

class SQLiteCommand {
 public:
  static NodePool<SQLiteCommand>& Pool() { return NodePool<SQLiteCommand>::Instance(); }
  // A pooled command for the connection (which may be null: executing it then throws).
  static SQLiteCommand* Create(SQLiteConnection* connection, std::string_view sql);

  void BindNullParameter(std::string_view name);
  void BindInt32Parameter(std::string_view name, std::int32_t value);
  void BindInt64Parameter(std::string_view name, std::int64_t value);
  void BindTextParameter(std::string_view name, std::optional<std::string_view> value);
  void BindRealParameter(std::string_view name, double value);
  void BindBlobParameter(std::string_view name, std::optional<std::span<const std::uint8_t>> value);
  // Appends any parameter; the command owns it from now on.
  void BindParameter(SQLiteParameter* parameter);

  // Number of rows changed. A row answering "ok" (the key statement's answer) counts as done;
  // any other row is an error (Result::Row).
  int ExecuteNonQuery();
  // First column of the first row, or nothing when there is no row.
  SQLiteValue ExecuteScalar();
  // All rows; the caller releases the result.
  QueryData* ExecuteQuery();

  // Empties the command, releases its parameters and returns it to the pool. Does nothing for a
  // command already in the pool, or one queued for a transaction (the database owns it then).
  void Release();

  // The connection while it exists, else null.
  SQLiteConnection* Connection() const { return connection_.Get(); }
  const std::string& CommandText() const { return commandText_; }
  // Changes each time the pool hands the command out.
  std::uint32_t Generation() const { return generation_; }
  bool IsPooled() const { return state_ == State::Pooled; }
  bool IsQueued() const { return state_ == State::Queued; }

  SQLiteCommand* Next = nullptr;
  NetLib::UseCounter Uses;
  // A watch on the use counter, which advances when the object goes back to its pool.
  std::weak_ptr<const std::uint64_t> UseWatch() const { return Uses.Watch(); }

 private:
  friend class SQLiteDatabase;
  enum class State : std::uint8_t { Pooled, Ready, Queued };

  // Used by SQLiteDatabase around its pending queue.
  void MarkQueued() { state_ = State::Queued; }
  void MarkDequeued() { state_ = State::Ready; }

  // A statement in use by one execution: prepared for it, or lent by the connection's cache.
  struct Lease {
    Sqlite3Statement statement = nullptr;
    bool cached = false;
    std::size_t boundValueBytes = 0;
  };
  class LeaseScope;

  // Throws (without releasing) unless the command may run now.
  void CheckRunnable() const;
  SQLiteConnection* OpenConnection() const;
  // Prepares (or, with reuse, takes from the connection's cache) and binds; throws on failure
  // with the statement already given up.
  Lease Prepare(SQLiteConnection* connection, bool reuse);
  // True when the parameters carry exactly the kept statement's names, in its index order.
  bool BindsInStatementOrder(const StatementCache::ParameterNames& kept) const;
  // Binds the parameter at each position at the index of that position.
  void BindByPosition(SQLiteConnection* connection, Lease& lease);
  // Looks each parameter's index up by name; two at one index are refused (Misuse).
  void BindByName(SQLiteConnection* connection, Lease& lease, bool reused);
  // Throws (with the statement given up) unless the bind succeeded.
  static void CheckBound(SQLiteConnection* connection, const Lease& lease, int bound);
  static void GiveUp(SQLiteConnection* connection, const Lease& lease);
  // ExecuteNonQuery, reusing a kept statement of the same text when reuse is set (and then
  // returning 0: the rows changed are not read).
  int RunNonQuery(bool reuse);
  // Approximate heap bytes the command and its parameters hold while queued.
  std::size_t QueuedBytes() const;
  // Run by SQLiteDatabase::Transaction: statements repeat there, so they are kept for reuse.
  void ExecuteInTransaction() { RunNonQuery(true); }
  [[noreturn]] static void RaiseStepError(SQLiteConnection* connection, Result result);

  ConnectionRef connection_;
  State state_ = State::Pooled;
  std::uint32_t generation_ = 0;
  std::string commandText_;
  Quessa::List::SlistQueue<SQLiteParameter> parameters_;
  // Heap bytes the parameters held as they were bound (for QueuedBytes).
  std::size_t parameterBytes_ = 0;
  // Statement index -> parameter bound there; reused between executions.
  std::vector<SQLiteParameter*> dict_;
};

}  // namespace SQLiteHelper
