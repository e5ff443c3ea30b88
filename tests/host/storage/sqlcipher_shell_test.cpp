// Interoperability with the sqlcipher command-line shell, an independent user of the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/storage/sqlite_database.h"
#include "storage_test_support.h"

namespace SQLiteHelper {
namespace {

using vorlan::testing::kTestPassphrase;
using vorlan::testing::StorageTest;

constexpr const char* kShell = "/usr/bin/sqlcipher";

class SqlcipherShellTest : public StorageTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing shell fails the test
    // instead of passing unnoticed.
    ASSERT_TRUE(std::filesystem::exists(kShell)) << "the sqlcipher shell is missing (scripts/setup.sh installs it)";
  }

  // Runs the shell on the file with the script on its standard input (so no key appears on a
  // command line) and returns what it printed, errors included.
  std::string RunShell(const std::filesystem::path& file, const std::string& script) {
    const std::filesystem::path out = dir.path() / "shell-output.txt";
    // Error output is merged into the same file, which lets the tests compare messages and rows
    // alike.
    const std::string command = std::string(kShell) + " -batch '" + file.string() + "' > '" + out.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "w");
    EXPECT_NE(pipe, nullptr);
    // The EXPECT above records the failure but does not stop the function, and fwrite on a null
    // stream would crash.
    if (pipe == nullptr) return {};
    std::fwrite(script.data(), 1, script.size(), pipe);
    // Closing the pipe ends the script and waits for the shell to exit, so the output file is
    // complete when it is read.
    pclose(pipe);
    return vorlan::testing::ReadBytes(out);
  }

  static std::string KeyStatement() { return "PRAGMA key = '" + std::string(kTestPassphrase) + "';\n"; }
};

TEST_F(SqlcipherShellTest, ShellReadsWhatTheHostWrote) {
  auto db = SQLiteDatabase::Create("host-written.db");
  ASSERT_TRUE(db->Open());
  ASSERT_TRUE(db->CreateTable("item", {{"id", "INTEGER", true}, {"name", "TEXT", false}}));
  // A plain word, one with a single quote and one of three UTF-8 bytes check that bound text
  // reaches the file unchanged.
  const char* names[] = {"shell", "it's", "\xe5\xb3\xb6"};
  for (int i = 0; i < 3; ++i) {
    SQLiteCommand* command = db->CreateCommand("INSERT INTO item VALUES (@id, @name)");
    command->BindInt32Parameter("@id", i + 1);
    command->BindTextParameter("@name", names[i]);
    // From here the queue owns the command; nothing is inserted until Transaction runs.
    db->QueueCommand(command);
  }
  ASSERT_EQ(db->Transaction(), 0);
  db->Close();

  EXPECT_EQ(RunShell(db->DatabasePath(), KeyStatement() + "SELECT id, name FROM item ORDER BY id;\n"),
            "1|shell\n2|it's\n3|\xe5\xb3\xb6\n");
  // Without the passphrase the shell cannot read it.
  EXPECT_NE(RunShell(db->DatabasePath(), "SELECT count(*) FROM item;\n").find("file is encrypted or is not a database"),
            std::string::npos);
}

TEST_F(SqlcipherShellTest, HostReadsWhatTheShellWrote) {
  const std::filesystem::path file = DataFile("shell-written.db");
  const std::string printed = RunShell(file, KeyStatement() +
                                                 "CREATE TABLE score (player TEXT, points INTEGER, ratio REAL);\n"
                                                 "INSERT INTO score VALUES ('ana', 12, 0.5), ('bo''b', 7, 1.25);\n");
  // These statements return no rows, so any output would be an error message.
  ASSERT_EQ(printed, "");

  auto db = SQLiteDatabase::Create("shell-written.db");
  ASSERT_TRUE(db->Open());
  QueryData* data = db->Query("SELECT player, points, ratio FROM score ORDER BY points");
  ASSERT_EQ(data->Error, 0);
  ASSERT_EQ(data->Rows, 2);
  // Sorting by points puts the row with 7 ahead of the one with 12. The doubled quote in the
  // script is stored as one.
  EXPECT_EQ(data->GetData(0, 0), SQLiteValue(std::string("bo'b")));
  EXPECT_EQ(data->GetData(0, 1), SQLiteValue(std::int64_t{7}));
  EXPECT_EQ(data->GetData(0, 2), SQLiteValue(1.25));
  EXPECT_EQ(data->GetData(1, 0), SQLiteValue(std::string("ana")));
  data->Release();
  // "added" is not in the shell's table, so SyncTable has to alter a file that it did not create.
  EXPECT_TRUE(db->SyncTable("score", {{"player", "TEXT", false}, {"points", "INTEGER", false},
                                      {"ratio", "REAL", false}, {"added", "TEXT", false}}));
  db->Close();
  // "2|1" means two rows, at least one of them with NULL in the new column.
  EXPECT_EQ(RunShell(file, KeyStatement() + "SELECT count(*), max(added IS NULL) FROM score;\n"), "2|1\n");
}

}  // namespace
}  // namespace SQLiteHelper
