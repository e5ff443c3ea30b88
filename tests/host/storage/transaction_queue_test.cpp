// Transactions: statements kept for reuse by repeated SQL texts, and the memory bound of the
// queue of commands waiting for Transaction().
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/storage/sqlite_database.h"
#include "storage_test_support.h"

namespace SQLiteHelper {
namespace {

using vorlan::testing::StorageTest;

class TransactionQueueTest : public StorageTest {
 protected:
  void SetUp() override {
    db = SQLiteDatabase::Create("queue.db");
    ASSERT_TRUE(db->Open());
    ASSERT_EQ(db->Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB)"), 0);
  }

  void QueueInsert(std::int64_t id, const char* name, std::size_t blobBytes = 0) {
    SQLiteCommand* command = db->CreateCommand("INSERT INTO t (id, name, data) VALUES (:id, :name, :data)");
    command->BindInt64Parameter(":id", id);
    if (name != nullptr) command->BindTextParameter(":name", std::string_view(name));
    if (blobBytes > 0) command->BindBlobParameter(":data", std::vector<std::uint8_t>(blobBytes, 0x5a));
    db->QueueCommand(command);
  }

  // Statements the connection holds prepared (kept ones and any left unfinalised).
  int OpenStatements() const {
    int count = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db->Connection()->Handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(db->Connection()->Handle(), s)) {
      ++count;
    }
    return count;
  }

  std::string Rows() {
    QueryData* data = db->Query("SELECT id, coalesce(name, 'NULL'), length(data) FROM t ORDER BY id");
    std::string out;
    for (int row = 0; row < data->Rows; ++row) {
      out += std::to_string(std::get<std::int64_t>(data->GetData(row, 0))) + "=" +
             std::get<std::string>(data->GetData(row, 1)) + " ";
    }
    data->Release();
    return out;
  }

  std::int64_t Count() {
    SQLiteCommand* command = db->CreateCommand("SELECT count(*) FROM t");
    return std::get<std::int64_t>(command->ExecuteScalar());
  }

  std::unique_ptr<SQLiteDatabase> db;
};

TEST_F(TransactionQueueTest, RepeatedTextReusesOneStatementAndRebindsEveryIndex) {
  QueueInsert(1, "a");
  QueueInsert(2, nullptr);  // binds no :name: the kept statement must not repeat "a"
  QueueInsert(3, "c");
  ASSERT_EQ(db->Transaction(), 0);
  EXPECT_EQ(Rows(), "1=a 2=NULL 3=c ");
  EXPECT_EQ(db->Connection()->Statements().Size(), 1u);
  EXPECT_EQ(OpenStatements(), 1);

  // A later transaction of the same text takes the same statement again.
  QueueInsert(4, "d");
  ASSERT_EQ(db->Transaction(), 0);
  EXPECT_EQ(Rows(), "1=a 2=NULL 3=c 4=d ");
  EXPECT_EQ(OpenStatements(), 1);
}

// A kept statement binds the statement's own names in its order by position and looks any other
// binding up by name; each binding order and name below must land where SQLite's own lookup puts
// it, whatever the rows before it bound.
TEST_F(TransactionQueueTest, KeptStatementsFindParametersByNameInAnyOrder) {
  using Binding = std::pair<std::string, std::int64_t>;
  const std::vector<std::vector<Binding>> rows = {
      {{":id", 1}, {":name", 11}},                    // the statement's own order
      {{":name", 12}, {":id", 2}},                    // reversed
      {{":nope", 99}, {":id", 3}, {":name", 13}},     // an unknown name is skipped
      {{std::string(":id\0zz", 6), 4}, {":name", 14}},  // SQLite reads the name up to the NUL
      {{"", 98}, {":id", 5}},                         // an empty name is no statement's
      {{":id", 6}, {":name", 16}, {":name", 97}},     // one name twice: refused (Misuse)
      {{":id", 7}},                                   // a prefix of the statement's names
      {{":id", 8}, {":name", 18}},                    // its order again, after all of the above
  };
  for (const auto& row : rows) {
    SQLiteCommand* command = db->CreateCommand("INSERT INTO t (id, name) VALUES (:id, :name)");
    for (const auto& [name, value] : row) command->BindInt64Parameter(name, value);
    db->QueueCommand(command);
  }
  ASSERT_EQ(db->Transaction(), 1);
  EXPECT_TRUE(log.Has("Conflict binding index for SQLiteParameter"));
  ASSERT_EQ(Count(), 0);
  // Without the refused row, the rest commit.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 5) continue;
    SQLiteCommand* command = db->CreateCommand("INSERT INTO t (id, name) VALUES (:id, :name)");
    for (const auto& [name, value] : rows[i]) command->BindInt64Parameter(name, value);
    db->QueueCommand(command);
  }
  ASSERT_EQ(db->Transaction(), 0);
  QueryData* data = db->Query("SELECT id, coalesce(name, 'NULL') FROM t ORDER BY id");
  std::string out;
  for (int row = 0; row < data->Rows; ++row) {
    const SQLiteValue& name = data->GetData(row, 1);
    out += std::to_string(std::get<std::int64_t>(data->GetData(row, 0))) + "=" +
           (std::holds_alternative<std::int64_t>(name) ? std::to_string(std::get<std::int64_t>(name))
                                                        : std::get<std::string>(name)) +
           " ";
  }
  data->Release();
  EXPECT_EQ(out, "1=11 2=12 3=13 4=14 5=NULL 7=NULL 8=18 ");
  EXPECT_EQ(db->Connection()->Statements().Size(), 1u);
}

