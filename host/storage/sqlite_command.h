#pragma once
// A single-use prepared statement with named parameters. Create() takes a command from the pool;
// each execution prepares, binds, runs and finalises the statement and then returns the command
// (and its parameters) to their pools, also when it throws. After an execution the pointer must
// not be used again. Failures throw SQLiteException / InvalidOperationException. Main thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/slist_queue.h"
#include "host/storage/node_pool.h"
#include "host/storage/sqlite_basic.h"
#include "host/storage/sqlite_parameter.h"

namespace SQLiteHelper {

class SQLiteConnection;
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

  // Empties the command, releases its parameters and returns it to the pool.
  void Release();

  SQLiteConnection* Connection() const { return connection_; }
  const std::string& CommandText() const { return commandText_; }

  SQLiteCommand* Next = nullptr;

 private:
  Sqlite3Statement Prepare();
  [[noreturn]] void RaiseStepError(Result result);
  Sqlite3DatabaseHandle OpenHandle() const;

  SQLiteConnection* connection_ = nullptr;
  std::string commandText_;
  Quessa::List::SlistQueue<SQLiteParameter> parameters_;
  // Statement index -> parameter bound there; reused between executions.
  std::vector<SQLiteParameter*> dict_;
};

}  // namespace SQLiteHelper
