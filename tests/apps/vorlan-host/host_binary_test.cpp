// The vorlan-host program at each dead end of the boot, against a devserver on 127.0.0.1: its
// exit status and the "[Boot]" line naming the dead end, and the way past it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "engine/core/file_util.h"
#include "fixtures/dev_config.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/sample_cdn.h"
#include "fixtures/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

// The name of the Lua pack's bundle among the sample's built-in content (the bundle of
// Assets/Scripts/Lua/Lua.bytes); its hash changes with the sample's Lua.
constexpr const char* kLuaBundleName = "125d99a2ca2bad9c_";
// The hotfix's downloaded bundle, as a devserver fault pattern (its hash changes with the Lua).
constexpr const char* kHotfixBundle = "/vorlan_hotfix/local/hotfix/Android/45455c11deccf00b_*";

struct HostRun {
  int status = -1;
  std::string out, err;
};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HostBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = vorlan::test::ServeSampleContent(dir.path());
    ASSERT_TRUE(server);
    Control("/_control/api/gray?rcode=0&folder=hotfix");
    ASSERT_TRUE(engine::WriteFileAtomic(
        dir / "vorlan.toml", vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base())));
    fs::create_directories(dir / "cwd");
  }

  void Control(const std::string& path) {
    httplib::Client client("127.0.0.1", server->port());
    auto result = client.Post(path, "", "text/plain");
    ASSERT_TRUE(result) << path;
    ASSERT_EQ(result->status, 200) << path;
  }

  // Runs the host in dir/cwd with the sample's resources, a data directory of this test and at
  // most `frames` paced frames (the sample game exits by itself once it runs).
  // `during`, when given, runs while the host does (with the path of its stderr, where the log goes).
  HostRun Host(std::vector<std::string> args, const fs::path& appData = VORLAN_BINARY_DIR "/sample-out/app",
           bool withConfig = true, const std::function<void(const fs::path& err)>& during = {}) {
    std::vector<std::string> argv = {VORLAN_HOST_PATH, "--data-dir", (dir / "data").string(), "--app-data",
                                      appData.string(), "--resources", VORLAN_SOURCE_DIR "/sample/resources",
                                      "--frames", "1800"};
    if (withConfig) argv.insert(argv.end(), {"--config", (dir / "vorlan.toml").string()});
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string out = (dir / "host.out").string(), err = (dir / "host.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, (dir / "cwd").c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    HostRun run;
    if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) == 0) {
      if (during) during(err);
      int status = 0;
      ::waitpid(pid, &status, 0);
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
  }

  vorlan::testing::TempDir dir;
  std::unique_ptr<vorlan::test::DevServerRunner> server;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// With the CDN down altogether the built-in content boots (it needs no download); the dead end
// is a hotfix whose bundle cannot be downloaded.
TEST_F(HostBinaryTest, HotfixDownloadFailureStopsAtTheNetworkErrorWindowUnlessARetryFindsItBack) {
  Control(std::string("/_control/fault?path=") + kHotfixBundle + "&fail=100000");
  HostRun down = Host({});
  EXPECT_EQ(down.status, 3) << down.err;
  EXPECT_TRUE(Has(down.out, "[Boot] network error window: the hotfix download failed")) << down.out;
  // The pre-init view's own state, bar and status line.
  EXPECT_TRUE(Has(down.out, "[PreInit] CheckUpdate      [....................]   0%  Checking resources (2/3)"))
      << down.out;
  EXPECT_FALSE(Has(down.out, "[Boot] auto-retry"));

  // Every attempt of the first download of the hotfix bundle (two tries of three requests)
  // fails; the retry's succeeds.
  Control("/_control/reset");
  Control("/_control/api/gray?rcode=0&folder=hotfix");
  Control(std::string("/_control/fault?path=") + kHotfixBundle + "&fail=6");
  HostRun back = Host({"--auto-retry", "1"});
  EXPECT_EQ(back.status, 0) << back.out << back.err;
  EXPECT_TRUE(Has(back.out, "[Boot] network error window")) << back.out;
  EXPECT_TRUE(Has(back.out, "[Boot] auto-retry 1 of 1")) << back.out;
  EXPECT_TRUE(Has(back.out, "[MainWindow] Islands (hotfix)")) << back.out;
}

TEST_F(HostBinaryTest, ABootThatStallsStopsAtItsTimeLimit) {
  // The hotfix trickles in at one byte a second: the download would take an hour.
  Control("/_control/fault?path=/vorlan_hotfix/*&throttle=1");
  HostRun run = Host({"--boot-timeout", "2"});
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_TRUE(Has(run.out, "[Boot] no hand-over to Lua after 2 s (--boot-timeout): stopping")) << run.out;
}

TEST_F(HostBinaryTest, RunScriptEndsWithStatusOneWhenARestartDisposesItsEnvironment) {
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "restart.lua",
                                      "LuaManager.Instance.disposeLuaEnvWhenDestroy = true\n"
                                      "ApplicationManager.Instance:Restart(true)\n"
                                      "while true do coroutine.yield() end\n"));
  HostRun run = Host({"--run", (dir / "restart.lua").string()});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(Has(run.err, "was disposed before the script finished")) << run.err;
}

TEST_F(HostBinaryTest, MissingLuaPackStopsAtTheForceRestartWindow) {
  const fs::path app = dir / "app";
  fs::copy(VORLAN_BINARY_DIR "/sample-out/app", app, fs::copy_options::recursive);
  bool removed = false;
  for (const auto& entry : fs::directory_iterator(app / "content/bundles"))
    if (entry.path().filename().string().starts_with(kLuaBundleName)) removed = fs::remove(entry.path());
  ASSERT_TRUE(removed);
  HostRun run = Host({}, app);
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_TRUE(Has(run.out, "[Boot] force-restart window: force_restart_desc")) << run.out;
  EXPECT_TRUE(Has(run.err, "cannot load the Lua pack")) << run.err;
}

