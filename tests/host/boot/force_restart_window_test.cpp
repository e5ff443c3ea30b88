// The restart window from the sample's template, on a booted application; the screen fitter and
// the debug label.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/file_util.h"
#include "engine/core/find.h"
#include "engine/serial/object_description.h"
#include "engine/ui/button.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_components.h"
#include "fixtures/engine_fixture.h"
#include "host/boot/application_manager.h"
#include "host/preinit/pre_init_view.h"
#include "host/boot/boot_services.h"
#include "host/boot/debug_info.h"
#include "host/boot/force_restart_window.h"
#include "host/boot/project_config.h"
#include "host/boot/screen_fitter.h"
#include "host/diagnostics/time_stamp.h"

using namespace engine;

namespace {

// Counts Lua preparations and remote checks and keeps the reports, so a test can tell a restart
// from a first boot. The other stages are inherited from the stub.
class RecordingServices : public StubBootServices {
 public:
  int luaInits = 0;
  int grayChecks = 0;
  std::vector<std::string> bi;
  bool LuaInit() override {
    ++luaInits;
    return StubBootServices::LuaInit();
  }
  // Finishes without waiting a frame, so a boot or restart is not held up here.
  engine::FrameTask CheckRemoteHotfixFolder() override {
    ++grayChecks;
    co_return;
  }
  void SendBIInfo(const std::string& e, const std::string& s, const std::string& a, const std::string& m) override {
    bi.push_back(e + "|" + s + "|" + a + "|" + m);
  }
};

// Supplies both a bootable application and the restart window's template. Only tests that call
// Boot have a started application; the others use the window alone, which shows what it does
// without one.
class RestartWindowTest : public vorlan::testing::EngineTest {
 protected:
  RestartWindowTest() {
    ApplicationManager::ResetForTests();
    TimeStamp::ClearForTests();
    RegisterBootComponents();
    RegisterUiComponents();
    RegisterStartupUiComponents();
    RegisterPreInitComponents();
    auto s = std::make_unique<RecordingServices>();
    services = s.get();
    BootServices::SetCurrent(std::move(s));
    std::filesystem::create_directories(dir / "res" / "UI");
    // The window is read from the sample's own file, so renaming its panel or buttons there breaks
    // the lookups in ButtonNamed.
    std::filesystem::copy_file(std::filesystem::path(VORLAN_SOURCE_DIR) / "sample/resources/UI/ForceRestartWindow.json",
                               dir / "res" / "UI" / "ForceRestartWindow.json");
    WriteFileAtomic(dir / "res" / "Scenes" / "Boot.json",
                    R"({"name": "Boot", "objects": [{"name": "App", "components": [
                        {"type": "ApplicationManager", "fields": {"_initScene": "Scenes/Init"}}]}]})");
    WriteFileAtomic(dir / "res" / "Scenes" / "Init.json",
                    R"({"name": "Init", "objects": [{"name": "Init", "components": [{"type": "InitializeManager"}]}]})");
    WriteFileAtomic(dir / "res" / "PreInit" / "Prefab" / "PreInitView.json",
                    R"({"root": {"name": "PreInitView", "components": [{"type": "PreInitView"}]}})");
  }
  ~RestartWindowTest() override {
    BootServices::SetCurrent(nullptr);
    ProjectConfig::SetTestMode(false);
    // The text lookup, like the test mode and the resolution, is static and has to be reset for
    // later tests.
    ForceRestartWindow::gameText = nullptr;
    Screen::SetResolution(1280, 720);
  }

  // Twenty frames are enough for the scripted boot; the final check confirms that Lua was prepared
  // once, the count that later expectations build on.
  void Boot() {
    auto boot = Resources::LoadScene("Scenes/Boot");
    ASSERT_TRUE(boot);
    player->scenes().LoadScene(boot->name(), LoadSceneMode::Single, SceneDescription::Builder(boot));
    Frames(20);
    ASSERT_EQ(services->luaInits, 1);
  }
  ForceRestartWindow* OpenWindow() {
    auto tmpl = Resources::LoadTemplate("UI/ForceRestartWindow");
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded with
    // EXPECT and null is returned by hand.
    EXPECT_TRUE(tmpl);
    if (!tmpl) return nullptr;
    SceneObject* object = tmpl->Instantiate();
    return object->GetComponent<ForceRestartWindow>();
  }
  // Takes the button's name below "Panel/" and gives null when there is no such child or it
  // carries no Button.
  static Button* ButtonNamed(ForceRestartWindow* window, std::string_view name) {
    Transform* t = window->transform().Find(std::string("Panel/") + std::string(name));
    return t ? t->sceneObject().GetComponent<Button>() : nullptr;
  }

  RecordingServices* services = nullptr;
};

