/*
 * Drives the database class through real encrypted files, from opening and single statements to
 * queued transactions, table syncing and object pools. Execute and Transaction return an error
 * class, and Query puts it in the result's Error field, with details going to the log. A command
 * comes from CreateCommand, gets its parameters, and is then run once directly or handed to
 * QueueCommand for the next Transaction; either way it returns to its pool. Query results go back
 * when the caller releases them. Traced statements and the pool's free count show what really ran.
 */
#include "host/storage/sqlite_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/storage/sqlite_exception.h"
#include "storage_test_support.h"

namespace SQLiteHelper {
namespace {

using vorlan::testing::StorageTest;

class SQLiteDatabaseTest : public StorageTest {
 protected:
  // A failed Open is recorded but the object is still returned, because fatal assertions cannot be
  // used in a function that returns a value.
  std::unique_ptr<SQLiteDatabase> OpenDatabase(const std::string& name = "game.db") {
    auto db = SQLiteDatabase::Create(name);
    EXPECT_TRUE(db->Open());
    return db;
  }

  // Text of every statement run on the database's connection from now on.
  void TraceStatements(SQLiteDatabase& db) {
    // The trace belongs to the current handle, so after Close and Open it would have to be
    // installed again.
    sqlite3_trace_v2(
        db.Connection()->Handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* self, void*, void* sql) {
          static_cast<std::vector<std::string>*>(self)->emplace_back(static_cast<const char*>(sql));
          return 0;
        },
        &statements);
  }

  // The first column of every row, as text.
  std::vector<std::string> Column(SQLiteDatabase& db, const std::string& sql) {
    QueryData* data = db.Query(sql);
    std::vector<std::string> values;
    for (int row = 0; row < data->Rows; ++row) {
      const SQLiteValue& v = data->GetData(row, 0);
      // Text and integers are converted; any other type, a real or a blob included, comes out as
      // "NULL". Use this for queries whose first column is text or integer.
      if (const auto* text = std::get_if<std::string>(&v)) values.push_back(*text);
      else if (const auto* n = std::get_if<std::int64_t>(&v)) values.push_back(std::to_string(*n));
      else values.push_back("NULL");
    }
    // The values are copied out before this, since a released result goes back to the pool and can
    // be handed out again.
    data->Release();
    return values;
  }

  // Column names of a table, the name quoted here by hand.
  std::vector<std::string> ColumnNames(SQLiteDatabase& db, const std::string& quotedTable) {
    QueryData* data = db.Query("PRAGMA table_info(" + quotedTable + ")");
    std::vector<std::string> names;
    // Column 1 of a table_info row holds the name; column 0 is the position.
    for (int row = 0; row < data->Rows; ++row) names.push_back(std::get<std::string>(data->GetData(row, 1)));
    data->Release();
    return names;
  }

  std::string TableSql(SQLiteDatabase& db, const std::string& table) {
    // The name goes into the literal unchanged, so it suits names without a single quote.
    auto sql = Column(db, "SELECT sql FROM sqlite_master WHERE name = '" + table + "'");
    return sql.empty() ? std::string() : sql.front();
  }

  // Filled by the trace callback. As a fixture member it outlives the databases, which are locals
  // of the test bodies.
  std::vector<std::string> statements;
};

TEST_F(SQLiteDatabaseTest, CreateUsesTheWritableDirectoryAndOpenMakesAnEncryptedFile) {
  auto db = SQLiteDatabase::Create("save.db");
  EXPECT_EQ(db->DatabasePath(), (dir.path() / "data").string() + "/save.db");
  EXPECT_FALSE(db->IsOpen());
  // Create merely prepares the object: no file exists yet, and a missing file counts as size 0.
  EXPECT_EQ(db->fileSize(), 0);
  ASSERT_TRUE(db->Open());
  EXPECT_TRUE(db->IsOpen());
  EXPECT_EQ(db->Execute("CREATE TABLE t (v TEXT)"), 0);
  EXPECT_EQ(db->Execute("INSERT INTO t VALUES ('plain words')"), 0);
  db->Close();
  EXPECT_FALSE(db->IsOpen());
  EXPECT_GT(db->fileSize(), 0);
  const std::string bytes = vorlan::testing::ReadBytes(db->DatabasePath());
  // An unencrypted SQLite file starts with this text, so its absence shows that the header is
  // encrypted along with the rows.
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find("plain words"), std::string::npos);
  db->Delete();
  EXPECT_FALSE(std::filesystem::exists(db->DatabasePath()));
  EXPECT_EQ(db->fileSize(), 0);
}

TEST_F(SQLiteDatabaseTest, OpenWithAnotherPassphraseLogsDeletesAndReturnsFalse) {
  {
    auto db = OpenDatabase("other.db");
    ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
    // Closed before the passphrase changes, so that the file is complete and not in use when it is
    // opened again.
    db->Close();
  }
  vorlan::testing::UsePassphrase("another-passphrase-of-sixty-one-characters-0123456789ABCDEFGH");
  auto db = SQLiteDatabase::Create("other.db");
  ASSERT_TRUE(std::filesystem::exists(db->DatabasePath()));
  // With the wrong key the file looks like no database at all, and Open treats it as such: it
  // deletes the file, rows included, and reports failure.
  EXPECT_FALSE(db->Open());
  EXPECT_FALSE(db->IsOpen());
  EXPECT_TRUE(log.Has("[DB]: Open database failed: file is encrypted or is not a database"));
  EXPECT_FALSE(std::filesystem::exists(db->DatabasePath()));
  // The next open starts an empty database with the new passphrase.
  ASSERT_TRUE(db->Open());
  // The empty schema shows that the old table went with the deleted file.
  EXPECT_TRUE(Column(*db, "SELECT name FROM sqlite_master").empty());
}

