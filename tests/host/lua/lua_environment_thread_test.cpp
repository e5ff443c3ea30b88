/*
 * Runs the preparation of a Lua environment from packs held in memory and checks its state, error
 * text, log lines and the Lua globals it leaves behind. A test adjusts the pack source or the
 * entry chunk, calls LuaInit, drives frames with RunToEnd and then reads the result.
 * Configuration, the name map, the loader's file list and the paths are static state shared by the
 * whole process, so the fixture sets them up again for each test. The concurrency test at the top
 * needs no environment and works on a bare LuaModuleSet.
 */
#include "host/lua/lua_environment_thread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "fixtures/engine_fixture.h"
#include "host/common/config.h"
#include "host/content/cdn_loader.h"
#include "host/content/crypt.h"
#include "host/content/path_helper.h"
#include "host/lua/lua_file_pack.h"

namespace vorlan::testing {
namespace {

// The entry chunk: loads "Game" from the packs and defines the globals the preparation calls.
constexpr const char* kEntry = R"(
game = require 'Game'
function RequireLuaMainThread() order = (order or '') .. 'R' end
function InitGMThreaded() order = (order or '') .. 'T' end
function InitGMMainThread() order = (order or '') .. 'M' end
)";

// The scrambling covers the whole buffer, entry count included, so nothing can be read from the
// result before it is undone. Entries are written in the order given.
std::string ScrambledPack(std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::ostringstream out;
  LuaFilePack::WriteInt(out, static_cast<std::int32_t>(entries.size()));
  for (const auto& [name, body] : entries) {
    LuaFilePack::WriteString(out, name);
    LuaFilePack::WriteInt(out, static_cast<std::int32_t>(body.size()));
    out << body;
  }
  std::string bytes = out.str();
  Crypt::CryptBytes(bytes);
  return bytes;
}

// An unpacked set is indexed by its first lookup, which in the boot runs on the worker; lookups,
// counts and walks from several threads at once must all see the whole index.
TEST(LuaModuleSetThreadsTest, FirstLookupsFromSeveralThreadsSeeTheWholeIndex) {
  std::ostringstream out;
  constexpr int kModules = 20000;
  LuaFilePack::WriteInt(out, kModules);
  for (int i = 0; i < kModules; ++i) {
    LuaFilePack::WriteString(out, "M" + std::to_string(i));
    LuaFilePack::WriteInt(out, 1);
    out << static_cast<char>('a' + i % 26);
  }
  const std::string pack = out.str();
  // Only the first lookup builds the index, so each round needs a fresh set; a reused one would be
  // indexed already and there would be nothing to race for.
  for (int round = 0; round < 5; ++round) {
    LuaModuleSet set;
    LuaFilePack::Unpack(pack, set);
    // The threads see the set through a const reference, so the index has to be built behind const
    // methods.
    const LuaModuleSet& shared = set;
    // One slot per thread: each thread writes only wrong[t], so the counters need no lock, and
    // they are read only after the joins.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&shared, &wrong, t] {
        // Thread 3 enters through size() while the others start with Find, so both ways of
        // triggering the index compete.
        if (t == 3 && shared.size() != kModules) ++wrong[t];
        // Starting at t with a step of 7 gives the threads separate names: thread 0 looks up M0,
        // M7, M14, thread 1 looks up M1, M8, M15.
        for (int i = t; i < kModules; i += 7) {
          const auto body = shared.Find("M" + std::to_string(i));
          // The body can be worked out from the number: module 27 holds 'b', because 27 % 26 is 1.
          // A missing module and a wrong body both count as errors.
          if (!body || *body != std::string(1, static_cast<char>('a' + i % 26))) ++wrong[t];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0)) << "round " << round;
  }
}

