// 100,000 inserts of one SQL text with bound parameters inside one transaction: queued
// SQLiteCommands run by SQLiteDatabase::Transaction, in interleaved pairs against two loops
// written directly against the sqlite3 C API on the same SQLCipher build and keyed database:
//  - "prepare once, reset per row" (one statement, rebound and reset for each row): what a
//    careful user of the C API writes for a batch of one statement, and the target's baseline;
//  - "prepare per row" (prepare, bind, step, finalise for each row): the same statements as a
//    command made per row would run without any reuse.
//
// Heap use per statement in steady state is counted two ways: C++ allocations (a replaced
// operator new, counted over the timed round) and SQLite's own allocations (xMalloc and xRealloc
// calls of a wrapper installed with sqlite3_config(SQLITE_CONFIG_MALLOC) before SQLite starts),
// each divided by the rows of the round. Both sides use the same file format (page size,
// HMAC, key derivation), checked before measuring. The statement stopwatch of test builds is off, as in a
// release build.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/log.h"
#include "host/common/config.h"
#include "host/storage/sqlite_database.h"


namespace {

std::atomic<std::uint64_t> g_sqliteAllocations{0};
sqlite3_mem_methods g_defaultSqliteMemory;

void* CountingSqliteMalloc(int n) {
  g_sqliteAllocations.fetch_add(1, std::memory_order_relaxed);
  return g_defaultSqliteMemory.xMalloc(n);
}
void* CountingSqliteRealloc(void* p, int n) {
  g_sqliteAllocations.fetch_add(1, std::memory_order_relaxed);
  return g_defaultSqliteMemory.xRealloc(p, n);
}

void InstallSqliteAllocationCounter() {
  sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_defaultSqliteMemory);
  static sqlite3_mem_methods counting = g_defaultSqliteMemory;
  counting.xMalloc = CountingSqliteMalloc;
  counting.xRealloc = CountingSqliteRealloc;
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &counting) != SQLITE_OK) std::fprintf(stderr, "cannot count SQLite allocations\n");
}

constexpr int kRows = 100000;
constexpr const char* kInsert = "INSERT INTO item (id, name, score) VALUES (:id, :name, :score)";
constexpr const char* kCreate = "CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT, score REAL)";

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    v.reserve(kRows);
    for (int i = 0; i < kRows; ++i) v.push_back("item-name-" + std::to_string(i));
    return v;
  }();
  return names;
}

std::filesystem::path BenchDirectory() {
  static const std::filesystem::path dir = [] {
    char pattern[] = "/tmp/vorlan-storage-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::filesystem::path(made ? made : "/tmp");
  }();
  return dir;
}

std::string Passphrase() { return SQLiteHelper::SQLiteDatabase::Password(); }

void UseExampleConfig() {
  std::string error;
  auto config = vorlan::Config::LoadFile(VORLAN_SOURCE_DIR "/vorlan.example.toml", &error);
  if (!config || config->GetString("storage.database_passphrase").empty()) {
    std::fprintf(stderr, "storage bench: no passphrase in vorlan.example.toml: %s\n", error.c_str());
    std::exit(1);
  }
  // Release builds run without the statement stopwatch; so does the measured path.
  config->testMode = false;
  vorlan::Config::SetCurrent(std::move(*config));
}

// Per-statement allocation figures of the last timed round.
void ReportAllocations(benchmark::State& state, std::uint64_t cpp, std::uint64_t sqlite) {
  state.counters["cpp_allocs_per_stmt"] = static_cast<double>(cpp) / kRows;
  state.counters["sqlite_allocs_per_stmt"] = static_cast<double>(sqlite) / kRows;
}