TEST_F(TransactionQueueTest, KeptStatementsAreBoundedAndGoneWithTheirConnection) {
  const std::size_t texts = StatementCache::kCapacity + 8;
  for (std::size_t i = 0; i < texts; ++i) {
    db->QueueCommand(db->CreateCommand("INSERT INTO t (id, name) VALUES (" + std::to_string(i) + ", 'x')"));
  }
  ASSERT_EQ(db->Transaction(), 0);
  EXPECT_EQ(Count(), static_cast<std::int64_t>(texts));
  EXPECT_EQ(db->Connection()->Statements().Size(), StatementCache::kCapacity);
  EXPECT_EQ(OpenStatements(), static_cast<int>(StatementCache::kCapacity));

  // A second Open replaces the connection; Close ends it. Neither leaves a statement behind
  // (sqlite3_close would refuse, a leak check would report one) nor logs a failure.
  ASSERT_TRUE(db->Open());
  EXPECT_EQ(db->Connection()->Statements().Size(), 0u);
  QueueInsert(100, "y");
  ASSERT_EQ(db->Transaction(), 0);
  db->Close();
  EXPECT_FALSE(log.Has("[DB]: Close failed"));
  ASSERT_TRUE(db->Open());
  EXPECT_EQ(Count(), static_cast<std::int64_t>(texts) + 1);
}