TEST_F(RestartWindowTest, ReleaseWindowWithoutCallbackHasNoCloseButtonAndItsButtonRestarts) {
  Boot();
  ForceRestartWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  // A null callback outside test mode leaves nothing for a close button to do, so Init hides it.
  window->Init("force_restart_desc", ForceRestartWindow::kRestart, nullptr);
  EXPECT_EQ(window->m_descText->GetText(), "force_restart_desc");  // no game text model: the key
  EXPECT_EQ(window->m_btnText->GetText(), "force_restart_btn");
  EXPECT_FALSE(window->m_btnClose->activeSelf());

  // The Ref turns false once the window is destroyed; the raw pointer cannot tell and must not be
  // used after the frame.
  Ref<ForceRestartWindow> ref(window);
  ASSERT_TRUE(ButtonNamed(window, "Button")->Click());
  Frame();
  EXPECT_FALSE(ref);  // destroyed at the end of the frame
  // The restart goes on over several frames after the window is gone, so it does not depend on the
  // window staying alive.
  Frames(10);
  EXPECT_EQ(services->grayChecks, 2);  // the boot's and the restart's
  EXPECT_EQ(services->luaInits, 2);    // Restart(true) prepares Lua again
  EXPECT_EQ(std::count(services->bi.begin(), services->bi.end(), "game|lua||reload Lua in Restart()"), 1);
  EXPECT_FALSE(ApplicationManager::IsShuttingDown);
}

TEST_F(RestartWindowTest, ExitButtonTextAndPathWithGameTexts) {
  // Knows two keys only; for any other it returns nullopt, and the window then shows the key
  // itself, as it does without a lookup.
  ForceRestartWindow::gameText = [](std::string_view key) -> std::optional<std::string> {
    if (key == "common_exit_button") return "Exit";
    if (key == "oops") return "Something went wrong";
    return std::nullopt;
  };
  Boot();
  ForceRestartWindow* window = OpenWindow();
  // This mode makes the button exit instead of restart, and its caption comes from a different
  // key.
  window->Init("oops", 1, nullptr);
  EXPECT_EQ(window->m_descText->GetText(), "Something went wrong");
  EXPECT_EQ(window->m_btnText->GetText(), "Exit");

  ASSERT_TRUE(ButtonNamed(window, "Button")->Click());
  // The shutdown flag is set within the click, while the quit request needs frames to follow.
  EXPECT_TRUE(ApplicationManager::IsShuttingDown);
  Frames(3);
  EXPECT_TRUE(player->quitRequested());
  // Still the one preparation from the boot: leaving does not go through the restart path.
  EXPECT_EQ(services->luaInits, 1);
}

TEST_F(RestartWindowTest, CloseButtonShownForACallbackAndCallsItOnce) {
  // No Boot here: closing needs only the window and the callback it was given.
  ForceRestartWindow* window = OpenWindow();
  int closed = 0;
  window->Init("force_restart_desc", ForceRestartWindow::kRestart, [&] { ++closed; });
  EXPECT_TRUE(window->m_btnClose->activeSelf());
  Ref<ForceRestartWindow> ref(window);
  ASSERT_TRUE(ButtonNamed(window, "CloseButton")->Click());
  // The callback runs during the click, before the window is destroyed at the end of the frame.
  EXPECT_EQ(closed, 1);
  Frame();
  EXPECT_FALSE(ref);
}

