#pragma once
// Named statement parameters, one pooled class per kind. A parameter is made by its kind's
// Create(name, value), bound by the command that holds it, and returned to its pool by Release().
// Names include SQLite's prefix (":id", "@id", "$id"). A parameter is held by at most one command
// at a time and goes back to its pool once. Main thread only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/use_counter.h"
#include "host/storage/node_pool.h"
#include "host/storage/sqlite_basic.h"

namespace SQLiteHelper {

class SQLiteParameter {
 public:
  virtual ~SQLiteParameter() = default;

  SQLiteParameter* Next = nullptr;
  NetLib::UseCounter Uses;
  // A watch on the use counter, which advances when the object goes back to its pool.
  std::weak_ptr<const std::uint64_t> UseWatch() const { return Uses.Watch(); }
  std::string Name;

  // Binds the value at the statement index; SQLite's result code.
  virtual int Bind(Sqlite3Statement statement, int index) = 0;
  // Empties the parameter and returns it to its kind's pool. Does nothing for a parameter already
  // in its pool, or one a command holds (the command releases it).
  virtual void Release() = 0;
  // Bytes of the value SQLite copies when binding (texts and blobs; 0 for the other kinds), as
  // of the last Create or Bind.
  std::size_t ValueBytes() const { return valueBytes_; }

  bool IsPooled() const { return pooled_; }
  bool IsBound() const { return bound_; }

 protected:
  // For the kinds' Create and Release: false when the parameter must not go back to the pool.
  void TakenFromPool() {
    pooled_ = false;
    bound_ = false;
  }
  bool MayReturnToPool() const { return !pooled_ && !bound_; }
  void ReturnedToPool() { pooled_ = true; }
  template <typename Kind>
  static Kind* TakeNamed(std::string_view name);
  template <typename Kind>
  static void GiveBack(Kind* parameter);

 private:
  friend class SQLiteCommand;
  bool pooled_ = true;
  bool bound_ = false;

 protected:
  std::size_t valueBytes_ = 0;
};

class SQLiteNullParameter final : public SQLiteParameter {
 public:
  static NodePool<SQLiteNullParameter>& Pool() { return NodePool<SQLiteNullParameter>::Instance(); }
  static SQLiteNullParameter* Create(std::string_view name);
  int Bind(Sqlite3Statement statement, int index) override;
  void Release() override;
};

class SQLiteInt32Parameter final : public SQLiteParameter {
 public:
  static NodePool<SQLiteInt32Parameter>& Pool() { return NodePool<SQLiteInt32Parameter>::Instance(); }
  static SQLiteInt32Parameter* Create(std::string_view name, std::int32_t value);
  int Bind(Sqlite3Statement statement, int index) override;
  void Release() override;
  std::int32_t Value = 0;
};

class SQLiteInt64Parameter final : public SQLiteParameter {
 public:
  static NodePool<SQLiteInt64Parameter>& Pool() { return NodePool<SQLiteInt64Parameter>::Instance(); }
  static SQLiteInt64Parameter* Create(std::string_view name, std::int64_t value);
  int Bind(Sqlite3Statement statement, int index) override;
  void Release() override;
  std::int64_t Value = 0;
};

// Binds NULL when the value is nothing.
class SQLiteTextParameter final : public SQLiteParameter {
 public:
  static NodePool<SQLiteTextParameter>& Pool() { return NodePool<SQLiteTextParameter>::Instance(); }
  static SQLiteTextParameter* Create(std::string_view name, std::optional<std::string_view> value);
  int Bind(Sqlite3Statement statement, int index) override;
  void Release() override;
  std::string Value;
  bool HasValue = false;
};

class SQLiteRealParameter final : public SQLiteParameter {
 public:
  static NodePool<SQLiteRealParameter>& Pool() { return NodePool<SQLiteRealParameter>::Instance(); }
  static SQLiteRealParameter* Create(std::string_view name, double value);
  int Bind(Sqlite3Statement statement, int index) override;
  void Release() override;
  double Value = 0.0;
};

// Binds NULL when the value is nothing; an empty array binds an empty blob.
class SQLiteBlobParameter final : public SQLiteParameter {
 public:
  static NodePool<SQLiteBlobParameter>& Pool() { return NodePool<SQLiteBlobParameter>::Instance(); }
  static SQLiteBlobParameter* Create(std::string_view name, std::optional<std::span<const std::uint8_t>> value);
  int Bind(Sqlite3Statement statement, int index) override;
  void Release() override;
  std::vector<std::uint8_t> Value;
  bool HasValue = false;
};

}  // namespace SQLiteHelper