TEST_F(TransactionQueueTest, FailuresOnAKeptStatementRollBackAndLeaveItUsable) {
  struct Case {
    const char* what;
    std::function<void()> queueFailure;
  };
  const std::vector<Case> cases = {
      {"duplicate key", [this] { QueueInsert(1, "again"); }},
      {"row-returning statement",
       [this] { db->QueueCommand(db->CreateCommand("SELECT id FROM t")); }},
      {"conflicting parameters",
       [this] {
         SQLiteCommand* command = db->CreateCommand("INSERT INTO t (id, name, data) VALUES (:id, :name, :data)");
         command->BindInt64Parameter(":id", 7);
         command->BindInt64Parameter(":id", 8);
         db->QueueCommand(command);
       }},
  };
  QueueInsert(1, "first");
  ASSERT_EQ(db->Transaction(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueueInsert(2, "rolled back");
    c.queueFailure();
    QueueInsert(3, "never run");
    EXPECT_EQ(db->Transaction(), 1);
    EXPECT_EQ(Rows(), "1=first ");
    EXPECT_FALSE(db->NeedTransaction());
  }
  QueueInsert(2, "second");
  ASSERT_EQ(db->Transaction(), 0);
  EXPECT_EQ(Rows(), "1=first 2=second ");

  // A kept statement follows a changed schema (SQLite prepares it again) and fails cleanly once
  // its table is gone.
  ASSERT_EQ(db->Execute("DROP TABLE t"), 0);
  ASSERT_EQ(db->Execute("CREATE TABLE t (extra TEXT, data BLOB, name TEXT, id INTEGER PRIMARY KEY)"), 0);
  QueueInsert(5, "after change");
  ASSERT_EQ(db->Transaction(), 0);
  EXPECT_EQ(Rows(), "5=after change ");
  ASSERT_EQ(db->Execute("DROP TABLE t"), 0);
  QueueInsert(6, "no table");
  EXPECT_EQ(db->Transaction(), 3);
}

TEST_F(TransactionQueueTest, QueuedCommandsStayWithinTheirByteBound) {
  // 320 commands of 16 KiB each hold about 5 MiB, well past the bound.
  constexpr int kCommands = 320;
  constexpr std::size_t kBlob = 16 * 1024;
  std::size_t highest = 0;
  for (int i = 0; i < kCommands; ++i) {
    QueueInsert(i, "row", kBlob);
    highest = std::max(highest, db->PendingBytes());
    ASSERT_TRUE(db->NeedTransaction());
  }
  EXPECT_LE(highest, SQLiteDatabase::kPendingBytesLimit);
  EXPECT_GT(highest, SQLiteDatabase::kPendingBytesLimit / 2);
  ASSERT_EQ(db->Transaction(), 0);
  EXPECT_FALSE(db->NeedTransaction());
  EXPECT_EQ(Count(), kCommands);
  QueryData* total = db->Query("SELECT sum(length(data)) FROM t");
  EXPECT_EQ(std::get<std::int64_t>(total->GetData(0, 0)), static_cast<std::int64_t>(kCommands * kBlob));
  total->Release();
}

TEST_F(TransactionQueueTest, ATransactionBegunEarlyStillRollsBackAsOne) {
  constexpr std::size_t kBlob = 16 * 1024;
  const int pastTheBound = static_cast<int>(SQLiteDatabase::kPendingBytesLimit / kBlob) + 10;

  // A failure after the early start rolls back everything, also what ran before it; later
  // commands are discarded unrun and go back to the pool, and Transaction() reports the class.
  for (int i = 0; i < pastTheBound; ++i) QueueInsert(i, "row", kBlob);
  ASSERT_TRUE(db->Connection()->IsInTransaction());
  QueueInsert(0, "duplicate", kBlob);
  for (int i = 0; i < pastTheBound; ++i) QueueInsert(1000 + i, "after the failure", kBlob);
  const std::size_t freeBefore = SQLiteCommand::Pool().FreeCount();
  QueueInsert(5000, "after the failure");
  EXPECT_EQ(SQLiteCommand::Pool().FreeCount(), freeBefore);
  EXPECT_TRUE(db->NeedTransaction());
  EXPECT_EQ(db->Transaction(), 1);
  EXPECT_FALSE(db->NeedTransaction());
  EXPECT_EQ(Count(), 0);

  // The database works normally afterwards.
  QueueInsert(1, "one");
  ASSERT_EQ(db->Transaction(), 0);
  EXPECT_EQ(Rows(), "1=one ");

  // Closing while the early transaction is open discards it like any queued command.
  for (int i = 0; i < pastTheBound; ++i) QueueInsert(10 + i, "row", kBlob);
  ASSERT_TRUE(db->Connection()->IsInTransaction());
  db->Close();
  EXPECT_FALSE(db->NeedTransaction());
  EXPECT_FALSE(log.Has("[DB]: Close failed"));
  ASSERT_TRUE(db->Open());
  EXPECT_EQ(Rows(), "1=one ");
}

}  // namespace
}  // namespace SQLiteHelper