// The bool parameter goes into m_initInMainThread, so each TEST_P body has to hold for both ways
// of running the preparation.
class LuaEnvironmentThreadTest : public EngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    std::string error;
    auto config = Config::Parse("[content]\ncontent_key = \"" + std::string(61, 'q') + "\"\n", "test.toml", &error);
    ASSERT_TRUE(config) << error;
    Config::SetCurrent(std::move(*config));
    // The name map outlives a component, and only the first preparation fills it; without this
    // reset a test would see the names of an earlier one.
    LuaEnvironmentThread::ResetNameMapForTests();
    PathHelper::Init();  // this test's writable directory, not an earlier test's
    CDNLoader::Clear();
    source = std::make_shared<MemoryPackSource>();
    source->texts[LuaEnvironmentThread::kBasePack] =
        ScrambledPack({{"Game", "return 'base game'"}, {"UI.Main.MainWindow", "return 'window'"}});
    auto* object = engine::SceneObject::Create("LuaEnv");
    // The object stays inactive until the entry code, the thread mode and the pack source are set,
    // so activation finds a configured component.
    object->SetActive(false);
    thread = object->AddComponent<LuaEnvironmentThread>();
    thread->m_entryCode = kEntry;
    thread->m_initInMainThread = GetParam();
    thread->SetPackSource(source);
    object->SetActive(true);
  }
  void TearDown() override {
    CDNLoader::Clear();
    Config::SetCurrent(Config());
  }
  // Runs frames until the preparation ends (bounded; worker threads get real time to finish).
  void RunToEnd() {
    // The bound turns a hang into a failed state check in the calling test: after 5000 frames the
    // state is still Running and the loop simply ends.
    for (int i = 0; i < 5000 && thread->state() == LuaEnvironmentThread::State::Running; ++i) {
      Frame();
      // With worker threads the work goes on outside Frame(), so without the pause the 5000 frames
      // could be used up before the workers finish.
      if (!thread->m_initInMainThread) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Call this only after a successful preparation: luaEnv() is null after a failed one.
  std::string Global(const char* name) { return thread->luaEnv()->GetGlobal<std::string>(name); }

  // The component reads from this same object, so a change to its texts takes effect at the next
  // LuaInit.
  std::shared_ptr<MemoryPackSource> source;
  LuaEnvironmentThread* thread = nullptr;
};

TEST_P(LuaEnvironmentThreadTest, PreparesTheEnvironment) {
  EXPECT_EQ(thread->state(), LuaEnvironmentThread::State::NotStarted);
  ASSERT_TRUE(thread->LuaInit());
  EXPECT_EQ(thread->task(), "LuaInit");
  RunToEnd();
  ASSERT_EQ(thread->state(), LuaEnvironmentThread::State::Succeeded) << thread->error();
  EXPECT_EQ(Global("game"), "base game");
  // Each function appends its letter, so the string records the call order: RequireLuaMainThread,
  // InitGMThreaded, InitGMMainThread. It must be the same in both thread modes.
  EXPECT_EQ(Global("order"), "RTM");
  EXPECT_TRUE(thread->luaEnv()->Load("return json.encode({1})", "=t").Call<std::string>() == "[1]");
  // The key is the last part of the module name plus ".lua", and the value is the full name with
  // slashes: "UI.Main.MainWindow" is found under "MainWindow.lua". A name that is not in the map
  // comes back unchanged.
  EXPECT_EQ(thread->GetLuaPathByDictionary("MainWindow.lua"), "UI/Main/MainWindow");
  EXPECT_EQ(thread->GetLuaPathByDictionary("Unknown.lua"), "Unknown.lua");
  EXPECT_TRUE(log.Has("End time stamp LuaInit"));
}

TEST_P(LuaEnvironmentThreadTest, SecondLuaInitWhileRunningIsRefused) {
  source->texts.erase(LuaEnvironmentThread::kBasePack);
  // An answer that never comes keeps the preparation running.
  class Never : public LuaPackSource {
    // Both callbacks are dropped without being called, so the preparation waits for its pack for
    // as long as the test runs.
    void LoadText(const std::string&, std::function<void(std::optional<std::string>)>) override {}
    void HasLocation(const std::string&, std::function<void(bool)>) override {}
  };
  thread->SetPackSource(std::make_shared<Never>());
  ASSERT_TRUE(thread->LuaInit());
  Frame();
  // The refusal is a false return and a log line; the preparation already under way stays Running.
  EXPECT_FALSE(thread->LuaInit());
  EXPECT_TRUE(log.Has("LuaEnvironment thread(LuaInit) is running, can not start."));
  EXPECT_EQ(thread->state(), LuaEnvironmentThread::State::Running);
}

TEST_P(LuaEnvironmentThreadTest, UpdatePackAndLocalFileWinInThatOrder) {
  // "Game" is in both packs, "Extra" only in this one, and the main window only in the base pack
  // and on disk, so each check below has a different source as its winner.
  source->texts[LuaEnvironmentThread::kUpdatePack] =
      ScrambledPack({{"Game", "return 'updated game'"}, {"Extra", "return 'extra'"}});
  // A listed local content file beats both packs.
  const std::filesystem::path cdn = PathHelper::GetCdnPath();
  std::filesystem::create_directories(cdn / "UI" / "Main");
  std::string local = "return 'local window'";
  // The local file is scrambled on its own, like a pack, because the loader expects content files
  // in that form.
  Crypt::CryptBytes(local);
  std::ofstream(cdn / "UI" / "Main" / "MainWindow.lua.bytes", std::ios::binary) << local;
  CDNLoader::AddFile("UI/Main/MainWindow.lua.bytes", "1");
  thread->MarkOutOfDate();

  ASSERT_TRUE(thread->LuaInit());
  RunToEnd();
  ASSERT_EQ(thread->state(), LuaEnvironmentThread::State::Succeeded) << thread->error();
  EXPECT_EQ(Global("game"), "updated game");
  // The base pack's body for this module returns 'window', so this answer can only come from the
  // file on disk.
  EXPECT_EQ(thread->luaEnv()->Load("return require 'UI.Main.MainWindow'", "=t").Call<std::string>(), "local window");
  EXPECT_EQ(thread->luaEnv()->Load("return require 'Extra'", "=t").Call<std::string>(), "extra");
  EXPECT_FALSE(thread->outOfDate());  // an update pack clears it
}

TEST_P(LuaEnvironmentThreadTest, WithoutUpdatePackOutOfDateKeepsItsValue) {
  thread->MarkOutOfDate();
  ASSERT_TRUE(thread->LuaInit());
  RunToEnd();
  ASSERT_EQ(thread->state(), LuaEnvironmentThread::State::Succeeded) << thread->error();
  EXPECT_TRUE(thread->outOfDate());
}

TEST_P(LuaEnvironmentThreadTest, NameMapIsBuiltByTheFirstPreparationOnly) {
  ASSERT_TRUE(thread->LuaInit());
  RunToEnd();
  // The new base pack drops the main window and adds a unit. The map from the first run still
  // answers for the window, while "Unit.lua" comes back unchanged because it was never entered.
  source->texts[LuaEnvironmentThread::kBasePack] =
      ScrambledPack({{"Game", "return 'g'"}, {"Game.Battle.Unit", "return 1"}});
  ASSERT_TRUE(thread->LuaInit());
  RunToEnd();
  ASSERT_EQ(thread->state(), LuaEnvironmentThread::State::Succeeded) << thread->error();
  EXPECT_EQ(thread->GetLuaPathByDictionary("MainWindow.lua"), "UI/Main/MainWindow");
  EXPECT_EQ(thread->GetLuaPathByDictionary("Unit.lua"), "Unit.lua");
}

TEST_P(LuaEnvironmentThreadTest, ErrorInTheEntryChunkFailsThePreparation) {
  thread->m_entryCode = "local x = nil\nreturn x.field";
  ASSERT_TRUE(thread->LuaInit());
  RunToEnd();
  EXPECT_EQ(thread->state(), LuaEnvironmentThread::State::Failed);
  EXPECT_EQ(thread->luaEnv(), nullptr);
  const std::string& error = thread->error();
  // The error text is the Lua message, then "\r\n", then the traceback. Searching for the
  // traceback from the split onwards checks that order as well.
  const auto split = error.find("\r\n");
  ASSERT_NE(split, std::string::npos) << error;
  EXPECT_NE(error.substr(0, split).find("attempt to index a nil value"), std::string::npos) << error;
  EXPECT_NE(error.find("stack traceback:", split), std::string::npos) << error;
  EXPECT_TRUE(log.Has("attempt to index a nil value"));
  // The end stamp belongs to a successful run, so its absence shows that the preparation stopped
  // early.
  EXPECT_FALSE(log.Has("End time stamp LuaInit"));
}

TEST_P(LuaEnvironmentThreadTest, ErrorInInitGMThreadedFailsThePreparation) {
  // The later definition replaces the one in kEntry, so the chunk itself loads and the error comes
  // only when the preparation calls the function.
  thread->m_entryCode = std::string(kEntry) + "\nfunction InitGMThreaded() error('managers broke') end";
  ASSERT_TRUE(thread->LuaInit());
  RunToEnd();
  EXPECT_EQ(thread->state(), LuaEnvironmentThread::State::Failed);
  EXPECT_EQ(thread->luaEnv(), nullptr);
  EXPECT_NE(thread->error().find("managers broke\r\n"), std::string::npos) << thread->error();
}

TEST_P(LuaEnvironmentThreadTest, MissingOrDamagedBasePackFails) {
  // Twelve bytes hold the count (4), the name length (2), "Game" (4) and half of the body length.
  // The name is complete, so the error can quote it.
  source->texts[LuaEnvironmentThread::kBasePack] = ScrambledPack({{"Game", "return 1"}}).substr(0, 12);
  ASSERT_TRUE(thread->LuaInit());
  RunToEnd();
  EXPECT_EQ(thread->state(), LuaEnvironmentThread::State::Failed);
  EXPECT_NE(thread->error().find("'Game'"), std::string::npos) << thread->error();

  source->texts.erase(LuaEnvironmentThread::kBasePack);
  ASSERT_TRUE(thread->LuaInit());  // a failed preparation may be started again
  RunToEnd();
  EXPECT_EQ(thread->state(), LuaEnvironmentThread::State::Failed);
  EXPECT_NE(thread->error().find("Lua.bytes"), std::string::npos);
}

TEST_P(LuaEnvironmentThreadTest, MissingGlobalFails) {
  // The chunk runs without error but defines none of the three functions. RequireLuaMainThread is
  // the first one needed, so the error names it.
  thread->m_entryCode = "game = require 'Game'";
  ASSERT_TRUE(thread->LuaInit());
  RunToEnd();
  EXPECT_EQ(thread->state(), LuaEnvironmentThread::State::Failed);
  EXPECT_NE(thread->error().find("RequireLuaMainThread"), std::string::npos);
}

// The lookup of InitGMThreaded (on a worker thread when not on the main thread) meets a
// strict-globals guard: the preparation fails with the guard's message, no unprotected error.
TEST_P(LuaEnvironmentThreadTest, RaisingGlobalsMetatableFailsThePreparationCleanly) {
  // Only InitGMThreaded is left undefined, so its lookup is the one that reaches __index and
  // raises instead of giving nil.
  thread->m_entryCode = R"(
    function RequireLuaMainThread() end
    function InitGMMainThread() end
    setmetatable(_G, {__index = function(_, k) error('undefined global ' .. tostring(k), 2) end})
  )";
  ASSERT_TRUE(thread->LuaInit());
  RunToEnd();
  EXPECT_EQ(thread->state(), LuaEnvironmentThread::State::Failed);
  EXPECT_NE(thread->error().find("undefined global InitGMThreaded"), std::string::npos) << thread->error();
}

// Runs each TEST_P twice, with MainThread or WorkerThreads at the end of its name, so a failure
// shows which mode broke.
INSTANTIATE_TEST_SUITE_P(MainAndWorkerThreads, LuaEnvironmentThreadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("MainThread") : std::string("WorkerThreads");
                         });

}  // namespace
}  // namespace vorlan::testing