TEST_F(SQLiteDatabaseTest, OpenWithoutConfiguredPassphraseFailsAndKeepsTheFile) {
  {
    auto db = OpenDatabase("kept.db");
    ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
    db->Close();
  }
  // An empty passphrase is a matter of configuration and says nothing about the file. Open
  // therefore fails without deleting, unlike in the test above.
  vorlan::testing::UsePassphrase("");
  auto db = SQLiteDatabase::Create("kept.db");
  EXPECT_FALSE(db->Open());
  EXPECT_TRUE(log.Has("[DB]: Open database failed: no database passphrase configured"));
  EXPECT_TRUE(std::filesystem::exists(db->DatabasePath()));
}

TEST_F(SQLiteDatabaseTest, OpenOfALockedFileKeepsTheFileAndItsRows) {
  auto holder = OpenDatabase("locked.db");
  ASSERT_EQ(holder->Execute("CREATE TABLE t (v INTEGER)"), 0);
  ASSERT_EQ(holder->Execute("INSERT INTO t VALUES (7)"), 0);
  // The exclusive lock keeps the second connection from reading the file, so its Open fails as
  // locked and not as a key mismatch.
  ASSERT_EQ(holder->Execute("BEGIN EXCLUSIVE"), 0);

  auto second = SQLiteDatabase::Create("locked.db");
  EXPECT_FALSE(second->Open());  // waits out the one-second busy time-out
  EXPECT_TRUE(log.Has("[DB]: Open database failed: database is locked"));
  EXPECT_TRUE(log.Has("[DB]: keeping "));
  EXPECT_TRUE(std::filesystem::exists(second->DatabasePath()));

  ASSERT_EQ(holder->Execute("COMMIT"), 0);
  // The same object that failed to open can try again once the lock is gone, and the row proves
  // that the file was left alone.
  ASSERT_TRUE(second->Open());
  EXPECT_EQ(Column(*second, "SELECT v FROM t"), std::vector<std::string>{"7"});
}

