/*
 * Turns SQLite's C calls into C++ values and exceptions. The Prepare2 forms defined here go
 * through PrepareBytes, which throws on failure and can report the text left after the first
 * statement; HoldsNoStatement then tells whether such a rest has anything to run. The error and
 * column readers copy what SQLite returns, because its pointers last only until later calls on the
 * same connection or statement.
 */
#include "host/storage/sqlite_basic.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "host/storage/sqlite_exception.h"

namespace SQLiteHelper {

std::string ResultName(Result result) {
  switch (result) {
    case Result::OK: return "OK";
    case Result::Error: return "Error";
    case Result::Internal: return "Internal";
    case Result::Perm: return "Perm";
    case Result::Abort: return "Abort";
    case Result::Busy: return "Busy";
    case Result::Locked: return "Locked";
    case Result::NoMem: return "NoMem";
    case Result::ReadOnly: return "ReadOnly";
    case Result::Interrupt: return "Interrupt";
    case Result::IOError: return "IOError";
    case Result::Corrupt: return "Corrupt";
    case Result::NotFound: return "NotFound";
    case Result::Full: return "Full";
    case Result::CannotOpen: return "CannotOpen";
    case Result::LockErr: return "LockErr";
    case Result::Empty: return "Empty";
    case Result::SchemaChngd: return "SchemaChngd";
    case Result::TooBig: return "TooBig";
    case Result::Constraint: return "Constraint";
    case Result::Mismatch: return "Mismatch";
    case Result::Misuse: return "Misuse";
    case Result::NotImplementedLFS: return "NotImplementedLFS";
    case Result::AccessDenied: return "AccessDenied";
    case Result::Format: return "Format";
    case Result::Range: return "Range";
    case Result::NonDBFile: return "NonDBFile";
    case Result::Notice: return "Notice";
    case Result::Warning: return "Warning";
    case Result::Row: return "Row";
    case Result::Done: return "Done";
  }
  // Reached by codes without an enumerator above; SQLite's extended code 2067, for instance, gives
  // "2067".
  return std::to_string(static_cast<std::int32_t>(result));
}

namespace {

// Compiles the first statement in the text; the caller owns the result and must finalise it. Text
// with only blanks or comments succeeds with a null statement.
Sqlite3Statement PrepareBytes(Sqlite3DatabaseHandle db, const char* sql, std::size_t numBytes, std::string_view* tail) {
  // SQLite takes the length as an int, and a larger size would not survive the cast below.
  if (numBytes > static_cast<std::size_t>(INT_MAX)) throw SQLiteException(Result::TooBig, "statement too long");
  Sqlite3Statement stmt = nullptr;
  const char* rest = nullptr;
  Result r = SQLiteBasic::Prepare2(db, sql, static_cast<int>(numBytes), &stmt, &rest);
  if (r != Result::OK) {
    // A failed prepare leaves no statement, but finalising null is harmless and keeps it certain.
    sqlite3_finalize(stmt);
    throw SQLiteException(r, SQLiteBasic::GetErrMsg(db));
  }
  if (tail != nullptr) {
    // The counted terminating NUL, when there is one, is no part of the tail.
    std::size_t end = numBytes;
    if (end > 0 && sql[end - 1] == '\0') --end;
    // The clamp keeps the subtraction below from wrapping. "SELECT 1; SELECT 2" with its NUL
    // counts 19 bytes: end becomes 18, used is 9, and the tail is " SELECT 2".
    const std::size_t used = rest != nullptr ? std::min(static_cast<std::size_t>(rest - sql), end) : end;
    *tail = std::string_view(sql + used, end - used);
  }
  return stmt;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

// A view need not be terminated, so only its own bytes are counted. *tail points into the caller's
// text and is valid only as long as that text.
Sqlite3Statement SQLiteBasic::Prepare2(Sqlite3DatabaseHandle db, std::string_view sql, std::string_view* tail) {
  return PrepareBytes(db, sql.data(), sql.size(), tail);
}

Sqlite3Statement SQLiteBasic::Prepare2(Sqlite3DatabaseHandle db, const std::string& sql, std::string_view* tail) {
  // Counting the terminating NUL tells SQLite the text is terminated, so it parses it in place.
  return PrepareBytes(db, sql.c_str(), sql.size() + 1, tail);
}

// sql must not be null, as strlen reads it.
Sqlite3Statement SQLiteBasic::Prepare2(Sqlite3DatabaseHandle db, const char* sql) {
  return PrepareBytes(db, sql, std::strlen(sql) + 1, nullptr);
}

// Skips blanks, semicolons and comments, and stops at the first other character. Empty text and "
// ; -- done" give true, while "; SELECT 1" gives false at the S.
bool SQLiteBasic::HoldsNoStatement(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsBlank(c) || c == ';') {
      ++i;
    } else if (text.substr(i, 2) == "--") {
      // A line comment without a newline runs to the end of the text.
      const std::size_t end = text.find('\n', i + 2);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (text.substr(i, 2) == "/*") {
      // SQLite lets an unterminated block comment run to the end of the text.
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      // A single '-' or '/' also ends up here and counts as part of a statement.
      return false;
    }
  }
  return true;
}

std::string SQLiteBasic::GetErrMsg(Sqlite3DatabaseHandle db) {
  const char* msg = Errmsg(db);
  return msg ? std::string(msg) : std::string();
}

std::u16string SQLiteBasic::GetErrMsg16(Sqlite3DatabaseHandle db) {
  const char16_t* msg = Errmsg16(db);
  return msg ? std::u16string(msg) : std::u16string();
}

std::string SQLiteBasic::ColumnName(Sqlite3Statement stmt, int index) {
  const char* name = ColumnNameRaw(stmt, index);
  return name ? std::string(name) : std::string();
}

std::u16string SQLiteBasic::ColumnName16(Sqlite3Statement stmt, int index) {
  const char16_t* name = ColumnName16Raw(stmt, index);
  return name ? std::u16string(name) : std::u16string();
}

std::string SQLiteBasic::ColumnString(Sqlite3Statement stmt, int index) {
  const unsigned char* text = ColumnText(stmt, index);
  if (!text) return {};
  // The size is asked for after the text, because fetching the text may convert the value and
  // change its byte count. Passing the size keeps NULs inside the text.
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(ColumnBytes(stmt, index)));
}

std::u16string SQLiteBasic::ColumnString16(Sqlite3Statement stmt, int index) {
  const char16_t* text = ColumnText16(stmt, index);
  if (!text) return {};
  // SQLite counts bytes, the string counts 16-bit units: 6 bytes make 3 units.
  return std::u16string(text, static_cast<std::size_t>(ColumnBytes16(stmt, index)) / sizeof(char16_t));
}

std::vector<std::uint8_t> SQLiteBasic::ColumnByteArray(Sqlite3Statement stmt, int index) {
  const auto* data = static_cast<const std::uint8_t*>(ColumnBlob(stmt, index));
  const int size = ColumnBytes(stmt, index);
  // SQLite gives a null pointer for an empty blob, so NULL and an empty blob both come back as an
  // empty vector.
  if (!data || size <= 0) return {};
  return std::vector<std::uint8_t>(data, data + size);
}

// Picks the reader by the stored type, which is asked for before any value is read, since a
// conversion would make SQLite's answer unreliable.
SQLiteValue SQLiteBasic::ReadColumn(Sqlite3Statement stmt, int index) {
  switch (ColumnType(stmt, index)) {
    case DataType::Integer: return ColumnInt64(stmt, index);
    case DataType::Real: return ColumnDouble(stmt, index);
    case DataType::Text: return ColumnString(stmt, index);
    case DataType::Blob: return ColumnByteArray(stmt, index);
    case DataType::Null: break;
  }
  // NULL becomes monostate, which keeps it distinct from 0 and from empty text.
  return std::monostate{};
}

}  // namespace SQLiteHelper
