/*
 * Boots the application from small scene files written to a temporary resource folder and checks
 * the order of its stages. The Boot scene holds an ApplicationManager that names the Init scene,
 * whose InitializeManager ends the boot by handing over to Lua. Scripted services stand in for
 * downloads and Lua, counting calls and recording each report. Tests set the script fields first,
 * then load the scene and run frames until the hand-over, comparing log lines, counters and time
 * stamps.
 */
#include <gtest/gtest.h>

#include "engine/core/file_util.h"
#include "engine/core/find.h"
#include "engine/serial/object_description.h"
#include "host/boot/application_manager.h"
#include "host/boot/boot_services.h"
#include "host/boot/project_config.h"
#include "host/diagnostics/time_stamp.h"
#include "host/platform/platform_interface.h"
#include "host/preinit/pre_init_view.h"
#include "fixtures/engine_fixture.h"

using namespace engine;
using vorlan::testing::EngineTest;

namespace {

// Boot services whose stages are scripted by the test and record what the boot asked.
class ScriptedServices : public StubBootServices {
 public:
  // Reported for the "Lua" label alone; a value above zero makes the boot treat its prepared Lua
  // as out of date.
  std::int64_t luaDownloadSize = 0;
  bool downloadSucceeds = true;
  int downloadFrames = 0;  // frames of progress before the result
  bool luaManager = false;
  int luaInits = 0, handOvers = 0, focusCalls = 0, pauseCalls = 0, clearCalls = 0;
  // One entry per report, its four parts joined with "|", so an empty part shows as "||".
  std::vector<std::string> bi;
  // One entry per TryDownload call, holding the labels asked for together.
  std::vector<std::vector<std::string>> downloads;
  bool keepLuaRunningFrames = false;

  // Counts the call and leaves the actual outcome to the stub, so a boot proceeds as it would with
  // the plain stub.
  bool LuaInit() override {
    ++luaInits;
    return StubBootServices::LuaInit();
  }
  bool LuaManagerExists() override { return luaManager; }
  void LuaManagerClearComponentsUpdate() override { ++clearCalls; }
  void LuaManagerFocus(bool) override { ++focusCalls; }
  void LuaManagerPause(bool) override { ++pauseCalls; }
  void LuaManagerInitialize() override { ++handOvers; }
  void SendBIInfo(const std::string& e, const std::string& s, const std::string& a, const std::string& m) override {
    bi.push_back(e + "|" + s + "|" + a + "|" + m);
  }
  engine::Task<std::int64_t> GetDownloadSize(const std::string& label) override {
    co_return label == "Lua" ? luaDownloadSize : 0;
  }
  // The labels and callbacks are taken by value because this coroutine is suspended between frames
  // and must own what it uses later.
  engine::FrameTask TryDownload(std::vector<std::string> labels, std::function<void(bool)> result,
                                std::function<void(std::int32_t, std::int32_t)> progress) override {
    downloads.push_back(labels);
    for (int i = 1; i <= downloadFrames; ++i) {
      // With downloadFrames = 2 the reports are 100 of 200 and 200 of 200, one per frame. With 0
      // the loop is skipped and the result comes without any progress.
      progress(i * 100, downloadFrames * 100);
      co_await NextFrame();
    }
    result(downloadSucceeds);
  }
  // Matches part of an entry, so a test can count a message without spelling out all four parts.
  int Count(const std::string& text) const {
    return static_cast<int>(std::count_if(bi.begin(), bi.end(), [&](const std::string& b) {
      return b.find(text) != std::string::npos;
    }));
  }
};

class BootTest : public EngineTest {
 protected:
  BootTest() {
    // The application and its time stamps are static, so what an earlier test left has to be
    // cleared before anything boots.
    ApplicationManager::ResetForTests();
    TimeStamp::ClearForTests();
    RegisterBootComponents();
    RegisterPreInitComponents();
    auto s = std::make_unique<ScriptedServices>();
    // The raw pointer is taken before ownership moves to BootServices; it is valid until the
    // destructor replaces the current services.
    services = s.get();
    BootServices::SetCurrent(std::move(s));
    // The scene files must be in place before LoadBootScene. The _initScene field is the link from
    // the Boot scene to the Init scene written next.
    WriteFileAtomic(dir / "res" / "Scenes" / "Boot.json",
                    R"({"name": "Boot", "objects": [{"name": "App", "components": [
                        {"type": "ApplicationManager", "fields": {"_initScene": "Scenes/Init"}}]}]})");
    WriteFileAtomic(dir / "res" / "Scenes" / "Init.json",
                    R"({"name": "Init", "objects": [{"name": "Init", "components": [{"type": "InitializeManager"}]}]})");
    WriteFileAtomic(dir / "res" / "PreInit" / "Prefab" / "PreInitView.json",
                    R"({"root": {"name": "PreInitView", "components": [{"type": "PreInitView"}]}})");
  }
  ~BootTest() override {
    // Both settings are static and would reach the next test if they were left.
    BootServices::SetCurrent(nullptr);
    ProjectConfig::SetTestMode(false);
  }

  void LoadBootScene() {
    auto boot = Resources::LoadScene("Scenes/Boot");
    // A failed ASSERT returns from this helper only; the calling test carries on and then fails at
    // its own wait.
    ASSERT_TRUE(boot);
    player->scenes().LoadScene(boot->name(), LoadSceneMode::Single, SceneDescription::Builder(boot));
  }
  ApplicationManager* App() { return ApplicationManager::Instance(); }
  // Runs frames until the init scene has handed over (or the limit).
  bool RunUntilHandOver(int limit = 50) {
    // Looks after every frame, so the caller continues in the very frame of the hand-over.
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (services->handOvers > 0) return true;
    }
    return false;
  }

  // The view's states in the order it logged them.
  std::vector<std::string> LoggedStates() const {
    constexpr std::string_view kLine = "[PreInitView]Update state -> ";
    std::vector<std::string> out;
    for (const auto& line : log.lines())
      if (line.message.starts_with(kLine)) out.push_back(line.message.substr(kLine.size()));
    return out;
  }

  ScriptedServices* services = nullptr;
};