TEST_F(SQLiteDatabaseTest, OpenDeletesOnlyWhatIsNoDatabase) {
  // Failure alone does not decide deletion: the directory fails to open as well, yet it is kept.
  // An empty file is a valid new database, so it opens.
  const struct {
    const char* label;
    void (*make)(const std::filesystem::path& path);
    bool opens;
    bool kept;
  } cases[] = {
      {"bytes that are no database", [](const std::filesystem::path& p) { vorlan::testing::WriteBytes(p, std::string(4096, 'x')); },
       false, false},
      {"a directory in its place", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, false,
       true},
      {"an empty file", [](const std::filesystem::path& p) { vorlan::testing::WriteBytes(p, ""); }, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Subtracting the array's start from the element's address gives the case's index, so each
    // case has a file of its own: kind-0.db, kind-1.db and so on.
    const std::string name = "kind-" + std::to_string(&c - cases) + ".db";
    c.make(DataFile(name));
    auto db = SQLiteDatabase::Create(name);
    EXPECT_EQ(db->Open(), c.opens);
    EXPECT_EQ(std::filesystem::exists(DataFile(name)), c.kept);
  }
}

// Changes SQLCipher's process-wide cipher defaults for its lifetime, as a library with other
// defaults would have them.
class OtherCipherDefaults {
 public:
  OtherCipherDefaults() { Run("PRAGMA cipher_default_kdf_iter = 4000; PRAGMA cipher_default_page_size = 4096;"); }
  // Puts back the values that the test below finds on an opened database. Without this, later
  // tests in the same process would run under the changed defaults.
  ~OtherCipherDefaults() { Run("PRAGMA cipher_default_kdf_iter = 64000; PRAGMA cipher_default_page_size = 1024;"); }

 private:
  static void Run(const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
};

TEST_F(SQLiteDatabaseTest, StoredFilesStayReadableUnderOtherCipherDefaults) {
  {
    auto db = OpenDatabase("pinned.db");
    ASSERT_EQ(db->Execute("CREATE TABLE t (v TEXT)"), 0);
    ASSERT_EQ(db->Execute("INSERT INTO t VALUES ('kept')"), 0);
    // States the settings a stored file depends on. Changing either number would make existing
    // files unreadable.
    EXPECT_EQ(Column(*db, "PRAGMA kdf_iter"), std::vector<std::string>{"64000"});
    EXPECT_EQ(Column(*db, "PRAGMA cipher_page_size"), std::vector<std::string>{"1024"});
    db->Close();
  }
  // Created after the first connection is closed and kept until the end of the test, so both opens
  // below run under the changed defaults.
  OtherCipherDefaults otherDefaults;
  // Keyed without the pinned settings, the file now reads as no database at all...
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(DataFile("pinned.db").c_str(), &raw), SQLITE_OK);
  const std::string key = "PRAGMA key = " + SQLiteConnection::Quote(SQLiteDatabase::Password());
  // The key itself is correct, and setting it succeeds. The mismatch in derivation rounds and page
  // size shows at the first read, in the next statement.
  ASSERT_EQ(sqlite3_exec(raw, key.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB);
  sqlite3_close(raw);
  // ...while Open pins them and reads it.
  auto db = SQLiteDatabase::Create("pinned.db");
  ASSERT_TRUE(db->Open());
  EXPECT_EQ(Column(*db, "SELECT v FROM t"), std::vector<std::string>{"kept"});
}

TEST_F(SQLiteDatabaseTest, ExampleConfigurationHoldsA61CharacterPassphrase) {
  std::string error;
  // The macro is a string literal that the compiler joins with the path, so the test does not
  // depend on the working directory.
  auto config = vorlan::Config::LoadFile(VORLAN_SOURCE_DIR "/vorlan.example.toml", &error);
  ASSERT_TRUE(config) << error;
  const std::string passphrase = config->GetString("storage.database_passphrase");
  EXPECT_EQ(passphrase.size(), 61u);
  // Allows codes 33 to 126, which leaves out the blank, control characters and any byte of a
  // non-ASCII character.
  for (char c : passphrase) EXPECT_TRUE(c > ' ' && c < 127) << "not printable without blanks: " << int(c);
}

TEST_F(SQLiteDatabaseTest, QueryOfOneAndA) {
  auto db = OpenDatabase();
  QueryData* data = db->Query("SELECT 1, 'a'");
  EXPECT_EQ(data->Error, 0);
  EXPECT_EQ(data->Rows, 1);
  EXPECT_EQ(data->Names.size(), 2u);
  EXPECT_EQ(data->GetData(0, 0), SQLiteValue(std::int64_t{1}));
  EXPECT_EQ(data->GetData(0, 1), SQLiteValue(std::string("a")));
  // Row 0 is the last row, so asking for row 1 must throw instead of reading past the data.
  EXPECT_THROW(data->GetData(1, 0), std::out_of_range);
  data->Release();
}

TEST_F(SQLiteDatabaseTest, QueryReadsEveryStorageClass) {
  auto db = OpenDatabase();
  // One column per storage class. The blob starts with a zero byte, which would cut it short if it
  // were handled as a C string.
  QueryData* data = db->Query("SELECT 7 AS i, 2.5 AS r, 'x' AS t, x'00ff' AS b, NULL AS n");
  ASSERT_EQ(data->Rows, 1);
  EXPECT_EQ(data->Names, (std::vector<std::string>{"i", "r", "t", "b", "n"}));
  EXPECT_EQ(data->GetData(0, 0), SQLiteValue(std::int64_t{7}));
  EXPECT_EQ(data->GetData(0, 1), SQLiteValue(2.5));
  EXPECT_EQ(data->GetData(0, 2), SQLiteValue(std::string("x")));
  EXPECT_EQ(data->GetData(0, 3), SQLiteValue(std::vector<std::uint8_t>{0x00, 0xff}));
  // NULL has a type of its own in the value and is thus distinct from 0, empty text and an empty
  // blob.
  EXPECT_EQ(data->GetData(0, 4), SQLiteValue(std::monostate{}));
  data->Release();
}

TEST_F(SQLiteDatabaseTest, FailedQueryComesBackEmptyWithItsErrorClass) {
  auto db = OpenDatabase();
  QueryData* data = db->Query("SELECT * FROM missing_table");
  // Query hands back a result object even on failure, so the caller can read Error without a null
  // check and still has to release it.
  EXPECT_EQ(data->Error, 3);
  EXPECT_EQ(data->Rows, 0);
  EXPECT_TRUE(data->Names.empty());
  EXPECT_TRUE(log.Has("[DB]: Query command failed: no such table: missing_table"));
  EXPECT_TRUE(log.Has("[DB]: Handle sqlite error code Error with message no such table: missing_table"));
  data->Release();
}

TEST_F(SQLiteDatabaseTest, ExecuteOfRowReturningStatementFailsWithRowClassZero) {
  auto db = OpenDatabase();
  // Execute counts a returned row as a failure and logs it, but the class of Row is 0. The return
  // value therefore looks like success, and the log is the place where the problem shows.
  EXPECT_EQ(db->Execute("SELECT 1"), 0);
  EXPECT_TRUE(log.Has("[DB]: Execute command failed: "));
  EXPECT_TRUE(log.Has("[DB]: Handle sqlite error code Row with message"));
}

TEST_F(SQLiteDatabaseTest, StatementFailuresGiveTheClassOfTheirResult) {
  auto db = OpenDatabase();
  // An INTEGER PRIMARY KEY accepts integers alone. That is why the text 'x' below gives Mismatch;
  // an ordinary INTEGER column would store it as text.
  ASSERT_EQ(db->Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)"), 0);
  ASSERT_EQ(db->Execute("INSERT INTO t VALUES (1, 'a')"), 0);
  // The class separates statements refused for their data, class 1, from text that does not
  // compile, class 3. The log keeps the exact SQLite message.
  const struct {
    const char* sql;
    int errorClass;
    const char* logged;
  } cases[] = {
      {"INSERT INTO t VALUES (1, 'b')", 1, "Handle sqlite error code Constraint with message UNIQUE constraint failed: t.id"},
      {"INSERT INTO t VALUES (2, NULL)", 1, "Handle sqlite error code Constraint"},
      {"INSERT INTO t VALUES ('x', 'b')", 1, "Handle sqlite error code Mismatch"},
      {"SELEKT 1", 3, "Handle sqlite error code Error with message near \"SELEKT\": syntax error"},
  };
  for (const auto& c : cases) {
    // Two cases look for the same short Constraint text, so an earlier message must not satisfy a
    // later check.
    log.Clear();
    EXPECT_EQ(db->Execute(c.sql), c.errorClass) << c.sql;
    EXPECT_TRUE(log.Has(c.logged)) << c.sql;
  }
}

TEST(SQLiteErrorClassTest, ResultsFallIntoTheirClasses) {
  // 0 stands for results that are no error, 1 for a statement or value that SQLite refuses, 2 for
  // locks, interruptions and exhausted memory or disk. The remaining results listed here fall into
  // class 3.
  const struct {
    Result result;
    int errorClass;
  } cases[] = {
      {Result::OK, 0},       {Result::Row, 0},       {Result::Done, 0},     {Result::TooBig, 1},
      {Result::Constraint, 1}, {Result::Mismatch, 1}, {Result::Misuse, 1},  {Result::Range, 1},
      {Result::Abort, 2},    {Result::Busy, 2},      {Result::Locked, 2},   {Result::NoMem, 2},
      {Result::Interrupt, 2}, {Result::Full, 2},     {Result::Error, 3},    {Result::CannotOpen, 3},
      {Result::NonDBFile, 3}, {Result::Corrupt, 3},  {Result::ReadOnly, 3},
  };
  for (const auto& c : cases) {
    const SQLiteException e(c.result, "m");
    EXPECT_EQ(SQLiteDatabase::HandleException(&e), c.errorClass) << ResultName(c.result);
  }
  const std::runtime_error other("not sqlite");
  // An exception of another type carries no result code, and a null pointer carries nothing, so
  // both fall into class 3.
  EXPECT_EQ(SQLiteDatabase::HandleException(&other), 3);
  EXPECT_EQ(SQLiteDatabase::HandleException(nullptr), 3);
}

TEST_F(SQLiteDatabaseTest, FailedStatementInsideTransactionRollsBackEverythingQueued) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (id INTEGER PRIMARY KEY)"), 0);
  ASSERT_EQ(db->Execute("CREATE TABLE later (id INTEGER)"), 0);
  ASSERT_EQ(db->Execute("INSERT INTO t VALUES (5)"), 0);
  // Enough pooled commands that the transaction's own statements make no new ones.
  std::vector<SQLiteCommand*> warm;
  // All eight are created before any is released. Releasing inside this loop would hand out one
  // object again and again and leave the pool with a single command.
  for (int i = 0; i < 8; ++i) warm.push_back(db->CreateCommand("SELECT 1"));
  for (SQLiteCommand* c : warm) c->Release();
  TraceStatements(*db);

  db->QueueCommand(db->CreateCommand("INSERT INTO t VALUES (1)"));
  db->QueueCommand(db->CreateCommand("INSERT INTO t VALUES (5)"));  // duplicate key
  db->QueueCommand(db->CreateCommand("INSERT INTO later VALUES (3)"));
  ASSERT_TRUE(db->NeedTransaction());
  // Taken after the three commands have left the pool, so the difference later counts just their
  // return.
  const std::size_t freeBefore = SQLiteCommand::Pool().FreeCount();

  // The duplicate key is a Constraint failure, class 1. The queue is emptied as well, so a second
  // Transaction would not run the same commands again.
  EXPECT_EQ(db->Transaction(), 1);
  EXPECT_FALSE(db->NeedTransaction());
  EXPECT_FALSE(db->Connection()->IsInTransaction());
  // Row 1 was inserted before the failure and is undone; row 5 was committed earlier and stays.
  EXPECT_EQ(Column(*db, "SELECT id FROM t"), std::vector<std::string>{"5"});
  EXPECT_TRUE(Column(*db, "SELECT id FROM later").empty());
  // The third command went back to the pool without running.
  EXPECT_EQ(SQLiteCommand::Pool().FreeCount(), freeBefore + 3);
  // The trace proves that the third statement never started, which an empty table alone could not
  // tell from a rollback.
  EXPECT_EQ(std::count(statements.begin(), statements.end(), "INSERT INTO later VALUES (3)"), 0);
  EXPECT_EQ(std::count(statements.begin(), statements.end(), "rollback"), 1);
}

TEST_F(SQLiteDatabaseTest, TransactionRunsQueuedCommandsInOrderAndCommits) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (n INTEGER, v TEXT)"), 0);
  for (int i = 0; i < 5; ++i) {
    SQLiteCommand* command = db->CreateCommand("INSERT INTO t VALUES (:n, :v)");
    command->BindInt32Parameter(":n", i);
    command->BindTextParameter(":v", "v" + std::to_string(i));
    db->QueueCommand(command);
  }
  EXPECT_EQ(db->Transaction(), 0);
  // Reopening the file shows that the rows were committed to disk and were not just visible to the
  // connection that wrote them.
  db->Close();
  ASSERT_TRUE(db->Open());
  // Row ids grow with each insert, so this order is the order in which the queue ran.
  EXPECT_EQ(Column(*db, "SELECT v FROM t ORDER BY rowid"), (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4"}));
}

TEST_F(SQLiteDatabaseTest, ParametersOfEveryKindAreBoundByName) {
  auto db = OpenDatabase();
  // Columns without a type leave values as they were bound, so the checks see the bound type and
  // no conversion by SQLite.
  ASSERT_EQ(db->Execute("CREATE TABLE t (a, b, c, d, e, f, g)"), 0);
  // SQLite accepts all three prefixes, and the prefix is part of the name that a binding must
  // give.
  SQLiteCommand* command = db->CreateCommand("INSERT INTO t VALUES (:a, @b, $c, :d, :e, :f, :g)");
  const std::vector<std::uint8_t> blob{1, 2, 3};
  command->BindNullParameter(":a");
  command->BindInt32Parameter("@b", -7);
  // 2 to the power of 40 does not fit in 32 bits, so a narrowed value would show.
  command->BindInt64Parameter("$c", std::int64_t{1} << 40);
  // A missing text is stored as NULL, not as an empty string; typeof(d) below confirms it.
  command->BindTextParameter(":d", std::nullopt);
  command->BindRealParameter(":e", 0.25);
  command->BindBlobParameter(":f", std::span<const std::uint8_t>(blob));
  // The explicit length of 3 carries the zero byte along; a plain literal would end at "t".
  command->BindTextParameter(":g", std::string_view("t\0x", 3));
  EXPECT_EQ(command->ExecuteNonQuery(), 1);

  // length() of a text stops at the first zero character, so g is cast to a blob to count all 3
  // bytes.
  QueryData* data = db->Query("SELECT typeof(a), b, c, typeof(d), e, f, g, length(CAST(g AS BLOB)) FROM t");
  ASSERT_EQ(data->Rows, 1);
  EXPECT_EQ(data->GetData(0, 0), SQLiteValue(std::string("null")));
  EXPECT_EQ(data->GetData(0, 1), SQLiteValue(std::int64_t{-7}));
  EXPECT_EQ(data->GetData(0, 2), SQLiteValue(std::int64_t{1} << 40));
  EXPECT_EQ(data->GetData(0, 3), SQLiteValue(std::string("null")));
  EXPECT_EQ(data->GetData(0, 4), SQLiteValue(0.25));
  EXPECT_EQ(data->GetData(0, 5), SQLiteValue(blob));
  EXPECT_EQ(data->GetData(0, 6), SQLiteValue(std::string("t\0x", 3)));
  EXPECT_EQ(data->GetData(0, 7), SQLiteValue(std::int64_t{3}));
  data->Release();
}

TEST_F(SQLiteDatabaseTest, UnknownParameterNameIsIgnored) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
  SQLiteCommand* command = db->CreateCommand("INSERT INTO t VALUES (:v)");
  // A name that the statement does not contain is skipped without an error, and the other binding
  // still takes effect. A misspelt name therefore goes unreported here.
  command->BindInt32Parameter(":nope", 1);
  command->BindInt32Parameter(":v", 42);
  EXPECT_EQ(command->ExecuteNonQuery(), 1);
  EXPECT_EQ(Column(*db, "SELECT v FROM t"), std::vector<std::string>{"42"});
}

TEST_F(SQLiteDatabaseTest, TwoParametersBoundToOneIndexAreMisuse) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (a INTEGER, b INTEGER)"), 0);
  // A name that occurs twice in the binding list maps to one statement index.
  SQLiteCommand* twice = db->CreateCommand("INSERT INTO t VALUES (:a, 0)");
  // Binding twice is accepted at this point; the conflict is found when the command runs and the
  // names are resolved to indexes.
  twice->BindInt32Parameter(":a", 1);
  twice->BindInt32Parameter(":a", 2);
  const std::size_t freeBefore = SQLiteCommand::Pool().FreeCount();
  try {
    twice->ExecuteNonQuery();
    ADD_FAILURE() << "bound twice";
  } catch (const SQLiteException& e) {
    EXPECT_EQ(e.Result(), Result::Misuse);
    EXPECT_STREQ(e.what(), "Conflict binding index for SQLiteParameter");
  }
  // Released once, not twice.
  EXPECT_EQ(SQLiteCommand::Pool().FreeCount(), freeBefore + 1);
  // Inside a transaction the conflict is class 1.
  SQLiteCommand* command = db->CreateCommand("INSERT INTO t VALUES (:a, 0)");
  command->BindInt32Parameter(":a", 1);
  command->BindInt32Parameter(":a", 2);
  db->QueueCommand(command);
  // Transaction turns the exception into a return value: Misuse is class 1, and nothing was
  // inserted.
  EXPECT_EQ(db->Transaction(), 1);
  EXPECT_TRUE(Column(*db, "SELECT a FROM t").empty());
}

