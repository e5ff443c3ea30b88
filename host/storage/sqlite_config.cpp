/*
 * Builds the settings a connection is opened with. The two shorter constructors fill in defaults
 * and forward to the longest one, which alone sets the members and derives the unique key and the
 * date style from its arguments.
 */
#include "host/storage/sqlite_config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace SQLiteHelper {
namespace {

// Used by both constructors that take no flags, and so also part of the unique key they produce.
constexpr SQLiteOpenFlags kDefaultFlags = SQLiteOpenFlags::ReadWrite | SQLiteOpenFlags::Create;

// Only a is lowered, so b must be given in lower case or it can never match.
bool EqualsIgnoreCase(const std::string& a, const char* b) {
  std::string lower = a;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == b;
}

DateTimeStyles StyleForFormat(const std::string& format) {
  // Only the single letters "o" and "r", in either case, select RoundtripKind; a longer pattern
  // such as the default format gives None.
  return EqualsIgnoreCase(format, "o") || EqualsIgnoreCase(format, "r") ? DateTimeStyles::RoundtripKind
                                                                         : DateTimeStyles::None;
}

}  // namespace

const std::string SQLiteConfig::DateTimeSqliteDefaultFormat = "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fff";

SQLiteConfig::SQLiteConfig(std::string databasePath, bool storeDateTimeAsTicks)
    : SQLiteConfig(std::move(databasePath), kDefaultFlags, storeDateTimeAsTicks, {}, {}, {}, std::nullopt,
                   DateTimeSqliteDefaultFormat, true) {}

SQLiteConfig::SQLiteConfig(std::string databasePath, bool storeDateTimeAsTicks, SQLiteKey key,
                           SQLiteKeyAction preKeyAction, SQLiteKeyAction postKeyAction,
                           std::optional<std::string> vfsName)
    : SQLiteConfig(std::move(databasePath), kDefaultFlags, storeDateTimeAsTicks, std::move(key),
                   std::move(preKeyAction), std::move(postKeyAction), std::move(vfsName), DateTimeSqliteDefaultFormat,
                   true) {}

// Members are initialised in the order the class declares them, and two steps rely on it:
// uniqueKey_ reads databasePath before it is moved from, and dateTimeStyle_ reads the member
// dateTimeStringFormat_ after it is set. Path "a.db" with flags of value 6 gives "a.db_00000006".
SQLiteConfig::SQLiteConfig(std::string databasePath, SQLiteOpenFlags openFlags, bool storeDateTimeAsTicks,
                           SQLiteKey key, SQLiteKeyAction preKeyAction, SQLiteKeyAction postKeyAction,
                           std::optional<std::string> vfsName, std::string dateTimeStringFormat,
                           bool storeTimeSpanAsTicks)
    : uniqueKey_(fmt::format("{}_{:08X}", databasePath, static_cast<std::uint32_t>(openFlags))),
      databasePath_(std::move(databasePath)),
      storeDateTimeAsTicks_(storeDateTimeAsTicks),
      storeTimeSpanAsTicks_(storeTimeSpanAsTicks),
      dateTimeStringFormat_(std::move(dateTimeStringFormat)),
      dateTimeStyle_(StyleForFormat(dateTimeStringFormat_)),
      key_(std::move(key)),
      openFlags_(openFlags),
      preKeyAction_(std::move(preKeyAction)),
      postKeyAction_(std::move(postKeyAction)),
      vfsName_(std::move(vfsName)) {}

}  // namespace SQLiteHelper
