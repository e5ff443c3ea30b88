#pragma once
// Settings of one connection; immutable once built.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/storage/sqlite_enums.h"

namespace SQLiteHelper {

class SQLiteConnection;

// A database key: none, a passphrase, or 32 raw key bytes.
using SQLiteKey = std::variant<std::monostate, std::string, std::vector<std::uint8_t>>;
using SQLiteKeyAction = std::function<void(SQLiteConnection&)>;

enum class DateTimeStyles : std::int32_t { None = 0, RoundtripKind = 128 };

class SQLiteConfig {
 public:
  static const std::string DateTimeSqliteDefaultFormat;

  // Flags ReadWrite | Create, no key, no actions, no VFS, the default format, time spans as ticks.
  SQLiteConfig(std::string databasePath, bool storeDateTimeAsTicks);
  SQLiteConfig(std::string databasePath, bool storeDateTimeAsTicks, SQLiteKey key, SQLiteKeyAction preKeyAction,
               SQLiteKeyAction postKeyAction, std::optional<std::string> vfsName);
  SQLiteConfig(std::string databasePath, SQLiteOpenFlags openFlags, bool storeDateTimeAsTicks, SQLiteKey key,
               SQLiteKeyAction preKeyAction, SQLiteKeyAction postKeyAction, std::optional<std::string> vfsName,
               std::string dateTimeStringFormat, bool storeTimeSpanAsTicks);

  // Path, "_" and the open flags as eight upper-case hexadecimal digits.
  const std::string& UniqueKey() const { return uniqueKey_; }
  const std::string& DatabasePath() const { return databasePath_; }
  bool StoreDateTimeAsTicks() const { return storeDateTimeAsTicks_; }
  bool StoreTimeSpanAsTicks() const { return storeTimeSpanAsTicks_; }
  const std::string& DateTimeStringFormat() const { return dateTimeStringFormat_; }
  DateTimeStyles DateTimeStyle() const { return dateTimeStyle_; }
  const SQLiteKey& Key() const { return key_; }
  SQLiteOpenFlags OpenFlags() const { return openFlags_; }
  const SQLiteKeyAction& PreKeyAction() const { return preKeyAction_; }
  const SQLiteKeyAction& PostKeyAction() const { return postKeyAction_; }
  const std::optional<std::string>& VfsName() const { return vfsName_; }

 private:
  std::string uniqueKey_;
  std::string databasePath_;
  bool storeDateTimeAsTicks_;
  bool storeTimeSpanAsTicks_;
  std::string dateTimeStringFormat_;
  DateTimeStyles dateTimeStyle_;
  SQLiteKey key_;
  SQLiteOpenFlags openFlags_;
  SQLiteKeyAction preKeyAction_;
  SQLiteKeyAction postKeyAction_;
  std::optional<std::string> vfsName_;
};

}  // namespace SQLiteHelper