TEST_F(SQLiteDatabaseTest, ScalarGivesFirstColumnOrNothing) {
  auto db = OpenDatabase();
  // Further columns of the row are ignored.
  EXPECT_EQ(db->CreateCommand("SELECT 'first', 'second'")->ExecuteScalar(), SQLiteValue(std::string("first")));
  ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
  // No row and a NULL in the first column both give an empty value, so a caller cannot tell them
  // apart from this result.
  EXPECT_EQ(db->CreateCommand("SELECT v FROM t")->ExecuteScalar(), SQLiteValue(std::monostate{}));
}

TEST_F(SQLiteDatabaseTest, CreateTableStatements) {
  auto db = OpenDatabase();
  TraceStatements(*db);
  EXPECT_TRUE(db->CreateTable("t", {{"id", "INTEGER", true}, {"name", "TEXT", false}}));
  EXPECT_TRUE(db->CreateTable("nokey", {{"a", "INTEGER", false}, {"b", "TEXT", false}}));
  EXPECT_TRUE(db->CreateTable("two", {{"x", "TEXT", true}, {"y", "REAL", false}, {"z", "INTEGER", true}}));
  // Key columns become NOT NULL and are gathered in one PRIMARY KEY clause in the order listed, as
  // x and z show. Comparing the complete trace also proves that no further statement ran.
  EXPECT_EQ(std::vector<std::string>(statements.begin(), statements.end()),
            (std::vector<std::string>{
                "CREATE TABLE IF NOT EXISTS t (id INTEGER NOT NULL, name TEXT, PRIMARY KEY (id))",
                "CREATE TABLE IF NOT EXISTS nokey (a INTEGER, b TEXT)",
                "CREATE TABLE IF NOT EXISTS two (x TEXT NOT NULL, y REAL, z INTEGER NOT NULL, PRIMARY KEY (x, z))",
            }));
}