using States = std::vector<std::string>;

TEST_F(BootTest, FirstBootWithoutDownloadReachesHandOverInOrder) {
  LoadBootScene();
  ASSERT_TRUE(RunUntilHandOver());
  EXPECT_EQ(LoggedStates(), (States{"BeginInit", "CheckGrayRelease", "CheckUpdate", "HotfixFinish", "SwitchScene"}));
  EXPECT_EQ(services->luaInits, 1);
  ASSERT_EQ(services->downloads.size(), 1u);
  // Both labels go out in a single request, even though the size reported for Lua is zero.
  EXPECT_EQ(services->downloads[0], (std::vector<std::string>{"Default", "Lua"}));
  for (const char* name : {"Preinit", "CheckRemoteHotfix", "Hotfix", "LoadInitScene", "VitalAssets", "DataResource",
                           "Atlas"})
    EXPECT_NE(TimeStamp::Get(name), nullptr) << name;
  EXPECT_EQ(TimeStamp::Get("Total"), nullptr);  // closed by EnterGame
  App()->EnterGame();
  EXPECT_NE(TimeStamp::Get("Total"), nullptr);
  EXPECT_TRUE(App()->gameStarted());
  // Compares the whole list, so an extra, missing or reordered report fails. The flag is False
  // because nothing was downloaded for Lua.
  EXPECT_EQ(services->bi, (std::vector<std::string>{"game|start||load init scene",
                                                    "game|lua||waiting for lua thread Succeeded",
                                                    "game|lua||waiting for outOfDate flag False",
                                                    "game|lua||init LuaManager LuaEnv(stub)"}));
}

// The view is display only: a template without one costs one error line, not the boot.
TEST_F(BootTest, ATemplateWithoutAViewBootsWithOneErrorLine) {
  // Overwrites the template from the constructor with one that has no view component, before the
  // boot loads it.
  WriteFileAtomic(dir / "res" / "PreInit" / "Prefab" / "PreInitView.json", R"({"root": {"name": "PreInitView"}})");
  // Makes the download report progress, so that path also runs without a view to show it.
  services->downloadFrames = 2;
  LoadBootScene();
  ASSERT_TRUE(RunUntilHandOver());
  EXPECT_EQ(log.Count("[Boot]the template PreInit/Prefab/PreInitView has no pre-init view"), 1);
  EXPECT_EQ(App()->currentPreInitView(), nullptr);
}

TEST_F(BootTest, DownloadShowsProgressStateAndOutOfDateLuaIsPreparedAgain) {
  services->downloadFrames = 2;
  services->luaDownloadSize = 1234;
  LoadBootScene();
  ASSERT_TRUE(RunUntilHandOver());
  // DownLoadUpdate appears here but not in the boot without progress frames.
  EXPECT_EQ(LoggedStates(),
            (States{"BeginInit", "CheckGrayRelease", "CheckUpdate", "DownLoadUpdate", "HotfixFinish", "SwitchScene"}));
  EXPECT_EQ(services->luaInits, 2);  // the first preparation used sources the download replaced
  EXPECT_EQ(services->Count("waiting for outOfDate flag True"), 1);
}

TEST_F(BootTest, SecondBeforeFirstFrameStepDoesNotRestartTheBoot) {
  LoadBootScene();
  Frame();
  // Frame() has already run this step once; calling it by hand again must neither prepare Lua
  // twice nor begin the states anew.
  App()->OnBeforeFirstFrame();
  ASSERT_TRUE(RunUntilHandOver());
  EXPECT_EQ(services->luaInits, 1);
  const States states = LoggedStates();
  EXPECT_EQ(std::count(states.begin(), states.end(), "BeginInit"), 1);
}