void BM_SQLiteCommandTransaction(benchmark::State& state) {
  auto db = std::make_unique<SQLiteHelper::SQLiteDatabase>((BenchDirectory() / "command.db").string());
  if (!db->Open()) {
    state.SkipWithError("open failed");
    return;
  }
  const auto& names = Names();
  std::uint64_t cpp = 0;
  std::uint64_t sqlite = 0;
  for (auto _ : state) {
    state.PauseTiming();
    db->Execute("DROP TABLE IF EXISTS item");
    db->Execute(kCreate);
    const std::uint64_t cppBefore = vorlan::bench::CppAllocations();
    const std::uint64_t sqliteBefore = g_sqliteAllocations.load();
    state.ResumeTiming();

    for (int i = 0; i < kRows; ++i) {
      SQLiteHelper::SQLiteCommand* command = db->CreateCommand(kInsert);
      command->BindInt64Parameter(":id", i);
      command->BindTextParameter(":name", names[static_cast<std::size_t>(i)]);
      command->BindRealParameter(":score", i * 0.5);
      db->QueueCommand(command);
    }
    if (db->Transaction() != 0) state.SkipWithError("transaction failed");

    state.PauseTiming();
    cpp = vorlan::bench::CppAllocations() - cppBefore;
    sqlite = g_sqliteAllocations.load() - sqliteBefore;
    state.ResumeTiming();
  }
  ReportAllocations(state, cpp, sqlite);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
  db->Close();
}