TEST_F(SQLiteDatabaseTest, SyncTableCases) {
  // Most cases sync to this list; what varies is the table found beforehand.
  const std::vector<ColumnInfo> listed{{"id", "INTEGER", true}, {"name", "TEXT", false}};
  // SyncTable creates the table or adds columns outside the key, and refuses any other difference
  // without changing the table. Types are compared with case. An extra column is refused unless
  // its name equals the table's, which is the last case. SQLite's stored text omits IF NOT EXISTS,
  // and a column added later stands before the table's PRIMARY KEY clause.
  const struct {
    const char* label;
    const char* existing;  // table t before the sync, or null for none
    std::vector<ColumnInfo> columns;
    bool result;
    const char* afterwards;  // sql of t after the sync
  } cases[] = {
      {"missing table is created", nullptr, listed, true,
       "CREATE TABLE t (id INTEGER NOT NULL, name TEXT, PRIMARY KEY (id))"},
      {"equal table is kept", "CREATE TABLE t (id INTEGER NOT NULL, name TEXT, PRIMARY KEY (id))", listed, true,
       "CREATE TABLE t (id INTEGER NOT NULL, name TEXT, PRIMARY KEY (id))"},
      {"new non-key column is added", "CREATE TABLE t (id INTEGER NOT NULL, PRIMARY KEY (id))", listed, true,
       "CREATE TABLE t (id INTEGER NOT NULL, name TEXT, PRIMARY KEY (id))"},
      {"new key column is refused", "CREATE TABLE t (name TEXT)", listed, false, "CREATE TABLE t (name TEXT)"},
      {"other type is refused", "CREATE TABLE t (id INTEGER NOT NULL, name BLOB, PRIMARY KEY (id))", listed, false,
       "CREATE TABLE t (id INTEGER NOT NULL, name BLOB, PRIMARY KEY (id))"},
      {"type differing in case is refused", "CREATE TABLE t (id integer, name TEXT)", listed, false,
       "CREATE TABLE t (id integer, name TEXT)"},
      {"extra column is refused", "CREATE TABLE t (id INTEGER, name TEXT, extra REAL)", listed, false,
       "CREATE TABLE t (id INTEGER, name TEXT, extra REAL)"},
      {"column named like the table is passed over", "CREATE TABLE t (t INTEGER, name TEXT)",
       {{"name", "TEXT", false}}, true, "CREATE TABLE t (t INTEGER, name TEXT)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The index in the name gives each case a fresh file, so no table carries over to the next
    // one.
    auto db = SQLiteDatabase::Create(std::string("sync-") + std::to_string(&c - cases) + ".db");
    ASSERT_TRUE(db->Open());
    if (c.existing) {
      ASSERT_EQ(db->Execute(c.existing), 0);
    }
    EXPECT_EQ(db->SyncTable("t", c.columns), c.result);
    // Checked for refused cases too: returning false must go with an unchanged definition.
    EXPECT_EQ(TableSql(*db, "t"), c.afterwards);
  }
}

TEST_F(SQLiteDatabaseTest, EveryTableAndColumnNameStaysOneIdentifier) {
  auto db = OpenDatabase();
  // Inside a quoted identifier a double quote is written twice, so this table is named odd"name.
  ASSERT_EQ(db->Execute("CREATE TABLE \"odd\"\"name\" (id INTEGER)"), 0);
  ASSERT_EQ(db->Execute("CREATE TABLE keep (v INTEGER)"), 0);
  ASSERT_EQ(db->Execute("CREATE TABLE secret (pin TEXT)"), 0);
  ASSERT_EQ(db->Execute("INSERT INTO secret VALUES ('1234')"), 0);
  TraceStatements(*db);

  // The lookup, the ALTER TABLE and the new column's name all quote the odd names.
  EXPECT_TRUE(db->SyncTable("odd\"name", {{"id", "INTEGER", false}, {"new \"col\"", "TEXT", false}}));
  // The traced text shows the quoting that SyncTable applied. Without the doubled quote the
  // identifier would end after odd.
  EXPECT_EQ(std::count(statements.begin(), statements.end(), "PRAGMA table_info(\"odd\"\"name\")"), 1);
  EXPECT_EQ(ColumnNames(*db, "'odd\"name'"),
            (std::vector<std::string>{"id", "new \"col\""}));

  // Names made to continue the statement become tables and columns of exactly that name.
  const std::string copy = "copy AS SELECT * FROM secret --";
  EXPECT_TRUE(db->SyncTable(copy, {{"id", "INTEGER", false}}));
  // Had the name been put in unquoted, the table would be called copy and have the column pin from
  // secret.
  EXPECT_EQ(ColumnNames(*db, "'" + copy + "'"), std::vector<std::string>{"id"});
  EXPECT_EQ(Column(*db, "SELECT count(*) FROM \"" + copy + "\""), std::vector<std::string>{"0"});
  // The quote in this name must not end the identifier; the definition of keep is compared below
  // to show that no DROP ran.
  EXPECT_TRUE(db->SyncTable("keep\"); DROP TABLE keep; --", {{"v", "INTEGER", false}}));
  EXPECT_TRUE(db->CreateTable("cols", {{"a INTEGER, b", "TEXT", true}}));
  // One column whose name contains a comma, not the two columns that the bare text would declare.
  EXPECT_EQ(ColumnNames(*db, "cols"), std::vector<std::string>{"a INTEGER, b"});
  EXPECT_EQ(TableSql(*db, "keep"), "CREATE TABLE keep (v INTEGER)");
  EXPECT_TRUE(TableSql(*db, "copy").empty());
  EXPECT_EQ(Column(*db, "SELECT pin FROM secret"), std::vector<std::string>{"1234"});

  // Names SQLite cannot take are refused before any statement is built.
  statements.clear();
  EXPECT_FALSE(db->CreateTable("", {{"a", "INTEGER", false}}));
  // The length is given explicitly so that the zero character reaches the check; as a C string the
  // name would just be "t".
  EXPECT_FALSE(db->SyncTable(std::string_view("t\0x", 3), {{"a", "INTEGER", false}}));
  EXPECT_FALSE(db->CreateTable("t", {{std::string("a\0b", 3), "INTEGER", false}}));
  // The refusals come from checks on the names, ahead of the connection, so the trace stays empty.
  EXPECT_TRUE(statements.empty());
  EXPECT_TRUE(log.Has("[DB]: Create table failed: the table name is empty or holds a NUL character"));
  EXPECT_TRUE(log.Has("[DB]: Create table failed: the column name is empty or holds a NUL character"));
}

TEST_F(SQLiteDatabaseTest, TextWithMoreThanOneStatementIsRefused) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
  // After the first statement, semicolons, blanks and comments are accepted, even a comment left
  // open. Anything else counts as a second statement, like the lone x behind the comments in the
  // third case.
  const struct {
    const char* sql;
    int errorClass;
  } cases[] = {
      {"INSERT INTO t VALUES (1); DROP TABLE t", 3},
      {"INSERT INTO t VALUES (1);INSERT INTO t VALUES (1)", 3},
      {"INSERT INTO t VALUES (1); -- a note\n/* another */ ; x", 3},
      {"INSERT INTO t VALUES (2);", 0},
      {"INSERT INTO t VALUES (3) ; ;\n -- a note", 0},
      {"INSERT INTO t VALUES (4); /* unterminated", 0},
  };
  for (const auto& c : cases) {
    log.Clear();
    EXPECT_EQ(db->Execute(c.sql), c.errorClass) << c.sql;
    if (c.errorClass != 0) {
      EXPECT_TRUE(log.Has("more than one statement")) << c.sql;
    }
  }
  // No row holds 1, so a refused text did not run even its first statement.
  EXPECT_EQ(Column(*db, "SELECT v FROM t ORDER BY v"), (std::vector<std::string>{"2", "3", "4"}));
  QueryData* data = db->Query("SELECT 1; SELECT 2");
  // Query applies the same rule as Execute and reports it as class 3 with no rows.
  EXPECT_EQ(data->Error, 3);
  EXPECT_EQ(data->Rows, 0);
  data->Release();
}