TEST_F(RestartWindowTest, TestBuildAlwaysShowsCloseAndClosingWithoutCallbackOnlyDestroys) {
  // Set before Init, which decides whether the close button is shown.
  ProjectConfig::SetTestMode(true);
  ForceRestartWindow* window = OpenWindow();
  window->Init("force_restart_desc", ForceRestartWindow::kRestart, nullptr);
  EXPECT_TRUE(window->m_btnClose->activeSelf());
  Ref<ForceRestartWindow> ref(window);
  // Called directly with no callback stored: the window goes away, and neither a restart nor an
  // exit follows.
  window->OnClose();
  Frame();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(ApplicationManager::IsShuttingDown);
  EXPECT_EQ(services->luaInits, 0);
}

TEST_F(RestartWindowTest, WindowFitsItsCanvasToTheScreenBeforeItsFirstFrame) {
  // The screen is twice as wide as high. The height of 960 is kept and the width follows from it,
  // 960 * 2 = 1920, replacing the template's 1280.
  Screen::SetResolution(2000, 1000);
  ForceRestartWindow* window = OpenWindow();
  // Instantiating alone does not fit the canvas; the change comes with the first frame.
  EXPECT_EQ(window->m_canvasScaler->referenceResolution, glm::vec2(1280.0f, 960.0f));  // as in the template
  Frame();
  EXPECT_EQ(window->m_canvasScaler->referenceResolution, glm::vec2(1920.0f, 960.0f));
}

TEST_F(RestartWindowTest, ScreenFitterSetsCameraAndScalersOnCreation) {
  // A portrait ratio of 1000 / 1500 gives a reference width of 960 * 2 / 3 = 640.
  Screen::SetResolution(1000, 1500);
  std::string error;
  // The refs name objects by id within the template, so one fitter reaches the scaler beside it
  // and the one on its child.
  auto tmpl = ObjectTemplate::Parse(R"({"root": {"id": "r", "name": "Ui", "components": [
      {"type": "Camera"}, {"type": "CanvasScaler"},
      {"type": "ScreenFitter", "fields": {"mainCamera": {"ref": "r"}, "canvasScaler": [{"ref": "r"}, {"ref": "c"}]}}],
      "children": [{"id": "c", "name": "Child", "components": [{"type": "CanvasScaler"}]}]}})",
                                    "fitter", &error);
  ASSERT_TRUE(tmpl) << error;
  SceneObject* object = tmpl->Instantiate();
  // No frame has run yet, so the fitting happens while the template is being instantiated.
  EXPECT_FLOAT_EQ(object->GetComponent<Camera>()->orthographicSize, 4.8f);
  EXPECT_EQ(object->GetComponent<CanvasScaler>()->referenceResolution, glm::vec2(640.0f, 960.0f));
  EXPECT_EQ(object->children()[0]->GetComponent<CanvasScaler>()->referenceResolution, glm::vec2(640.0f, 960.0f));

  auto* lone = SceneObject::Create("Lone")->AddComponent<CanvasScaler>();
  // Here the ratio is passed in. The missing camera and the empty Ref must be skipped while the
  // valid scaler is still set.
  ScreenFitter::FitScreen(2.0f, nullptr, {Ref<CanvasScaler>(lone), Ref<CanvasScaler>()});
  EXPECT_EQ(lone->referenceResolution, glm::vec2(1920.0f, 960.0f));
}

TEST_F(RestartWindowTest, DebugInfoShowsVersionAndOnlyTheLastErrorCode) {
  SceneObject* object = SceneObject::Create("Debug");
  // Kept inactive while it is put together, so infoText is set before the component starts and
  // writes the version into it.
  object->SetActive(false);
  auto* label = object->AddComponent<Text>();
  auto* info = object->AddComponent<DebugInfo>();
  info->infoText = label;
  object->SetActive(true);
  EXPECT_EQ(label->GetText(), "v" + ProjectConfig::CLIENT_CODE_VERSION());
  info->SetErrorCode("E1");
  info->SetErrorCode("E2");
  // A new code replaces the previous one on the second line instead of being added below it.
  EXPECT_EQ(label->GetText(), "v" + ProjectConfig::CLIENT_CODE_VERSION() + "\nE2");
  // Replaces the whole text, dropping the error code too; the next code is then placed under the
  // custom text, not under the version.
  info->SetInfo("custom");
  EXPECT_EQ(label->GetText(), "custom");
  info->SetErrorCode("E3");
  EXPECT_EQ(label->GetText(), "custom\nE3");
}

}  // namespace
