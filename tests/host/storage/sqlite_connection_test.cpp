/*
 * Tests the connection layer that lies beneath the database class: keying, opening, transactions,
 * closing, text encodings and the mapping of names to SQLite's own constants. The key tests hook a
 * statement trace in through the configuration's key action, let the connection write a row, then
 * close it and read the file again through the plain C API. That way both the text sent and its
 * effect on the file are checked. Misuse and failures surface as exceptions, whose type and
 * message the tests compare.
 */
#include "host/storage/sqlite_connection.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/storage/sqlite_command.h"
#include "host/storage/sqlite_exception.h"
#include "storage_test_support.h"

namespace SQLiteHelper {
namespace {

using vorlan::testing::StorageTest;

// Records the text of every statement the connection runs, from before keying on.
struct StatementTrace {
  std::vector<std::string> statements;

  // The action captures this object's address, so the trace must outlive the connection. The tests
  // declare it before the inner block that holds the connection.
  SQLiteKeyAction Installer() {
    return [this](SQLiteConnection& connection) {
      // For this event SQLite passes the statement text as the last argument, with parameters not
      // filled in.
      sqlite3_trace_v2(
          connection.Handle(), SQLITE_TRACE_STMT,
          [](unsigned, void* self, void*, void* sql) {
            // Copies the text, since the pointer belongs to SQLite and need not stay valid after
            // the callback.
            static_cast<StatementTrace*>(self)->statements.emplace_back(static_cast<const char*>(sql));
            return 0;
          },
          this);
    };
  }
};

// Reads a table through the raw C API, keyed with the exact key statement given.
std::vector<std::string> ReadRawly(const std::string& path, const std::string& keyStatement, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Setting a key succeeds even when it is the wrong one; a mismatch appears at the first read of
  // the file.
  EXPECT_EQ(sqlite3_exec(db, keyStatement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  // Preparing reads the schema, so a wrong key ends in the error branch and becomes a row that no
  // expected value matches.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  } else {
    rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
  }
  // Must come before the close, which refuses to work while a statement is open. After a failed
  // prepare the pointer is null, which finalize accepts.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// Each command is made and run once without a Release, because running it gives it back to its
// pool.
void WriteOneRow(SQLiteConnection& connection) {
  SQLiteCommand::Create(&connection, "CREATE TABLE t (v TEXT)")->ExecuteNonQuery();
  SQLiteCommand::Create(&connection, "INSERT INTO t VALUES ('stored')")->ExecuteNonQuery();
}

class SQLiteConnectionTest : public StorageTest {};

// A missing text becomes the bare word NULL, while an empty one becomes a pair of quotes. Two
// quotes give six: each is doubled, making four, and the outer pair is added.
TEST(SQLiteQuoteTest, DoublesSingleQuotesInsideSingleQuotes) {
  const struct {
    std::optional<std::string_view> text;
    const char* quoted;
  } cases[] = {
      {std::nullopt, "NULL"}, {"", "''"}, {"abc", "'abc'"}, {"it's", "'it''s'"}, {"''", "''''''"},
  };
  for (const auto& c : cases) EXPECT_EQ(SQLiteConnection::Quote(c.text), c.quoted);
}

TEST_F(SQLiteConnectionTest, KeyWithSingleQuoteIsSentDoubledAndReadsBackWithTheSameKey) {
  const std::string path = DataFile("quote.db").string();
  StatementTrace trace;
  {
    SQLiteConnection connection(SQLiteConfig(path, false, SQLiteKey{std::string("pa'ss")}, trace.Installer(), {},
                                             std::nullopt));
    WriteOneRow(connection);
  }
  ASSERT_FALSE(trace.statements.empty());
  // The trace is installed before keying, so a first entry equal to the key statement shows that
  // nothing ran ahead of it.
  EXPECT_EQ(trace.statements.front(), "pragma key = 'pa''ss'");
  EXPECT_EQ(ReadRawly(path, "PRAGMA key = 'pa''ss'", "SELECT v FROM t"), std::vector<std::string>{"stored"});
}

TEST_F(SQLiteConnectionTest, RawKeyMustBe32Bytes) {
  SQLiteConnection connection(DataFile("raw16.db").string());
  // A 16-byte key would be a valid length for other ciphers; here it must be refused with the
  // parameter named in the exception.
  const std::vector<std::uint8_t> key16(16, 0xab);
  try {
    connection.SetKey(std::span<const std::uint8_t>(key16));
    FAIL() << "a 16-byte key was accepted";
  } catch (const ArgumentException& e) {
    EXPECT_STREQ(e.what(), "Key must be 32 bytes (256-bit)");
    EXPECT_EQ(e.ParamName(), "key");
  }
}

TEST_F(SQLiteConnectionTest, RawKeyOf32BytesUsesUpperCaseHexRawKeyForm) {
  const std::string path = DataFile("raw32.db").string();
  std::vector<std::uint8_t> key(32);
  // The first byte, 0x0a, needs both a leading zero and an upper-case letter in hex. The last one,
  // 31 * 8 + 10 = 258, wraps to 0x02.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 8 + 0x0a);
  std::string hex;
  for (auto b : key) hex += fmt::format("{:02X}", b);
  ASSERT_EQ(hex.size(), 64u);

  StatementTrace trace;
  {
    SQLiteConnection connection(SQLiteConfig(path, false, SQLiteKey{key}, trace.Installer(), {}, std::nullopt));
    WriteOneRow(connection);
  }
  // The double quotes enclose a whole x'...' literal. SQLCipher takes that form as the key itself
  // and skips deriving one from a passphrase.
  const std::string expected = "pragma key = \"x'" + hex + "'\"";
  ASSERT_FALSE(trace.statements.empty());
  EXPECT_EQ(trace.statements.front(), expected);
  EXPECT_EQ(ReadRawly(path, "PRAGMA key = \"x'" + hex + "'\"", "SELECT v FROM t"), std::vector<std::string>{"stored"});
}

TEST_F(SQLiteConnectionTest, OpeningInMissingDirectoryIsCannotOpen) {
  // SQLite creates a missing file but not a missing directory, so the open itself fails.
  const std::string path = (dir.path() / "no-such-dir" / "x.db").string();
  try {
    SQLiteConnection connection(path, std::string(vorlan::testing::kTestPassphrase));
    FAIL() << "opened a file in a missing directory";
  } catch (const SQLiteException& e) {
    EXPECT_EQ(e.Result(), Result::CannotOpen);
    EXPECT_EQ(std::string(e.what()), "Could not open database file: " + path + " (CannotOpen)");
  }
}

TEST_F(SQLiteConnectionTest, MissingPathIsRefused) {
  try {
    SQLiteConnection connection(SQLiteConfig("", false));
    FAIL() << "opened without a path";
  } catch (const InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "DatabasePath must be specified");
  }
}

TEST_F(SQLiteConnectionTest, TransactionMisuseIsRefused) {
  SQLiteConnection connection(DataFile("tx.db").string(), std::string(vorlan::testing::kTestPassphrase));
  try {
    // Commit without a matching begin is refused by an exception, whereas Rollback in the same
    // state just returns false, as seen below.
    connection.Commit();
    FAIL() << "commit without a transaction";
  } catch (const InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "Never begin a transaction");
  }
  connection.BeginTransaction();
  EXPECT_TRUE(connection.IsInTransaction());
  try {
    connection.BeginTransaction();
    FAIL() << "nested transaction";
  } catch (const InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "Cannot begin a transaction while already in a transaction.");
  }
  // The refused second begin must leave the first transaction as it was, so one Rollback is enough
  // to end it.
  EXPECT_TRUE(connection.IsInTransaction());
  EXPECT_TRUE(connection.Rollback());
  EXPECT_FALSE(connection.IsInTransaction());
  // Nothing left to roll back: the statement fails and the depth stays 0.
  EXPECT_FALSE(connection.Rollback());
  // A full begin and commit after the failed rollback shows that the failure left the connection
  // usable.
  connection.BeginTransaction();
  connection.Commit();
  EXPECT_FALSE(connection.IsInTransaction());
}

TEST(SQLiteConfigTest, UniqueKeyIsPathAndEightUpperCaseHexDigitsOfTheFlags) {
  // 6 is read-write (2) together with create (4), the flags this short constructor ends up with.
  EXPECT_EQ(SQLiteConfig("p", false).UniqueKey(), "p_00000006");
  const SQLiteConfig shared("/d/x.db", SQLiteOpenFlags::ReadOnly | SQLiteOpenFlags::SharedCache, false, {}, {}, {},
                            std::nullopt, SQLiteConfig::DateTimeSqliteDefaultFormat, true);
  // Shared cache is 0x20000 and read-only is 1, which together print as 00020001. Connections to
  // one path with different flags thus get different keys.
  EXPECT_EQ(shared.UniqueKey(), "/d/x.db_00020001");
  const SQLiteConfig protectedDb("q", SQLiteOpenFlags::ReadWrite | SQLiteOpenFlags::ProtectionNone, false, {}, {}, {},
                                 std::nullopt, SQLiteConfig::DateTimeSqliteDefaultFormat, true);
  EXPECT_EQ(protectedDb.UniqueKey(), "q_00400002");
}

TEST(SQLiteConfigTest, RoundTripFormatsSetTheRoundTripStyle) {
  const struct {
    // The format must be the single letter as a whole: "oo" starts with the same letter and still
    // gets no round-trip style.
    const char* format;
    DateTimeStyles style;
  } cases[] = {{"o", DateTimeStyles::RoundtripKind},
               {"R", DateTimeStyles::RoundtripKind},
               {"yyyy-MM-dd", DateTimeStyles::None},
               {"oo", DateTimeStyles::None}};
  for (const auto& c : cases) {
    const SQLiteConfig config("p", SQLiteOpenFlags::ReadWrite, false, {}, {}, {}, std::nullopt, c.format, true);
    EXPECT_EQ(config.DateTimeStyle(), c.style) << c.format;
  }
  EXPECT_EQ(SQLiteConfig("p", false).DateTimeStringFormat(), "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fff");
}

TEST_F(SQLiteConnectionTest, OpenSetsOneSecondBusyTimeoutAndCloseEmptiesTheHandle) {
  SQLiteConnection connection(DataFile("close.db").string());
  EXPECT_EQ(connection.BusyTimeout(), std::chrono::milliseconds(1000));
  EXPECT_EQ(connection.LibVersionNumber(), sqlite3_libversion_number());
  EXPECT_TRUE(connection.IsOpen());
  connection.Close();
  EXPECT_FALSE(connection.IsOpen());
  // Close replaces the handle as well as closing it, so later calls can recognise the closed
  // state.
  EXPECT_EQ(connection.Handle(), SQLiteConnection::NullHandle);
  connection.Dispose();  // closing twice is harmless
  try {
    SQLiteCommand::Create(&connection, "SELECT 1")->ExecuteScalar();
    FAIL() << "ran a statement on a closed connection";
  } catch (const InvalidOperationException&) {
  }
}

TEST_F(SQLiteConnectionTest, Utf16BindingsStoreAndReturnTheSameTextAsUtf8Ones) {
  SQLiteConnection connection(DataFile("utf.db").string());
  SQLiteCommand::Create(&connection, "CREATE TABLE t (a TEXT, b TEXT)")->ExecuteNonQuery();
  // The last character lies outside the basic plane: it takes a surrogate pair in UTF-16 and four
  // bytes in UTF-8.
  const std::u16string wide = u"Insel \u00e4\u00f6 \u5cf6 \U0001F3DD";
  const std::string narrow = reinterpret_cast<const char*>(u8"Insel \u00e4\u00f6 \u5cf6 \U0001F3DD");

  sqlite3_stmt* stmt = SQLiteBasic::Prepare2(connection.Handle(), "INSERT INTO t VALUES (?1, ?2)");
  // The wide text goes in as a bare pointer, so its end is found by the terminating zero; the
  // UTF-8 binding receives a string object.
  SQLiteBasic::BindText16(stmt, 1, wide.c_str());
  SQLiteBasic::BindText(stmt, 2, narrow);
  ASSERT_EQ(SQLiteBasic::Step(stmt), Result::Done);
  SQLiteBasic::Finalize(stmt);

  stmt = SQLiteBasic::Prepare2(connection.Handle(), "SELECT a, b, a = b FROM t");
  ASSERT_EQ(SQLiteBasic::Step(stmt), Result::Row);
  // The reads are crossed: the column bound as UTF-16 is read as UTF-8, and the next one the other
  // way round. The third column lets SQLite compare the two stored texts itself.
  EXPECT_EQ(SQLiteBasic::ColumnString(stmt, 0), narrow);
  EXPECT_EQ(SQLiteBasic::ColumnString16(stmt, 1), wide);
  EXPECT_EQ(SQLiteBasic::ColumnInt(stmt, 2), 1);
  EXPECT_EQ(SQLiteBasic::ColumnName16(stmt, 0), u"a");
  SQLiteBasic::Finalize(stmt);
}

TEST(SQLiteResultTest, NamesAndValuesMatchSqlite) {
  EXPECT_EQ(static_cast<int>(Result::CannotOpen), SQLITE_CANTOPEN);
  EXPECT_EQ(static_cast<int>(Result::NonDBFile), SQLITE_NOTADB);
  EXPECT_EQ(static_cast<int>(ExtendedResult::ConstraintUnique), SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(static_cast<int>(ExtendedResult::IOErrorMMap), SQLITE_IOERR_MMAP);
  EXPECT_EQ(static_cast<int>(SQLiteOpenFlags::PrivateCache), SQLITE_OPEN_PRIVATECACHE);
  EXPECT_EQ(ResultName(Result::CannotOpen), "CannotOpen");
  EXPECT_EQ(ResultName(Result::Row), "Row");
  // 266 is an extended code, 10 + (1 << 8). It has no name in Result, so its number is returned as
  // text.
  EXPECT_EQ(ResultName(static_cast<Result>(266)), "266");
}

}  // namespace
}  // namespace SQLiteHelper