TEST_F(SQLiteDatabaseTest, RowReturningStatementInsideTransactionIsAnErrorAndRollsBack) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
  db->QueueCommand(db->CreateCommand("INSERT INTO t VALUES (1)"));
  db->QueueCommand(db->CreateCommand("SELECT v FROM t"));
  db->QueueCommand(db->CreateCommand("INSERT INTO t VALUES (2)"));
  // Execute returns 0 for a statement that yields a row, but Transaction must not commit after
  // one, so it reports 1 instead.
  EXPECT_EQ(db->Transaction(), 1);
  EXPECT_TRUE(log.Has("[DB]: Handle sqlite error code Row"));
  EXPECT_FALSE(db->NeedTransaction());
  // The insert queued ahead of the SELECT was undone, and the one behind it did not run.
  EXPECT_TRUE(Column(*db, "SELECT v FROM t").empty());
}

TEST_F(SQLiteDatabaseTest, CommandsOfAClosedOrReplacedConnectionFailClearly) {
  const struct {
    const char* label;
    // Takes the owning pointer by reference so that one of the cases can destroy the database
    // altogether.
    void (*cutLoose)(std::unique_ptr<SQLiteDatabase>& db);
  } cases[] = {
      {"after Close", [](std::unique_ptr<SQLiteDatabase>& db) { db->Close(); }},
      {"after a second Open", [](std::unique_ptr<SQLiteDatabase>& db) { ASSERT_TRUE(db->Open()); }},
      {"after Close and Open", [](std::unique_ptr<SQLiteDatabase>& db) {
         db->Close();
         ASSERT_TRUE(db->Open());
       }},
      {"after the database is gone", [](std::unique_ptr<SQLiteDatabase>& db) { db.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto db = OpenDatabase("stale.db");
    ASSERT_EQ(db->Execute("CREATE TABLE IF NOT EXISTS t (v INTEGER)"), 0);
    SQLiteCommand* nonQuery = db->CreateCommand("INSERT INTO t VALUES (:v)");
    nonQuery->BindInt32Parameter(":v", 1);
    SQLiteCommand* scalar = db->CreateCommand("SELECT count(*) FROM t");
    SQLiteCommand* query = db->CreateCommand("SELECT v FROM t");
    c.cutLoose(db);
    // The commands outlive the connection in their pool. Clearing their pointer when it closes
    // keeps them from using a freed connection, and from quietly running on the new one after a
    // reopen.
    EXPECT_EQ(nonQuery->Connection(), nullptr);
    const std::size_t freeBefore = SQLiteCommand::Pool().FreeCount();
    // The three ways of running a command are each tried on a command of their own, since a failed
    // run gives the command back.
    for (const auto& run : {std::function<void()>([&] { nonQuery->ExecuteNonQuery(); }),
                            std::function<void()>([&] { scalar->ExecuteScalar(); }),
                            std::function<void()>([&] { query->ExecuteQuery(); })}) {
      try {
        run();
        ADD_FAILURE() << "a stale command ran";
      } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "The command's database connection was closed or reopened");
      }
    }
    // Each went back to the pool once.
    EXPECT_EQ(SQLiteCommand::Pool().FreeCount(), freeBefore + 3);
    // The pointer is null after the reset and the database is closed after Close, so the table can
    // be read in the reopened cases alone.
    if (db && db->IsOpen()) {
      // Zero rows show that the old insert did not reach the new connection.
      EXPECT_EQ(Column(*db, "SELECT count(*) FROM t"), std::vector<std::string>{"0"});
    }
    // The next case starts again from a file that does not exist.
    std::filesystem::remove(DataFile("stale.db"));
  }
}

