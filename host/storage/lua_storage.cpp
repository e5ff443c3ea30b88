// Databases and dictionaries made by a script belong to it (freed when its handle is collected).
// Commands, query results and parameters are pooled: scripts hold them by checked handle, so one
// back in its pool reads as null. Column values cross as integers, numbers, strings (text and
// blobs) or nil.
#include "host/storage/lua_storage.h"

#include <variant>

#include "host/lua/bridge/bridge.h"
#include "host/storage/simple_string_dict.h"
#include "host/storage/sqlite_database.h"

namespace vorlan::lua {
// Turns one column value into one Lua value. It has only a Push, so a value can be handed to a
// script but not taken back as an argument.
template <>
struct Stack<SQLiteHelper::SQLiteValue> {
  static void Push(lua_State* L, const SQLiteHelper::SQLiteValue& value) {
    std::visit(
        [L](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          // A database NULL is held as monostate. The if constexpr drops the other branch for that
          // type, so no Stack specialisation for monostate is needed.
          if constexpr (std::is_same_v<V, std::monostate>) {
            lua_pushnil(L);
          } else {
            // V is the held type without const and reference, so the Stack of the plain type does
            // the push.
            Stack<V>::Push(L, v);
          }
        },
        value);
  }
};
namespace detail {
// The alternative held can differ from cell to cell, so the script API describes a column value as
// "any" rather than as one fixed type.
template <>
struct ApiTypeOf<SQLiteHelper::SQLiteValue> {
  static ApiType Get() { return LuaType("any", true); }
};
}  // namespace detail
}  // namespace vorlan::lua

namespace vorlan {
namespace {

using SQLiteHelper::ColumnInfo;
using SQLiteHelper::QueryData;
using SQLiteHelper::SimpleStringDict;
using SQLiteHelper::SQLiteCommand;
using SQLiteHelper::SQLiteDatabase;
using SQLiteHelper::SQLiteParameter;

// A script cannot hold an exception object: the error class of "no exception".
int HandleException() { return SQLiteDatabase::HandleException(nullptr); }
// Returns a copy, so a script's list stays whole after Release() clears the result. Each read of
// the property copies the whole list.
std::vector<std::string> Names(const QueryData& q) { return q.Names; }
// A copy too, flat and row after row. To read single cells, GetData avoids copying the whole list
// on each access.
std::vector<SQLiteHelper::SQLiteValue> Data(const QueryData& q) { return q.Data; }
// Repeats the member's range check first, so that the script's error names the row and column.
// With 2 rows and 3 names, rows 0 to 1 and columns 0 to 2 pass. Rows is a plain field that a
// script can set; if it is raised beyond the stored values, the member's Data.at() still throws.
SQLiteHelper::SQLiteValue GetData(const QueryData& q, std::int32_t row, std::int32_t column) {
  if (row < 0 || row >= q.Rows || column < 0 || static_cast<std::size_t>(column) >= q.Names.size()) {
    throw std::out_of_range("QueryData.GetData: no value at row " + std::to_string(row) + ", column " +
                            std::to_string(column));
  }
  return q.GetData(row, column);
}
// Takes a pointer so that a null command becomes an argument error here and never reaches the
// queue. The command is argument 2 because the database itself counts as the first.
void QueueCommand(SQLiteDatabase& db, SQLiteCommand* command) {
  if (!command) throw lua::ArgError(2, "SQLiteHelper.SQLiteCommand");
  db.QueueCommand(command);
}
void ReleaseParameter(SQLiteParameter& p) { p.Release(); }
bool ColumnPrimaryKey(const ColumnInfo& c) { return c.PrimaryKey; }
void SetColumnPrimaryKey(ColumnInfo& c, bool key) { c.PrimaryKey = key; }
// An absent key reads as empty text; a script needs HasKey to tell it from a stored empty value.
std::string DictGet(const SimpleStringDict& d, std::string_view key) { return d.Get(key); }

}  // namespace

// The strings given here are the names scripts use, so renaming one breaks its callers even though
// the C++ still builds. SimpleStringDict is registered without the SQLiteHelper prefix.
void RegisterStorageLuaClasses(lua::LuaEnv& env) {
  using namespace SQLiteHelper;
  env.Class<ColumnInfo>("SQLiteHelper.ColumnInfo")
      .Constructor<std::string, std::string, bool>()
      .Field<&ColumnInfo::Name>("Name")
      .Field<&ColumnInfo::Type>("Type")
      .Property<&ColumnPrimaryKey, &SetColumnPrimaryKey>("PrimaryKey");
  env.Class<SQLiteParameter>("SQLiteHelper.SQLiteParameter")
      .ReadOnlyField<&SQLiteParameter::Next>("Next")
      .Field<&SQLiteParameter::Name>("Name")
      .Method<&ReleaseParameter>("Release");
  // Made by CreateCommand and handed back to QueueCommand; scripts reach none of its members.
  env.Class<SQLiteCommand>("SQLiteHelper.SQLiteCommand");
  // Next is read-only because the pool's free list links through the same field; a script writing
  // it could break that list.
  env.Class<QueryData>("SQLiteHelper.QueryData")
      .StaticMethod<&QueryData::Create>("Create")
      .Method<&QueryData::Release>("Release")
      .Method<&GetData>("GetData")
      .ReadOnlyField<&QueryData::Next>("Next")
      .Field<&QueryData::Error>("Error")
      .Field<&QueryData::Rows>("Rows")
      .Property<&Names>("Names")
      .Property<&Data>("Data");
  env.Class<SQLiteDatabase>("SQLiteHelper.SQLiteDatabase")
      .StaticMethod<&SQLiteDatabase::Create>("Create")
      .Method<&SQLiteDatabase::IsOpen>("IsOpen")
      .Method<&SQLiteDatabase::Open>("Open")
      .Method<&SQLiteDatabase::Close>("Close")
      .Method<&SQLiteDatabase::Delete>("Delete")
      .Method<&SQLiteDatabase::CreateCommand>("CreateCommand")
      .Method<&SQLiteDatabase::Execute>("Execute")
      .Method<&SQLiteDatabase::Query>("Query")
      .Method<&SQLiteDatabase::NeedTransaction>("NeedTransaction")
      .Method<&SQLiteDatabase::Transaction>("Transaction")
      .Method<&QueueCommand>("QueueCommand")
      .Method<&SQLiteDatabase::CreateTable>("CreateTable")
      .Method<&SQLiteDatabase::SyncTable>("SyncTable")
      .StaticMethod<&HandleException>("HandleException")
      .Property<&SQLiteDatabase::DatabasePath>("DatabasePath")
      .Property<&SQLiteDatabase::fileSize>("fileSize");
  // Set and FromJson change memory only, so a script must call Serialize to keep their result,
  // while Remove and Clear save by themselves.
  env.Class<SimpleStringDict>("SimpleStringDict")
      .StaticMethod<&SimpleStringDict::Create>("Create")
      .Method<&SimpleStringDict::Serialize>("Serialize")
      .Method<&SimpleStringDict::HasKey>("HasKey")
      .Method<&DictGet>("Get")
      .Method<&SimpleStringDict::IsEmpty>("IsEmpty")
      .Method<&SimpleStringDict::Set>("Set")
      .Method<&SimpleStringDict::Remove>("Remove")
      .Method<&SimpleStringDict::Clear>("Clear")
      .Method<&SimpleStringDict::ToJson>("ToJson")
      .Method<&SimpleStringDict::FromJson>("FromJson")
      .Property<&SimpleStringDict::formatVersion>("formatVersion")
      .Property<&SimpleStringDict::FilePath>("FilePath");
}

}  // namespace vorlan
