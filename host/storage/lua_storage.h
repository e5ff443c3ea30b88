#pragma once
// Script registrations of the storage classes: SQLiteHelper.SQLiteDatabase, QueryData,
// SQLiteParameter, ColumnInfo and SimpleStringDict (part of the host's one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterStorageLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