TEST_F(BootTest, FailedHotfixRefusesRestartUntilARetrySucceeds) {
  services->downloadSucceeds = false;
  LoadBootScene();
  // Thirty frames pass without a hand-over: the failed download holds the boot before the init
  // scene.
  EXPECT_FALSE(RunUntilHandOver(30));
  EXPECT_TRUE(App()->hotfixError());
  EXPECT_TRUE(App()->preInitView()->errorWindowOpen());
  EXPECT_EQ(services->Count("game|error||[Addressable]Hotfix error, can't start game"), 1);
  EXPECT_EQ(services->Count("load init scene"), 0);
  // Both forms of restart are refused while the error stands. Each adds one report, so 1 from the
  // failure plus 2 gives 3, and Lua is not prepared again.
  App()->Restart(false);
  App()->Restart(true);
  EXPECT_EQ(services->Count("|error|"), 3);
  EXPECT_EQ(services->luaInits, 1);
  EXPECT_EQ(log.Count("[Addressable]Hotfix error, can't start game"), 3);

  services->downloadSucceeds = true;
  // The retry goes through the restart path with a download that now succeeds, clearing the error
  // and preparing Lua a second time.
  App()->preInitView()->OnRetryBtnClick();
  ASSERT_TRUE(RunUntilHandOver());
  EXPECT_FALSE(App()->hotfixError());
  EXPECT_EQ(services->luaInits, 2);
  EXPECT_EQ(services->Count("reload Lua in Restart()"), 1);
}

TEST_F(BootTest, ExitTwiceQuitsOnceAndSkipsLuaWithoutManager) {
  LoadBootScene();
  Frame();
  ApplicationManager::Exit();
  ApplicationManager::Exit();
  // The counters only ever rise, so a sum of zero means that none of the three calls was made.
  EXPECT_EQ(services->clearCalls + services->focusCalls + services->pauseCalls, 0);
  // Exit switches to the "quit" scene at once, while the quit request itself is seen only after
  // the next frame.
  EXPECT_EQ(player->scenes().GetActiveScene()->name(), "quit");
  Frame();
  EXPECT_TRUE(player->quitRequested());
  EXPECT_EQ(player->scenes().sceneCount(), 1u);
}

TEST_F(BootTest, ExitGivesLuaFocusLossAndPause) {
  services->luaManager = true;
  LoadBootScene();
  Frame();
  ApplicationManager::Exit();
  // Exit without a following frame is enough: Lua is told during the call.
  EXPECT_EQ(services->clearCalls, 1);
  EXPECT_EQ(services->focusCalls, 1);
  EXPECT_EQ(services->pauseCalls, 1);
}

TEST_F(BootTest, FirstOpenTimeIsWrittenOnlyOnce) {
  // Stands for an earlier start; the boot must leave an existing value alone.
  PlayerPrefs::SetInt("FirstOpenTime", 12345);
  LoadBootScene();
  RunUntilHandOver();
  EXPECT_EQ(PlayerPrefs::GetInt("FirstOpenTime"), 12345);
}

TEST_F(BootTest, FirstOpenTimeRecordedOnFirstStart) {
  LoadBootScene();
  RunUntilHandOver();
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The boot stamped its own clock reading a little earlier, hence the tolerance of five seconds.
  EXPECT_NEAR(PlayerPrefs::GetInt("FirstOpenTime"), static_cast<double>(now), 5.0);
  PlayerPrefs::Open(PlayerPrefs::File());  // saved at once
  EXPECT_NE(PlayerPrefs::GetInt("FirstOpenTime"), 0);
}

TEST_F(BootTest, TestModeWithoutAutoTestingTemplateOnlyLogs) {
  ProjectConfig::SetTestMode(true);
  LoadBootScene();
  ASSERT_TRUE(RunUntilHandOver());
  EXPECT_EQ(log.Count("AutoTestingPrefab is not set, plz check."), 1);
}

TEST_F(BootTest, SecondBootSceneBringsADuplicateThatIsDestroyed) {
  LoadBootScene();
  Frame();
  ApplicationManager* first = App();
  auto boot = Resources::LoadScene("Scenes/Boot");
  // Additive loading keeps the first application alive, so for a moment there are two managers.
  player->scenes().LoadScene("Boot", LoadSceneMode::Additive, SceneDescription::Builder(boot));
  // The newcomer does not take over the instance, even before it is destroyed in the following
  // frame.
  EXPECT_EQ(App(), first);
  Frame();
  EXPECT_EQ(FindObjectsOfType<ApplicationManager>(true).size(), 1u);
  // The scene file names the object "App"; the surviving manager has renamed it.
  EXPECT_EQ(first->sceneObject().name(), "[ApplicationManager]");
  ASSERT_TRUE(RunUntilHandOver());
  EXPECT_EQ(services->luaInits, 1);
}

}  // namespace
