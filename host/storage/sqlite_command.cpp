/*
 * Runs one SQL text with named parameters and hands the command back to its pool afterwards.
 * Create fills a pooled command, the Bind methods append to its parameter list, and an execution
 * checks the state, resolves the connection and calls Prepare, which returns a lease on a
 * statement with its values bound. LeaseScope holds that lease while the statement is stepped and
 * ends it before Release empties the command. The cached flag in the lease decides whether the
 * statement goes back to the connection's cache or is finalised.
 */
#include "host/storage/sqlite_command.h"

#include <cstring>

#include "host/storage/query_data.h"
#include "host/storage/sqlite_connection.h"
#include "host/storage/sqlite_exception.h"

namespace SQLiteHelper {
namespace {

// The key statement of SQLCipher may answer with one row holding "ok".
bool IsOkAnswer(Sqlite3Statement statement) {
  if (SQLiteBasic::ColumnCount(statement) < 1 || SQLiteBasic::ColumnType(statement, 0) != DataType::Text) return false;
  // The text is fetched before its length, so that ColumnBytes counts the UTF-8 form. Testing for
  // length 2 first keeps memcmp inside the value and turns down longer texts such as "okay".
  const unsigned char* text = SQLiteBasic::ColumnText(statement, 0);
  return SQLiteBasic::ColumnBytes(statement, 0) == 2 && std::memcmp(text, "ok", 2) == 0;
}

// The statement index of a parameter name (0 when the statement has none). Parameters are
// usually bound in the order the statement names them, so the index at the parameter's position
// is tried first: reading one name is much cheaper than searching all of them.
int ParameterIndex(Sqlite3Statement statement, const std::string& name, int position) {
  // SQLite gives null for a nameless parameter or a position past the last one, and the search by
  // name then decides. With ":a, :b" in the SQL and :b bound first, position 1 names :a, so the
  // search runs and gives 2.
  const char* named = sqlite3_bind_parameter_name(statement, position);
  if (named != nullptr && StatementCache::SameText(named, name)) return position;
  return SQLiteBasic::BindParameterIndex(statement, name.c_str());
}

}  // namespace

// Gives the statement up when the execution ends, whatever way it ends.
class SQLiteCommand::LeaseScope {
 public:
  LeaseScope(const Lease& lease, SQLiteConnection* connection) : lease_(lease), connection_(connection) {}
  ~LeaseScope() { GiveUp(connection_, lease_); }
  LeaseScope(const LeaseScope&) = delete;
  LeaseScope& operator=(const LeaseScope&) = delete;
  Sqlite3Statement Statement() const { return lease_.statement; }

