#pragma once
// Exceptions of the storage layer. They stay inside host/storage: SQLiteDatabase catches them
// and turns them into error classes, false or an empty QueryData.
#include <stdexcept>
#include <string>

#include "host/storage/sqlite_enums.h"

namespace SQLiteHelper {

// A failure reported by the SQLite library: its result code and message.
class SQLiteException : public std::runtime_error {
 public:
  SQLiteException(SQLiteHelper::Result result, const std::string& message)
      : std::runtime_error(message), result_(result) {}

  static SQLiteException Create(SQLiteHelper::Result result, const std::string& message) {
    return SQLiteException(result, message);
  }

  SQLiteHelper::Result Result() const { return result_; }

 private:
  SQLiteHelper::Result result_;
};

// A bad argument (wrong key size, bad config); ParamName() names the argument.
class ArgumentException : public std::invalid_argument {
 public:
  ArgumentException(const std::string& message, std::string paramName)
      : std::invalid_argument(message), paramName_(std::move(paramName)) {}
  const std::string& ParamName() const { return paramName_; }

 private:
  std::string paramName_;
};

// A required argument was missing.
class ArgumentNullException : public ArgumentException {
 public:
  explicit ArgumentNullException(std::string paramName)
      : ArgumentException("Value cannot be null.", std::move(paramName)) {}
};

// The object is not in a state that allows the call (transaction misuse, no path, closed).
class InvalidOperationException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// An operation that cannot be completed at all (a failed rollback).
class NotSupportedException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace SQLiteHelper
