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
  const unsigned char* text = SQLiteBasic::ColumnText(statement, 0);
  return SQLiteBasic::ColumnBytes(statement, 0) == 2 && std::memcmp(text, "ok", 2) == 0;
}

// Finalises the statement when the scope ends, whatever way it ends.
class StatementScope {
 public:
  StatementScope(Sqlite3Statement statement, SQLiteConnection* connection)
      : statement_(statement), connection_(connection) {}
  ~StatementScope() {
    SQLiteBasic::Finalize(statement_);
    connection_->StopTimeWatch();
  }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;

 private:
  Sqlite3Statement statement_;
  SQLiteConnection* connection_;
};

}  // namespace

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
  parameter->bound_ = true;
  parameters_.PushTail(parameter);
}

void SQLiteCommand::CheckRunnable() const {
  if (state_ == State::Pooled) throw InvalidOperationException("The command was already executed or released");
  if (state_ == State::Queued) throw InvalidOperationException("The command is queued for a transaction");
}

SQLiteConnection* SQLiteCommand::OpenConnection() const {
  SQLiteConnection* connection = connection_.Get();
  if (connection == nullptr && connection_.Named()) {
    throw InvalidOperationException("The command's database connection was closed or reopened");
  }
  if (connection == nullptr || !connection->IsOpen()) {
    throw InvalidOperationException("The database connection is not open");
  }
  return connection;
}

Sqlite3Statement SQLiteCommand::Prepare(SQLiteConnection* connection) {
  Sqlite3DatabaseHandle db = connection->Handle();
  connection->StartTimeWatch();
  std::string_view tail;
  Sqlite3Statement statement = SQLiteBasic::Prepare2(db, commandText_, &tail);
  if (!SQLiteBasic::HoldsNoStatement(tail)) {
    // Running only the first statement would drop the rest without a word.
    SQLiteBasic::Finalize(statement);
    connection->StopTimeWatch();
    throw SQLiteException(Result::Error, "The text holds more than one statement; run them one by one");
  }

  dict_.assign(static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)) + 1, nullptr);
  for (SQLiteParameter* p = parameters_.Head; p != nullptr; p = p->Next) {
    const int index = SQLiteBasic::BindParameterIndex(statement, p->Name.c_str());
    if (index == 0) continue;
    if (dict_[static_cast<std::size_t>(index)] != nullptr) {
      SQLiteBasic::Finalize(statement);
      connection->StopTimeWatch();
      throw SQLiteException(Result::Misuse, "Conflict binding index for SQLiteParameter");
    }
    dict_[static_cast<std::size_t>(index)] = p;
  }
  for (std::size_t index = 1; index < dict_.size(); ++index) {
    SQLiteParameter* p = dict_[index];
    if (p == nullptr) continue;
    const int bound = p->Bind(statement, static_cast<int>(index));
    if (bound != SQLITE_OK) {
      // An unbound value would silently store NULL, so a refused bind fails the statement.
      std::string message = SQLiteBasic::GetErrMsg(db);
      SQLiteBasic::Finalize(statement);
      connection->StopTimeWatch();
      throw SQLiteException(static_cast<Result>(bound), message);
    }
  }
  return statement;
}

void SQLiteCommand::RaiseStepError(SQLiteConnection* connection, Result result) {
  // The message is read before finalising, which resets the connection's error state.
  std::string message = SQLiteBasic::GetErrMsg(connection->Handle());
  throw SQLiteException(result, message);
}

int SQLiteCommand::ExecuteNonQuery() {
  CheckRunnable();
  try {
    SQLiteConnection* connection = OpenConnection();
    int changes = 0;
    {
      Sqlite3Statement statement = Prepare(connection);
      StatementScope scope(statement, connection);
      Result r = SQLiteBasic::Step(statement);
      if (r == Result::Row && IsOkAnswer(statement)) r = Result::Done;
      if (r != Result::Done) RaiseStepError(connection, r);
      changes = SQLiteBasic::Changes(connection->Handle());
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
      Sqlite3Statement statement = Prepare(connection);
      StatementScope scope(statement, connection);
      const Result r = SQLiteBasic::Step(statement);
      if (r == Result::Row) {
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
  QueryData* data = nullptr;
  try {
    SQLiteConnection* connection = OpenConnection();
    {
      Sqlite3Statement statement = Prepare(connection);
      StatementScope scope(statement, connection);
      data = QueryData::Create();
      const int columns = SQLiteBasic::ColumnCount(statement);
      for (int i = 0; i < columns; ++i) data->Names.push_back(SQLiteBasic::ColumnName(statement, i));
      Result r;
      while ((r = SQLiteBasic::Step(statement)) == Result::Row) {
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
  SQLiteParameter* p = parameters_.Flush();
  while (p != nullptr) {
    SQLiteParameter* next = p->Next;
    p->bound_ = false;
    p->Release();
    p = next;
  }
  Next = nullptr;
  state_ = State::Pooled;
  Uses.End();
  Pool().Give(this);
}

}  // namespace SQLiteHelper