TEST_F(HostBinaryTest, MissingBuiltInContentIsRefusedAtStart) {
  fs::create_directories(dir / "empty");
  HostRun run = Host({}, dir / "empty");
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Has(run.err, "no built-in content: " + (dir / "empty" / "content/catalog.json").string())) << run.err;
}

TEST_F(HostBinaryTest, WithoutConfigurationTheBuiltInDefaultsBoot) {
  // A user's first run: no configuration, nothing cached, and none of the built-in defaults'
  // servers there. The gray check and the catalog check fail, and the built-in content boots.
  HostRun run = Host({}, VORLAN_BINARY_DIR "/sample-out/app", false);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Has(run.err, "vorlan-host: warning: no --config and no vorlan.toml in " + (dir / "cwd").string() +
                               "; running on the built-in development defaults"))
      << run.err;
  EXPECT_TRUE(Has(run.out, "[MainWindow] Islands")) << run.out;
}

// The device language picks the pre-init file: the status lines the host prints are the view's,
// in traditional Chinese.
TEST_F(HostBinaryTest, TraditionalChineseDeviceShowsTraditionalChineseStatusLines) {
  std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
  const std::string empty = "system_language = \"\"";
  ASSERT_NE(config.find(empty), std::string::npos);
  config.replace(config.find(empty), empty.size(), "system_language = \"zh_TW\"");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", config));
  HostRun run = Host({});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  for (const char* line : {"[PreInit] CheckGrayRelease [....................]   0%  正在檢查資源（1/3）",
                           "[PreInit] CheckUpdate      [....................]   0%  正在檢查資源（2/3）",
                           "[PreInit] HotfixFinish     [....................]   0%  正在檢查資源（3/3）",
                           "[PreInit] SwitchScene      [....................]   0%  正在進入遊戲…"})
    EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.out;
  EXPECT_TRUE(Has(run.out, "[MainWindow] Islands (hotfix)")) << run.out;
}

TEST_F(HostBinaryTest, AConfigurationValueOfTheWrongTypeIsRefused) {
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", "[app]\ntest_mode = \"yes\"\n"));
  HostRun run = Host({});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Has(run.err, (dir / "vorlan.toml").string() + ": app.test_mode must be a boolean")) << run.err;
}

// The program's own road to the sandbox's devserver events: sample/scripts/sdk_sandbox.lua
// through --run ends with status 0 once this test completes the purchase it waits for on the
// devserver (the script's other steps and the signatures are checked in boot_e2e_test).
TEST_F(HostBinaryTest, SdkScriptThroughRunEndsOnceTheDevserverCompletesAPurchase) {
  std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
  const std::string off = "events_url = \"\"";
  ASSERT_NE(config.find(off), std::string::npos);
  config.replace(config.find(off), off.size(), "events_url = \"" + server->base() + "/sandbox/events\"");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", config));
  bool waited = false;
  HostRun run = Host({"--run", VORLAN_SOURCE_DIR "/sample/scripts/sdk_sandbox.lua"}, VORLAN_BINARY_DIR "/sample-out/app",
                     true, [&](const fs::path& err) {
                       const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                       while (!(waited = Has(ReadAll(err), "[sdk] waiting for a purchase made outside the game")) &&
                              std::chrono::steady_clock::now() < limit)
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                       Control("/_control/sandbox/purchase?product=gem_pack_large");
                     });
  EXPECT_TRUE(waited) << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "[Sandbox] devserver event")) << run.err;
  EXPECT_TRUE(Has(run.err, "[sdk] sandbox tour done")) << run.err;
}

// The diagnostics tour through --run: the profiler's frame rate at the host's pacing, a dialog
// adapted at 4:3, and a Lua tree moved through the devserver's test file store.
TEST_F(HostBinaryTest, DiagnosticsTourMeasuresAdaptsAndMovesALuaTreeThroughTheStore) {
  std::string config = vorlan::test::DevConfigPointingAt(VORLAN_SOURCE_DIR "/vorlan.example.toml", server->base());
  const std::string storeLine = "store_url = \"http://127.0.0.1:7784/filestore\"";
  const std::string sourceLine = "source_dir = \"Scripts/LuaRaw\"";
  ASSERT_NE(config.find(storeLine), std::string::npos);
  ASSERT_NE(config.find(sourceLine), std::string::npos);
  config.replace(config.find(storeLine), storeLine.size(), "store_url = \"" + server->base() + "/filestore\"");
  config.replace(config.find(sourceLine), sourceLine.size(), "source_dir = \"" + (dir / "luaraw").string() + "\"");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "vorlan.toml", config));
  fs::create_directories(dir / "luaraw");
  ASSERT_TRUE(engine::WriteFileAtomic(dir / "luaraw" / "Remote.lua", "return 'remote'"));
  HostRun run = Host({"--run", VORLAN_SOURCE_DIR "/sample/scripts/diagnostics_tour.lua"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err + run.out, "[diag] diagnostics tour done")) << run.err;
  // A test build shows the boot scene's overlay; the sample's window module heard the tool.
  EXPECT_TRUE(Has(run.err + run.out, "[diag] overlay: ")) << run.out;
  EXPECT_TRUE(Has(run.err + run.out, "[TestLuaRemoteWindow] ")) << run.out;
  EXPECT_EQ(ReadAll(dir / "data" / "Lua" / "Remote.lua"), "return 'remote'");
}

}  // namespace