 private:
  // A copy taken after Prepare has bound everything, so boundValueBytes is already the full total
  // when the destructor passes it on.
  Lease lease_;
  SQLiteConnection* connection_;
};

SQLiteCommand* SQLiteCommand::Create(SQLiteConnection* connection, std::string_view sql) {
  SQLiteCommand* command = Pool().Take();
  command->connection_ = connection != nullptr ? connection->Ref() : ConnectionRef();
  command->commandText_.assign(sql.data(), sql.size());
  command->state_ = State::Ready;
  ++command->generation_;
  return command;
}

void SQLiteCommand::BindNullParameter(std::string_view name) { BindParameter(SQLiteNullParameter::Create(name)); }

void SQLiteCommand::BindInt32Parameter(std::string_view name, std::int32_t value) {
  BindParameter(SQLiteInt32Parameter::Create(name, value));
}

void SQLiteCommand::BindInt64Parameter(std::string_view name, std::int64_t value) {
  BindParameter(SQLiteInt64Parameter::Create(name, value));
}

void SQLiteCommand::BindTextParameter(std::string_view name, std::optional<std::string_view> value) {
  BindParameter(SQLiteTextParameter::Create(name, value));
}

void SQLiteCommand::BindRealParameter(std::string_view name, double value) {
  BindParameter(SQLiteRealParameter::Create(name, value));
}

void SQLiteCommand::BindBlobParameter(std::string_view name, std::optional<std::span<const std::uint8_t>> value) {
  BindParameter(SQLiteBlobParameter::Create(name, value));
}

void SQLiteCommand::BindParameter(SQLiteParameter* parameter) {
  // Held twice, a parameter would link to itself or be bound by two commands.
  if (parameter == nullptr || parameter->IsPooled() || parameter->IsBound()) {
    throw InvalidOperationException("The parameter is missing, released or already bound to a command");
  }
  if (state_ == State::Pooled) {
    // A pooled command's parameters would be bound by whoever takes it next.
    parameter->Release();
    throw InvalidOperationException("The command was already executed or released");
  }
  // Makes a second BindParameter call with the same pointer fail; Release clears it again.
  parameter->bound_ = true;
  parameters_.PushTail(parameter);
  // Every kind is charged at the size of a blob parameter, so the sum is an estimate, fixed at the
  // moment of binding.
  parameterBytes_ += sizeof(SQLiteBlobParameter) + parameter->Name.capacity() + parameter->ValueBytes();
}

std::size_t SQLiteCommand::QueuedBytes() const {
  // Capacities are counted, not sizes: clear() in Release keeps the buffers, so a reused command
  // may hold more than its present text needs.
  return sizeof(SQLiteCommand) + commandText_.capacity() + dict_.capacity() * sizeof(SQLiteParameter*) +
         parameterBytes_;
}

void SQLiteCommand::CheckRunnable() const {
  if (state_ == State::Pooled) throw InvalidOperationException("The command was already executed or released");
  if (state_ == State::Queued) throw InvalidOperationException("The command is queued for a transaction");
}

SQLiteConnection* SQLiteCommand::OpenConnection() const {
  SQLiteConnection* connection = connection_.Get();
  // A null connection has two causes: the reference named one that is gone, or Create was given
  // none. Named() tells them apart for the message.
  if (connection == nullptr && connection_.Named()) {
    throw InvalidOperationException("The command's database connection was closed or reopened");
  }
  if (connection == nullptr || !connection->IsOpen()) {
    throw InvalidOperationException("The database connection is not open");
  }
  return connection;
}

// Ends a lease and must run once for each, or a statement would be finalised or returned twice.
// Failures inside Prepare call it directly, as no LeaseScope exists yet.
void SQLiteCommand::GiveUp(SQLiteConnection* connection, const Lease& lease) {
  if (lease.cached) {
    connection->Statements().Return(lease.statement, lease.boundValueBytes);
  } else {
    SQLiteBasic::Finalize(lease.statement);
  }
  connection->StopTimeWatch();
}

SQLiteCommand::Lease SQLiteCommand::Prepare(SQLiteConnection* connection, bool reuse) {
  Sqlite3DatabaseHandle db = connection->Handle();
  connection->StartTimeWatch();
  Lease lease;
  const StatementCache::ParameterNames* kept = nullptr;
  if (reuse) {
    lease.statement = connection->Statements().Acquire(commandText_, &kept);
    lease.cached = lease.statement != nullptr;
  }
  // Noted before Adopt can set cached: a newly adopted statement is cached too, but it holds no
  // earlier values that need clearing.
  const bool reused = lease.cached;
  if (lease.statement == nullptr) {
    std::string_view tail;
    lease.statement = SQLiteBasic::Prepare2(db, commandText_, &tail);
    // "SELECT 1; -- x" passes, while "SELECT 1; SELECT 2" is refused. The lease is not cached at
    // this point, so GiveUp finalises the statement.
    if (!SQLiteBasic::HoldsNoStatement(tail)) {
      // Running only the first statement would drop the rest without a word.
      GiveUp(connection, lease);
      throw SQLiteException(Result::Error, "The text holds more than one statement; run them one by one");
    }
    // If Adopt returns false, cached stays false and the statement is finalised after this one
    // run.
    if (reuse) lease.cached = connection->Statements().Adopt(commandText_, lease.statement, &kept);
  }
  // Binding by position clears no old values, which is right only because the check demands a
  // parameter for every index.
  if (kept != nullptr && BindsInStatementOrder(*kept)) {
    BindByPosition(connection, lease);
  } else {
    BindByName(connection, lease, reused);
  }
  return lease;
}

bool SQLiteCommand::BindsInStatementOrder(const StatementCache::ParameterNames& kept) const {
  if (!kept.allNamed) return false;
  std::size_t position = 0;
  for (const SQLiteParameter* p = parameters_.Head; p != nullptr; p = p->Next, ++position) {
    // Stops at a parameter too many; the count after the loop catches one too few. For names :a,
    // :b, a lone :a ends at position 1, not 2, and gives false.
    if (position == kept.names.size() || !StatementCache::SameText(p->Name, kept.names[position])) return false;
  }
  return position == kept.names.size();
}

void SQLiteCommand::BindByPosition(SQLiteConnection* connection, Lease& lease) {
  int index = 0;
  for (SQLiteParameter* p = parameters_.Head; p != nullptr; p = p->Next) {
    // SQLite numbers parameters from 1, hence the increment before use.
    CheckBound(connection, lease, p->Bind(lease.statement, ++index));
    lease.boundValueBytes += p->ValueBytes();
  }
}

void SQLiteCommand::BindByName(SQLiteConnection* connection, Lease& lease, bool reused) {
  Sqlite3Statement statement = lease.statement;
  // One slot more than the highest index, so that indexes serve directly: three parameters give
  // four slots, and slot 0 stays empty. assign also wipes pointers left from an earlier use.
  dict_.assign(static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)) + 1, nullptr);
  int position = 0;
  for (SQLiteParameter* p = parameters_.Head; p != nullptr; p = p->Next) {
    const int index = ParameterIndex(statement, p->Name, ++position);
    // A parameter the statement does not name is skipped without an error, but it still counts as
    // a position for those after it.
    if (index == 0) continue;
    // Two parameters of one name land here. Values are bound only in the second loop, so a
    // conflict is found before any bind.
    if (dict_[static_cast<std::size_t>(index)] != nullptr) {
      GiveUp(connection, lease);
      throw SQLiteException(Result::Misuse, "Conflict binding index for SQLiteParameter");
    }
    dict_[static_cast<std::size_t>(index)] = p;
  }
  for (std::size_t index = 1; index < dict_.size(); ++index) {
    SQLiteParameter* p = dict_[index];
    if (p != nullptr) {
      CheckBound(connection, lease, p->Bind(statement, static_cast<int>(index)));
      lease.boundValueBytes += p->ValueBytes();
    } else if (reused) {
      // A kept statement still holds the previous command's values; an index this command does
      // not bind must read as NULL, as it does on a fresh statement.
      CheckBound(connection, lease, SQLiteBasic::BindNull(statement, static_cast<int>(index)));
    }
  }
}

