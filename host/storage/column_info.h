#pragma once
// One column of a table definition for CreateTable and SyncTable.
#include <string>

namespace SQLiteHelper {

struct ColumnInfo {
  ColumnInfo(std::string name, std::string type, bool primaryKey)
      : Name(std::move(name)), Type(std::move(type)), PrimaryKey(primaryKey) {}

  std::string Name;
  std::string Type;  // the SQL type as written in the table definition
  bool PrimaryKey;
};

}  // namespace SQLiteHelper
