#pragma once
// The boot: from the first frame to the hand-over of the prepared Lua environment.
//
// ApplicationManager lives in the boot scene, kept across scene loads. Before its first frame it
// starts the ordered initialisation (once per process); it owns the restarts of the game and the
// orderly exit. InitializeManager lives in the init scene that Restart loads: it loads the vital
// assets, waits for the Lua preparation and hands the environment to the Lua manager.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "host/boot/pre_init_view_interface.h"
#include "host/common/singleton.h"

class TimeStamp;

class ApplicationManager : public vorlan::SingletonInSceneDontDestroy<ApplicationManager> {
 public:
  static constexpr const char* kTypeName = "ApplicationManager";

  // Scene settings.
  std::string _initScene;          // scene key that Restart loads
  std::uint64_t restarts_ = 0;     // counts Restart calls: a later one supersedes an earlier load
  std::string _autoTestingPrefab;  // built-in template of the automated-testing server (test mode)

  static inline std::string FirstOpenTimeKey = "FirstOpenTime";
  // Observer of an init scene load that yielded no scene (the headless host stops on it).
  static inline std::function<void(const std::string& sceneKey)> onInitSceneFailed;
  // Observer of the failed hotfix download that opened the network error window.
  static inline std::function<void()> onNetworkErrorWindow;
  static inline bool IsShuttingDown = false;

  void Restart(bool restartLuaEnv);
  void LocalizationRestart();
  void CheckRemoteHotfixRestart();
  // The pre-init view's retry button: the same task as CheckRemoteHotfixRestart.
  void RetryHotfix() { CheckRemoteHotfixRestart(); }
  static void Exit();
  void EnterGame();

  bool gameStarted() const { return gameStarted_; }
  void SetGameStarted(bool started) { gameStarted_ = started; }
  bool hotfixError() const { return bHotfixError; }
  bool orderInited() const { return bOrderInited; }

  // The current pre-init view, created from "PreInit/Prefab/PreInitView" when there is none;
  // null (one error line) when there is no template or it has no pre-init view.
  IPreInitView* preInitView();
  // The living view, if any, without creating one.
  IPreInitView* currentPreInitView() const;

  // The before-first-frame step: starts the ordered initialisation unless it has been started.
  void OnBeforeFirstFrame();

  // Clears the process-wide flags (tests that boot several times in one process).
  static void ResetForTests() { IsShuttingDown = false; }

 protected:
  void Start() override;

 private:
  engine::FrameTask InitOrderly();
  engine::FrameTask UpdateCatalogStep();
  engine::FrameTask CheckHotfix();
  engine::FrameTask CheckRemoteHotfixRestartTask();
  engine::FrameTask LocalizationRestartTask();
  void RecordFirstOpenTime();
  void StartAutoTestingServer();
  void SetViewState(PreInitState state);

  engine::Ref<engine::Component> _preInitView;  // a component implementing IPreInitView
  bool viewMissingLogged_ = false;
  bool bOrderInited = false;
  bool bHotfixError = false;
  std::shared_ptr<TimeStamp> m_totalTime;
  bool gameStarted_ = false;
};

class InitializeManager : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "InitializeManager"; }
  // Runs LoadVitalAssets (the component also runs it by itself before its first frame).
  engine::Task<> Initialize();
  bool handedOver() const { return handedOver_; }

 protected:
  void Start() override;

 private:
  engine::Task<> LoadVitalAssets();
  bool handedOver_ = false;
};

// Registers the boot's component types for scene descriptions.
void RegisterBootComponents();
