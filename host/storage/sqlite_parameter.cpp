/*
 * Moves statement parameters through their life: taken from the pool of their kind, filled, bound
 * to a statement index, then emptied and given back. The Create functions share TakeNamed and the
 * Release functions share GiveBack, so pool flags, name and use counter are handled in one place
 * while each kind deals with its own value. Bind only passes the value on and returns SQLite's
 * code, leaving the caller to check it.
 */
#include "host/storage/sqlite_parameter.h"

namespace SQLiteHelper {

// Clears both the pooled and bound flags, which is what lets a later Release through. The value is
// still the emptied one from the last Release, and the kind's Create fills it.
template <typename Kind>
Kind* SQLiteParameter::TakeNamed(std::string_view name) {
  Kind* parameter = Kind::Pool().Take();
  parameter->TakenFromPool();
  parameter->Name.assign(name.data(), name.size());
  return parameter;
}

// Callers must have passed MayReturnToPool and emptied their own value first. Nothing may touch
// the parameter after Give, since the next Create of that kind can hand it out again.
template <typename Kind>
void SQLiteParameter::GiveBack(Kind* parameter) {
  parameter->Name.clear();
  parameter->Next = nullptr;
  parameter->valueBytes_ = 0;
  parameter->ReturnedToPool();
  // Ends this use before the node enters the pool, so an old watch has moved on by the time the
  // node is taken again.
  parameter->Uses.End();
  Kind::Pool().Give(parameter);
}

SQLiteNullParameter* SQLiteNullParameter::Create(std::string_view name) { return TakeNamed<SQLiteNullParameter>(name); }
int SQLiteNullParameter::Bind(Sqlite3Statement statement, int index) { return SQLiteBasic::BindNull(statement, index); }
void SQLiteNullParameter::Release() {
  if (MayReturnToPool()) GiveBack(this);
}

SQLiteInt32Parameter* SQLiteInt32Parameter::Create(std::string_view name, std::int32_t value) {
  auto* parameter = TakeNamed<SQLiteInt32Parameter>(name);
  parameter->Value = value;
  return parameter;
}
int SQLiteInt32Parameter::Bind(Sqlite3Statement statement, int index) {
  return SQLiteBasic::BindInt(statement, index, Value);
}
void SQLiteInt32Parameter::Release() {
  // A second Release finds the pooled flag set and stops here, so the same node cannot enter the
  // pool twice.
  if (!MayReturnToPool()) return;
  Value = 0;
  GiveBack(this);
}

SQLiteInt64Parameter* SQLiteInt64Parameter::Create(std::string_view name, std::int64_t value) {
  auto* parameter = TakeNamed<SQLiteInt64Parameter>(name);
  parameter->Value = value;
  return parameter;
}
int SQLiteInt64Parameter::Bind(Sqlite3Statement statement, int index) {
  return SQLiteBasic::BindInt64(statement, index, Value);
}
void SQLiteInt64Parameter::Release() {
  if (!MayReturnToPool()) return;
  Value = 0;
  GiveBack(this);
}

SQLiteTextParameter* SQLiteTextParameter::Create(std::string_view name, std::optional<std::string_view> value) {
  auto* parameter = TakeNamed<SQLiteTextParameter>(name);
  // Keeps nothing apart from an empty text: nullopt leads to BindNull, while "" has HasValue true
  // and goes to BindText.
  parameter->HasValue = value.has_value();
  if (value) parameter->Value.assign(value->data(), value->size());
  parameter->valueBytes_ = parameter->Value.size();
  return parameter;
}
int SQLiteTextParameter::Bind(Sqlite3Statement statement, int index) {
  // Value is public and may have changed since Create, so the size is counted again at the moment
  // of binding.
  valueBytes_ = Value.size();
  return HasValue ? SQLiteBasic::BindText(statement, index, Value) : SQLiteBasic::BindNull(statement, index);
}
void SQLiteTextParameter::Release() {
  if (!MayReturnToPool()) return;
  // Create assigns Value only when it is given one, so text left here would be counted in
  // ValueBytes() of a later NULL parameter.
  Value.clear();
  HasValue = false;
  GiveBack(this);
}

SQLiteRealParameter* SQLiteRealParameter::Create(std::string_view name, double value) {
  auto* parameter = TakeNamed<SQLiteRealParameter>(name);
  parameter->Value = value;
  return parameter;
}
int SQLiteRealParameter::Bind(Sqlite3Statement statement, int index) {
  return SQLiteBasic::BindDouble(statement, index, Value);
}
void SQLiteRealParameter::Release() {
  if (!MayReturnToPool()) return;
  Value = 0.0;
  GiveBack(this);
}

SQLiteBlobParameter* SQLiteBlobParameter::Create(std::string_view name,
                                                 std::optional<std::span<const std::uint8_t>> value) {
  auto* parameter = TakeNamed<SQLiteBlobParameter>(name);
  parameter->HasValue = value.has_value();
  if (value) parameter->Value.assign(value->begin(), value->end());
  parameter->valueBytes_ = parameter->Value.size();
  return parameter;
}
int SQLiteBlobParameter::Bind(Sqlite3Statement statement, int index) {
  valueBytes_ = Value.size();
  return HasValue ? SQLiteBasic::BindBlob(statement, index, Value) : SQLiteBasic::BindNull(statement, index);
}
void SQLiteBlobParameter::Release() {
  if (!MayReturnToPool()) return;
  Value.clear();
  HasValue = false;
  GiveBack(this);
}

}  // namespace SQLiteHelper