struct RawDatabase {
  sqlite3* db = nullptr;
  explicit RawDatabase(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_busy_timeout(db, 1000);
    char* key = sqlite3_mprintf("pragma key = %Q", Passphrase().c_str());
    sqlite3_exec(db, key, nullptr, nullptr, nullptr);
    sqlite3_free(key);
    // The file format SQLiteConnection pins (page size, HMAC and key derivation), so both sides
    // encrypt the same pages the same way; main() checks that the two agree.
    for (const char* pragma : {"PRAGMA cipher_compatibility = 3", "PRAGMA cipher_page_size = 1024",
                               "PRAGMA kdf_iter = 64000", "PRAGMA cipher_use_hmac = ON",
                               "PRAGMA cipher_hmac_algorithm = HMAC_SHA1",
                               "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1"}) {
      sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "pragma temp_store = 2;", nullptr, nullptr, nullptr);
  }
  // SQLiteDatabase::Close vacuums, which leaves the next run a file without free pages; the raw
  // side does the same so that both start each run from the same file state.
  ~RawDatabase() {
    sqlite3_exec(db, "vacuum", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
  }
  bool Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

// The first column of the first row of a statement, as text ("" when there is none).
std::string FirstText(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string text;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* value = sqlite3_column_text(stmt, 0);
    if (value != nullptr) text = reinterpret_cast<const char*>(value);
  }
  sqlite3_finalize(stmt);
  return text;
}

// A baseline on another page size or HMAC would measure other work; stop rather than compare.
bool SameCipherSettings() {
  SQLiteHelper::SQLiteDatabase ours((BenchDirectory() / "settings-ours.db").string());
  RawDatabase raw((BenchDirectory() / "settings-raw.db").string());
  if (!ours.Open()) return false;
  for (const char* pragma : {"PRAGMA cipher_page_size", "PRAGMA kdf_iter", "PRAGMA cipher_use_hmac",
                             "PRAGMA cipher_hmac_algorithm", "PRAGMA cipher_kdf_algorithm"}) {
    const std::string a = FirstText(ours.Connection()->Handle(), pragma);
    const std::string b = FirstText(raw.db, pragma);
    if (a != b) {
      std::fprintf(stderr, "storage bench: %s reads %s for SQLiteDatabase but %s for the raw loops\n", pragma,
                   a.c_str(), b.c_str());
      return false;
    }
  }
  ours.Close();
  return true;
}

void BM_RawApiTransaction(benchmark::State& state) {
  RawDatabase raw((BenchDirectory() / "raw.db").string());
  const auto& names = Names();
  std::uint64_t cpp = 0;
  std::uint64_t sqlite = 0;
  for (auto _ : state) {
    state.PauseTiming();
    raw.Exec("DROP TABLE IF EXISTS item");
    raw.Exec(kCreate);
    const std::uint64_t cppBefore = vorlan::bench::CppAllocations();
    const std::uint64_t sqliteBefore = g_sqliteAllocations.load();
    state.ResumeTiming();

    bool ok = raw.Exec("begin transaction");
    for (int i = 0; i < kRows && ok; ++i) {
      sqlite3_stmt* stmt = nullptr;
      ok = sqlite3_prepare_v2(raw.db, kInsert, -1, &stmt, nullptr) == SQLITE_OK;
      const std::string& name = names[static_cast<std::size_t>(i)];
      sqlite3_bind_int64(stmt, 1, i);
      sqlite3_bind_text(stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_double(stmt, 3, i * 0.5);
      ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
      sqlite3_finalize(stmt);
    }
    ok = ok && raw.Exec("commit");
    if (!ok) state.SkipWithError(sqlite3_errmsg(raw.db));

    state.PauseTiming();
    cpp = vorlan::bench::CppAllocations() - cppBefore;
    sqlite = g_sqliteAllocations.load() - sqliteBefore;
    state.ResumeTiming();
  }
  ReportAllocations(state, cpp, sqlite);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}

void BM_RawApiReusedStatement(benchmark::State& state) {
  RawDatabase raw((BenchDirectory() / "reused.db").string());
  const auto& names = Names();
  std::uint64_t cpp = 0;
  std::uint64_t sqlite = 0;
  for (auto _ : state) {
    state.PauseTiming();
    raw.Exec("DROP TABLE IF EXISTS item");
    raw.Exec(kCreate);
    const std::uint64_t cppBefore = vorlan::bench::CppAllocations();
    const std::uint64_t sqliteBefore = g_sqliteAllocations.load();
    state.ResumeTiming();

    bool ok = raw.Exec("begin transaction");
    sqlite3_stmt* stmt = nullptr;
    ok = ok && sqlite3_prepare_v2(raw.db, kInsert, -1, &stmt, nullptr) == SQLITE_OK;
    for (int i = 0; i < kRows && ok; ++i) {
      const std::string& name = names[static_cast<std::size_t>(i)];
      sqlite3_bind_int64(stmt, 1, i);
      sqlite3_bind_text(stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_double(stmt, 3, i * 0.5);
      ok = sqlite3_step(stmt) == SQLITE_DONE;
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    ok = ok && raw.Exec("commit");
    if (!ok) state.SkipWithError(sqlite3_errmsg(raw.db));

    state.PauseTiming();
    cpp = vorlan::bench::CppAllocations() - cppBefore;
    sqlite = g_sqliteAllocations.load() - sqliteBefore;
    state.ResumeTiming();
  }
  ReportAllocations(state, cpp, sqlite);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}

}  // namespace

int main(int argc, char** argv) {
  InstallSqliteAllocationCounter();
  engine::Log::SetStderr(false);
  UseExampleConfig();
  if (!SameCipherSettings()) return 1;
  const auto tune = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
  };
  vorlan::bench::RegisterPairs("TransactionVsReusedStatement", &BM_SQLiteCommandTransaction,
                               &BM_RawApiReusedStatement, {}, vorlan::bench::kDefaultPairs, tune);
  vorlan::bench::RegisterPairs("TransactionVsPreparePerRow", &BM_SQLiteCommandTransaction, &BM_RawApiTransaction, {},
                               vorlan::bench::kDefaultPairs, tune);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("Transaction / raw C API, prepare once and reset per row", "TransactionVsReusedStatement",
                      "at least 0.85");
  reporter.PrintRatio("Transaction / raw C API, prepare per row", "TransactionVsPreparePerRow", "none (reference)");
  std::printf("Transaction per statement: %.3f SQLite allocations (target at most 4), %.3f C++ allocations (target 0)\n",
              reporter.Counter("TransactionVsReusedStatement", "sqlite_allocs_per_stmt"),
              reporter.Counter("TransactionVsReusedStatement", "cpp_allocs_per_stmt"));
  std::error_code ec;
  std::filesystem::remove_all(BenchDirectory(), ec);
  benchmark::Shutdown();
  return 0;
}