TEST_F(SQLiteDatabaseTest, ExecutedCommandIsRefusedAndGoesBackToThePoolOnce) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
  SQLiteCommand* command = db->CreateCommand("INSERT INTO t VALUES (1)");
  // Kept to recognise a later use of the same object: the address may be equal, the generation is
  // not.
  const std::uint32_t generation = command->Generation();
  EXPECT_EQ(command->ExecuteNonQuery(), 1);
  const std::size_t freeAfterRun = SQLiteCommand::Pool().FreeCount();
  // A command that has run already belongs to the pool, so each way of using it again throws
  // instead of running a stale statement.
  EXPECT_THROW(command->ExecuteNonQuery(), InvalidOperationException);
  EXPECT_THROW(command->ExecuteScalar(), InvalidOperationException);
  EXPECT_THROW(command->ExecuteQuery(), InvalidOperationException);
  EXPECT_THROW(command->BindInt32Parameter(":v", 1), InvalidOperationException);
  command->Release();
  // Releasing after the run changes nothing. A second entry in the pool would let two callers
  // receive the same object.
  EXPECT_EQ(SQLiteCommand::Pool().FreeCount(), freeAfterRun);
  // QueueCommand reports its refusal in the log and does not throw, unlike the calls above.
  db->QueueCommand(command);
  EXPECT_TRUE(log.Has("[DB]: Queue command failed: the command was already executed or released"));
  EXPECT_FALSE(db->NeedTransaction());

  SQLiteCommand* first = db->CreateCommand("SELECT 1");
  SQLiteCommand* second = db->CreateCommand("SELECT 2");
  // Two commands held at once must differ; a pool holding one object twice would hand it out for
  // both.
  EXPECT_NE(first, second);
  if (first == command) {
    // The check depends on the pool returning the same object, so it is made just in that case.
    EXPECT_NE(first->Generation(), generation);
  }
  first->Release();
  second->Release();
  EXPECT_EQ(Column(*db, "SELECT count(*) FROM t"), std::vector<std::string>{"1"});
}

