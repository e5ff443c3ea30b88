#pragma once
// The binding to SQLCipher's C functions, plus the few composite operations the connection and
// command layers share. Host strings are UTF-8: text is bound and read with the UTF-8 functions,
// which store and return the same text as their UTF-16 twins (kept here for callers that hold
// UTF-16). Main thread only, like everything in host/storage.
#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/storage/sqlite_enums.h"

namespace SQLiteHelper {

using Sqlite3DatabaseHandle = sqlite3*;
using Sqlite3Statement = sqlite3_stmt*;
using Sqlite3BackupHandle = sqlite3_backup*;

// A column value as ReadColumn gives it: nothing, 64-bit integer, double, text or bytes.
using SQLiteValue = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

struct SQLiteBasic {
  static constexpr std::size_t kMaxBindBytes = 0x7fffffff;

  // --- Bound C functions -------------------------------------------------------------------
  static int Threadsafe() { return sqlite3_threadsafe(); }
  static Result Open(const char* filename, Sqlite3DatabaseHandle* db) {
    return static_cast<Result>(sqlite3_open(filename, db));
  }
  // Path as NUL-terminated UTF-8; vfs may be null.
  static Result Open(const char* filename, Sqlite3DatabaseHandle* db, int flags, const char* vfs) {
    return static_cast<Result>(sqlite3_open_v2(filename, db, flags, vfs));
  }
  static Result Open(const std::string& filename, Sqlite3DatabaseHandle* db, int flags, const std::string* vfs) {
    return Open(filename.c_str(), db, flags, vfs ? vfs->c_str() : nullptr);
  }
  static Result Open16(const char16_t* filename, Sqlite3DatabaseHandle* db) {
    return static_cast<Result>(sqlite3_open16(filename, db));
  }
  static Result EnableLoadExtension(Sqlite3DatabaseHandle db, int onoff) {
    return static_cast<Result>(sqlite3_enable_load_extension(db, onoff));
  }
  static Result Close(Sqlite3DatabaseHandle db) { return static_cast<Result>(sqlite3_close(db)); }
  static Result Close2(Sqlite3DatabaseHandle db) { return static_cast<Result>(sqlite3_close_v2(db)); }
  static Result Initialize() { return static_cast<Result>(sqlite3_initialize()); }
  static Result Shutdown() { return static_cast<Result>(sqlite3_shutdown()); }
  static Result Config(ConfigOption option) { return static_cast<Result>(sqlite3_config(static_cast<int>(option))); }
  static Result BusyTimeout(Sqlite3DatabaseHandle db, int milliseconds) {
    return static_cast<Result>(sqlite3_busy_timeout(db, milliseconds));
  }
  static int Changes(Sqlite3DatabaseHandle db) { return sqlite3_changes(db); }
  static Result Prepare2(Sqlite3DatabaseHandle db, const char* sql, int numBytes, Sqlite3Statement* stmt,
                         const char** tail) {
    return static_cast<Result>(sqlite3_prepare_v2(db, sql, numBytes, stmt, tail));
  }
  static Result Step(Sqlite3Statement stmt) { return static_cast<Result>(sqlite3_step(stmt)); }
  static Result Reset(Sqlite3Statement stmt) { return static_cast<Result>(sqlite3_reset(stmt)); }
  static Result Finalize(Sqlite3Statement stmt) { return static_cast<Result>(sqlite3_finalize(stmt)); }
  static std::int64_t LastInsertRowid(Sqlite3DatabaseHandle db) { return sqlite3_last_insert_rowid(db); }
  static const char16_t* Errmsg16(Sqlite3DatabaseHandle db) {
    return static_cast<const char16_t*>(sqlite3_errmsg16(db));
  }
  static const char* Errmsg(Sqlite3DatabaseHandle db) { return sqlite3_errmsg(db); }
  // Statement index of a named parameter (":name", "@name", "$name"), 0 when absent.
  static int BindParameterIndex(Sqlite3Statement stmt, const char* name) {
    return sqlite3_bind_parameter_index(stmt, name);
  }
  static int BindNull(Sqlite3Statement stmt, int index) { return sqlite3_bind_null(stmt, index); }
  static int BindInt(Sqlite3Statement stmt, int index, int value) { return sqlite3_bind_int(stmt, index, value); }
  static int BindInt64(Sqlite3Statement stmt, int index, std::int64_t value) {
    return sqlite3_bind_int64(stmt, index, value);
  }
  static int BindDouble(Sqlite3Statement stmt, int index, double value) {
    return sqlite3_bind_double(stmt, index, value);
  }
  // Text and blobs are copied by SQLite (SQLITE_TRANSIENT).
  static int BindText(Sqlite3Statement stmt, int index, std::string_view value) {
    if (value.size() > kMaxBindBytes) return SQLITE_TOOBIG;
    return sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  static int BindText16(Sqlite3Statement stmt, int index, const char16_t* value, int numBytes = -1) {
    return sqlite3_bind_text16(stmt, index, value, numBytes, SQLITE_TRANSIENT);
  }
  static int BindBlob(Sqlite3Statement stmt, int index, std::span<const std::uint8_t> value) {
    // A zero-length blob still needs a non-null pointer, or SQLite binds NULL.
    static const std::uint8_t kNoBytes = 0;
    if (value.size() > kMaxBindBytes) return SQLITE_TOOBIG;
    const void* data = value.empty() ? &kNoBytes : value.data();
    return sqlite3_bind_blob(stmt, index, data, static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  static int ColumnCount(Sqlite3Statement stmt) { return sqlite3_column_count(stmt); }
  static const char* ColumnNameRaw(Sqlite3Statement stmt, int index) { return sqlite3_column_name(stmt, index); }
  static const char16_t* ColumnName16Raw(Sqlite3Statement stmt, int index) {
    return static_cast<const char16_t*>(sqlite3_column_name16(stmt, index));
  }
  static DataType ColumnType(Sqlite3Statement stmt, int index) {
    return static_cast<DataType>(sqlite3_column_type(stmt, index));
  }
  static int ColumnInt(Sqlite3Statement stmt, int index) { return sqlite3_column_int(stmt, index); }
  static std::int64_t ColumnInt64(Sqlite3Statement stmt, int index) { return sqlite3_column_int64(stmt, index); }
  static double ColumnDouble(Sqlite3Statement stmt, int index) { return sqlite3_column_double(stmt, index); }
  static const unsigned char* ColumnText(Sqlite3Statement stmt, int index) { return sqlite3_column_text(stmt, index); }
  static const char16_t* ColumnText16(Sqlite3Statement stmt, int index) {
    return static_cast<const char16_t*>(sqlite3_column_text16(stmt, index));
  }
  static const void* ColumnBlob(Sqlite3Statement stmt, int index) { return sqlite3_column_blob(stmt, index); }
  static int ColumnBytes(Sqlite3Statement stmt, int index) { return sqlite3_column_bytes(stmt, index); }
  static int ColumnBytes16(Sqlite3Statement stmt, int index) { return sqlite3_column_bytes16(stmt, index); }
  static Result ErrCode(Sqlite3DatabaseHandle db) { return static_cast<Result>(sqlite3_errcode(db)); }
  static ExtendedResult ExtendedErrCode(Sqlite3DatabaseHandle db) {
    return static_cast<ExtendedResult>(sqlite3_extended_errcode(db));
  }
  static int LibVersionNumber() { return sqlite3_libversion_number(); }
  static Sqlite3BackupHandle BackupInit(Sqlite3DatabaseHandle destDb, const char* destName, Sqlite3DatabaseHandle sourceDb,
                                        const char* sourceName) {
    return sqlite3_backup_init(destDb, destName, sourceDb, sourceName);
  }
  static Result BackupStep(Sqlite3BackupHandle backup, int numPages) {
    return static_cast<Result>(sqlite3_backup_step(backup, numPages));
  }
  static Result BackupFinish(Sqlite3BackupHandle backup) { return static_cast<Result>(sqlite3_backup_finish(backup)); }

  // --- Composite operations -------------------------------------------------------------------
  // Prepares the statement from the SQL's bytes; throws SQLiteException with the result and the
  // database's message when SQLite refuses it. With tail, *tail is set to the text after the first
  // statement.
  static Sqlite3Statement Prepare2(Sqlite3DatabaseHandle db, std::string_view sql, std::string_view* tail = nullptr);
  // The same for text known to end with a NUL, which spares SQLite a copy of the statement.
  static Sqlite3Statement Prepare2(Sqlite3DatabaseHandle db, const std::string& sql, std::string_view* tail = nullptr);
  static Sqlite3Statement Prepare2(Sqlite3DatabaseHandle db, const char* sql);
  // True when the text holds no further statement: only blanks, semicolons and comments.
  static bool HoldsNoStatement(std::string_view text);
  // The database's last error message.
  static std::string GetErrMsg(Sqlite3DatabaseHandle db);
  static std::u16string GetErrMsg16(Sqlite3DatabaseHandle db);
  static std::string ColumnName(Sqlite3Statement stmt, int index);
  static std::u16string ColumnName16(Sqlite3Statement stmt, int index);
  static std::string ColumnString(Sqlite3Statement stmt, int index);
  static std::u16string ColumnString16(Sqlite3Statement stmt, int index);
  // A copy of the blob's bytes (empty when it has none).
  static std::vector<std::uint8_t> ColumnByteArray(Sqlite3Statement stmt, int index);
  // The column's value by its storage class.
  static SQLiteValue ReadColumn(Sqlite3Statement stmt, int index);
};

}  // namespace SQLiteHelper