void SQLiteCommand::CheckBound(SQLiteConnection* connection, const Lease& lease, int bound) {
  if (bound == SQLITE_OK) return;
  // An unbound value would silently store NULL, so a refused bind fails the statement.
  std::string message = SQLiteBasic::GetErrMsg(connection->Handle());
  GiveUp(connection, lease);
  throw SQLiteException(static_cast<Result>(bound), message);
}

void SQLiteCommand::RaiseStepError(SQLiteConnection* connection, Result result) {
  // The message is read before finalising, which resets the connection's error state.
  std::string message = SQLiteBasic::GetErrMsg(connection->Handle());
  // The lease is not given up here; the caller's LeaseScope does that as the exception unwinds.
  throw SQLiteException(result, message);
}

int SQLiteCommand::ExecuteNonQuery() { return RunNonQuery(false); }

int SQLiteCommand::RunNonQuery(bool reuse) {
  CheckRunnable();
  try {
    SQLiteConnection* connection = OpenConnection();
    int changes = 0;
    {
      LeaseScope scope(Prepare(connection, reuse), connection);
      Result r = SQLiteBasic::Step(scope.Statement());
      // The answer row ends the run without another step.
      if (r == Result::Row && IsOkAnswer(scope.Statement())) r = Result::Done;
      if (r != Result::Done) RaiseStepError(connection, r);
      // A transaction runs its commands for their effect; only a lone execution reports its count.
      if (!reuse) changes = SQLiteBasic::Changes(connection->Handle());
    }
    Release();
    return changes;
  } catch (...) {
    Release();
    throw;
  }
}

SQLiteValue SQLiteCommand::ExecuteScalar() {
  CheckRunnable();
  try {
    SQLiteConnection* connection = OpenConnection();
    SQLiteValue value;
    {
      LeaseScope scope(Prepare(connection, false), connection);
      Sqlite3Statement statement = scope.Statement();
      const Result r = SQLiteBasic::Step(statement);
      if (r == Result::Row) {
        // The value is read while the scope still holds the statement, as SQLite's column memory
        // goes when it is finalised. Without a row, value stays monostate.
        value = SQLiteBasic::ReadColumn(statement, 0);
      } else if (r != Result::Done) {
        RaiseStepError(connection, r);
      }
    }
    Release();
    return value;
  } catch (...) {
    Release();
    throw;
  }
}

QueryData* SQLiteCommand::ExecuteQuery() {
  CheckRunnable();
  // Declared outside the try so that the handler can release a half-filled result; it is still
  // null if Prepare throws.
  QueryData* data = nullptr;
  try {
    SQLiteConnection* connection = OpenConnection();
    {
      LeaseScope scope(Prepare(connection, false), connection);
      Sqlite3Statement statement = scope.Statement();
      data = QueryData::Create();
      const int columns = SQLiteBasic::ColumnCount(statement);
      // Names are read before the first step, so a result without rows still has them.
      for (int i = 0; i < columns; ++i) data->Names.push_back(SQLiteBasic::ColumnName(statement, i));
      Result r;
      while ((r = SQLiteBasic::Step(statement)) == Result::Row) {
        // Cells lie row after row in one flat list: with 3 columns, row 2, column 1 (both from 0)
        // is at 2 * 3 + 1 = 7.
        for (int i = 0; i < columns; ++i) data->Data.push_back(SQLiteBasic::ReadColumn(statement, i));
        ++data->Rows;
      }
      if (r != Result::Done) RaiseStepError(connection, r);
    }
    Release();
    return data;
  } catch (...) {
    if (data != nullptr) data->Release();
    Release();
    throw;
  }
}

void SQLiteCommand::Release() {
  if (state_ != State::Ready) return;
  connection_ = ConnectionRef();
  commandText_.clear();
  dict_.clear();
  parameterBytes_ = 0;
  SQLiteParameter* p = parameters_.Flush();
  while (p != nullptr) {
    // Read before p is released, since p belongs to its pool afterwards.
    SQLiteParameter* next = p->Next;
    p->bound_ = false;
    p->Release();
    p = next;
  }
  Next = nullptr;
  // State and use counter change before Give, so the command is already marked as ended when the
  // pool can hand it out again.
  state_ = State::Pooled;
  Uses.End();
  Pool().Give(this);
}

}  // namespace SQLiteHelper