TEST_F(SQLiteDatabaseTest, ResultsAndParametersGoBackToTheirPoolsOnce) {
  auto db = OpenDatabase();
  QueryData* data = db->Query("SELECT 1");
  data->Release();
  // The second release must have no effect, which the two different results created next confirm.
  data->Release();
  QueryData* a = QueryData::Create();
  QueryData* b = QueryData::Create();
  EXPECT_NE(a, b);
  a->Release();
  b->Release();

  ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
  SQLiteParameter* parameter = SQLiteInt32Parameter::Create(":v", 5);
  SQLiteCommand* command = db->CreateCommand("INSERT INTO t VALUES (:v)");
  command->BindParameter(parameter);
  // A parameter belongs to one command and is bound to it once; binding it a second time, here or
  // to another command, throws.
  EXPECT_THROW(command->BindParameter(parameter), InvalidOperationException);
  SQLiteCommand* other = db->CreateCommand("INSERT INTO t VALUES (:v)");
  EXPECT_THROW(other->BindParameter(parameter), InvalidOperationException);
  parameter->Release();  // the command holds it
  EXPECT_FALSE(parameter->IsPooled());
  EXPECT_EQ(command->ExecuteNonQuery(), 1);
  // Running the command gives back its parameters together with the command itself.
  EXPECT_TRUE(parameter->IsPooled());
  parameter->Release();
  EXPECT_THROW(other->BindParameter(parameter), InvalidOperationException);
  // This command never ran, so nothing else would give it back.
  other->Release();
  SQLiteInt32Parameter* first = SQLiteInt32Parameter::Create(":a", 1);
  SQLiteInt32Parameter* second = SQLiteInt32Parameter::Create(":b", 2);
  EXPECT_NE(first, second);
  first->Release();
  second->Release();
  EXPECT_EQ(Column(*db, "SELECT v FROM t"), std::vector<std::string>{"5"});
}

TEST_F(SQLiteDatabaseTest, QueuedCommandIsOwnedByTheQueue) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
  SQLiteCommand* command = db->CreateCommand("INSERT INTO t VALUES (1)");
  db->QueueCommand(command);
  // Queued twice, the command would be run a second time after it had gone back to the pool. The
  // refusal is logged and the first entry stays.
  db->QueueCommand(command);
  EXPECT_TRUE(log.Has("[DB]: Queue command failed: the command is already queued"));
  // Run or released by hand, it would leave the queue pointing into the pool.
  EXPECT_THROW(command->ExecuteNonQuery(), InvalidOperationException);
  command->Release();
  // Release has no effect while the queue owns the command, so Transaction below can still run it.
  EXPECT_TRUE(command->IsQueued());
  db->QueueCommand(nullptr);
  // The null was passed over, and one valid command remains to be run.
  EXPECT_EQ(db->Transaction(), 0);
  EXPECT_EQ(Column(*db, "SELECT count(*) FROM t"), std::vector<std::string>{"1"});

  // A command of another database would run outside this transaction.
  auto other = OpenDatabase("other.db");
  ASSERT_EQ(other->Execute("CREATE TABLE t (v INTEGER)"), 0);
  db->QueueCommand(db->CreateCommand("INSERT INTO t VALUES (2)"));
  db->QueueCommand(other->CreateCommand("INSERT INTO t VALUES (2)"));
  // The foreign command is refused with class 3 when the transaction runs. The insert ahead of it
  // is rolled back, so neither database gains a row.
  EXPECT_EQ(db->Transaction(), 3);
  EXPECT_EQ(Column(*db, "SELECT count(*) FROM t"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column(*other, "SELECT count(*) FROM t"), std::vector<std::string>{"0"});
}

TEST_F(SQLiteDatabaseTest, ClosedDatabaseFailsEveryOperationWithClassThree) {
  auto db = SQLiteDatabase::Create("closed.db");
  EXPECT_EQ(db->Execute("SELECT 1"), 3);
  EXPECT_TRUE(log.Has("[DB]: Execute command failed: "));
  QueryData* data = db->Query("SELECT 1");
  EXPECT_EQ(data->Error, 3);
  data->Release();
  // A command can be created and queued without an open connection; the failure appears in
  // Transaction, which also empties the queue.
  db->QueueCommand(db->CreateCommand("SELECT 1"));
  EXPECT_EQ(db->Transaction(), 3);
  EXPECT_FALSE(db->NeedTransaction());
  EXPECT_FALSE(db->CreateTable("t", {{"a", "INTEGER", false}}));
  EXPECT_FALSE(db->SyncTable("t", {{"a", "INTEGER", false}}));
  db->Close();  // nothing to close
}

TEST_F(SQLiteDatabaseTest, CloseDiscardsQueuedCommandsOfTheClosedConnection) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (v INTEGER)"), 0);
  db->QueueCommand(db->CreateCommand("INSERT INTO t VALUES (1)"));
  db->Close();
  EXPECT_FALSE(db->NeedTransaction());
  ASSERT_TRUE(db->Open());
  // An empty queue is no error. Had the old command survived the close, it would have belonged to
  // a connection that no longer exists.
  EXPECT_EQ(db->Transaction(), 0);
  EXPECT_TRUE(Column(*db, "SELECT v FROM t").empty());
}

TEST_F(SQLiteDatabaseTest, PooledObjectsAreReused) {
  auto db = OpenDatabase();
  ASSERT_EQ(db->Execute("CREATE TABLE t (v TEXT)"), 0);
  SQLiteCommand* first = db->CreateCommand("INSERT INTO t VALUES (:v)");
  first->BindTextParameter(":v", "one");
  first->ExecuteNonQuery();
  SQLiteCommand* second = db->CreateCommand("INSERT INTO t VALUES (:v)");
  // The object given back last is handed out next, so alternating create and run needs a single
  // command.
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->Connection(), db->Connection());
  // Parameters went back with the first run, so a reused command has to be bound again.
  second->BindTextParameter(":v", "two");
  second->ExecuteNonQuery();
  QueryData* a = db->Query("SELECT v FROM t");
  a->Release();
  QueryData* b = QueryData::Create();
  // Compares addresses alone, which shows that Create took the released result from the pool.
  EXPECT_EQ(a, b);
  // A reused result must come back blank; rows or names left from the previous query would be
  // taken for new data.
  EXPECT_EQ(b->Rows, 0);
  EXPECT_TRUE(b->Names.empty() && b->Data.empty());
  b->Release();
}

}  // namespace
}  // namespace SQLiteHelper
