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
  command->connection_ = connection;
  command->commandText_.assign(sql.data(), sql.size());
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

void SQLiteCommand::BindParameter(SQLiteParameter* parameter) { parameters_.PushTail(parameter); }

Sqlite3DatabaseHandle SQLiteCommand::OpenHandle() const {
  if (connection_ == nullptr || !connection_->IsOpen()) {
    throw InvalidOperationException("The database connection is not open");
  }
  return connection_->Handle();
}

Sqlite3Statement SQLiteCommand::Prepare() {
  Sqlite3DatabaseHandle db = OpenHandle();
  connection_->StartTimeWatch();
  Sqlite3Statement statement = SQLiteBasic::Prepare2(db, commandText_);

  dict_.assign(static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)) + 1, nullptr);
  for (SQLiteParameter* p = parameters_.Head; p != nullptr; p = p->Next) {
    const int index = SQLiteBasic::BindParameterIndex(statement, p->Name.c_str());
    if (index == 0) continue;
    if (dict_[static_cast<std::size_t>(index)] != nullptr) {
      SQLiteBasic::Finalize(statement);
      connection_->StopTimeWatch();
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
      connection_->StopTimeWatch();
      throw SQLiteException(static_cast<Result>(bound), message);
    }
  }
  return statement;
}

void SQLiteCommand::RaiseStepError(Result result) {
  // The message is read before finalising, which resets the connection's error state.
  std::string message = SQLiteBasic::GetErrMsg(connection_->Handle());
  throw SQLiteException(result, message);
}

int SQLiteCommand::ExecuteNonQuery() {
  try {
    int changes = 0;
    {
      Sqlite3Statement statement = Prepare();
      StatementScope scope(statement, connection_);
      Result r = SQLiteBasic::Step(statement);
      if (r == Result::Row && IsOkAnswer(statement)) r = Result::Done;
      if (r != Result::Done) RaiseStepError(r);
      changes = SQLiteBasic::Changes(connection_->Handle());
    }
    Release();
    return changes;
  } catch (...) {
    Release();
    throw;
  }
}

SQLiteValue SQLiteCommand::ExecuteScalar() {
  try {
    SQLiteValue value;
    {
      Sqlite3Statement statement = Prepare();
      StatementScope scope(statement, connection_);
      const Result r = SQLiteBasic::Step(statement);
      if (r == Result::Row) {
        value = SQLiteBasic::ReadColumn(statement, 0);
      } else if (r != Result::Done) {
        RaiseStepError(r);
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
  QueryData* data = nullptr;
  try {
    {
      Sqlite3Statement statement = Prepare();
      StatementScope scope(statement, connection_);
      data = QueryData::Create();
      const int columns = SQLiteBasic::ColumnCount(statement);
      for (int i = 0; i < columns; ++i) data->Names.push_back(SQLiteBasic::ColumnName(statement, i));
      Result r;
      while ((r = SQLiteBasic::Step(statement)) == Result::Row) {
        for (int i = 0; i < columns; ++i) data->Data.push_back(SQLiteBasic::ReadColumn(statement, i));
        ++data->Rows;
      }
      if (r != Result::Done) RaiseStepError(r);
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
  connection_ = nullptr;
  commandText_.clear();
  dict_.clear();
  SQLiteParameter* p = parameters_.Flush();
  while (p != nullptr) {
    SQLiteParameter* next = p->Next;
    p->Release();
    p = next;
  }
  Next = nullptr;
  Pool().Give(this);
}

}  // namespace SQLiteHelper
