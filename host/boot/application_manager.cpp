/*
 * Runs the boot as coroutines, from the first frame to the initialised Lua manager. InitOrderly
 * brings up the services in a fixed order, updates the catalog, downloads hotfix content and calls
 * Restart, which loads the init scene unless the download failed. There InitializeManager loads
 * the data config and atlases, waits for the Lua preparation, repeats it if the Lua content is out
 * of date, and initialises the Lua manager. Services are reached through BootServices, and
 * bHotfixError carries the download's outcome from CheckHotfix to Restart. Language changes and
 * hotfix retries run only the steps they need and end in Restart(true).
 */
#include "host/boot/application_manager.h"

#include <chrono>
#include <exception>

#include <fmt/format.h>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/core/prefs.h"
#include "engine/motion/tween.h"
#include "engine/serial/component_registry.h"
#include "engine/serial/object_description.h"
#include "host/boot/boot_services.h"
#include "host/boot/project_config.h"
#include "host/diagnostics/time_stamp.h"
#include "host/platform/platform_interface.h"

using engine::FrameTask;

std::string_view PreInitStateName(PreInitState state) {
  // There is no default label, so compilers that check enum switches can warn when a new state has
  // no name here. The return after the switch covers values outside the enumeration.
  switch (state) {
    case PreInitState::None: return "None";
    case PreInitState::BeginInit: return "BeginInit";
    case PreInitState::CheckGrayRelease: return "CheckGrayRelease";
    case PreInitState::CheckUpdate: return "CheckUpdate";
    case PreInitState::DownLoadUpdate: return "DownLoadUpdate";
    case PreInitState::HotfixFinish: return "HotfixFinish";
    case PreInitState::SwitchScene: return "SwitchScene";
  }
  return "Unknown";
}
using engine::NextFrame;

namespace {

// Looks up the current services at each use, so no coroutine holds on to a reference while it is
// suspended.
BootServices& S() { return BootServices::Current(); }

void SendGameEvent(const std::string& scene, const std::string& message) { S().SendBIInfo("game", scene, "", message); }

// Depth first, parent before children: with duplicate names the object itself wins, then the first
// child's whole subtree. object must not be null.
engine::SceneObject* FindInTree(engine::SceneObject* object, std::string_view name) {
  if (object->name() == name) return object;
  for (const auto& child : object->children())
    if (auto* found = FindInTree(child.get(), name)) return found;
  return nullptr;
}

// Like SceneObject::Find, but inactive objects are found too.
engine::SceneObject* FindIncludingInactive(std::string_view name) {
  auto* player = engine::Player::Current();
  for (engine::Scene* scene : player->scenes().AllScenes())
    for (engine::SceneObject* root : scene->GetRootGameObjects())
      if (auto* found = FindInTree(root, name)) return found;
  return nullptr;
}

}  // namespace

void ApplicationManager::Start() { OnBeforeFirstFrame(); }

void ApplicationManager::OnBeforeFirstFrame() {
  // Both Start and an outside caller may get here. The flag is set before the coroutine starts, so
  // a second call cannot start another boot.
  if (bOrderInited) return;
  bOrderInited = true;
  StartCoroutine(InitOrderly());
}

// Can create the view as a side effect, because it goes through preInitView(). Without a view the
// state is dropped and the boot goes on.
void ApplicationManager::SetViewState(PreInitState state) {
  if (IPreInitView* view = preInitView()) view->UpdateState(state);
}

IPreInitView* ApplicationManager::currentPreInitView() const {
  return dynamic_cast<IPreInitView*>(_preInitView.Get());
}

IPreInitView* ApplicationManager::preInitView() {
  if (IPreInitView* view = currentPreInitView()) return view;
  constexpr const char* kTemplate = "PreInit/Prefab/PreInitView";
  auto tmpl = engine::Resources::LoadTemplate(kTemplate);
  if (!tmpl) {
    if (!viewMissingLogged_) engine::Log::Error(std::string("[Boot]no built-in template ") + kTemplate);
    viewMissingLogged_ = true;
    return nullptr;
  }
  engine::SceneObject* object = tmpl->Instantiate();
  if (auto* view = object->GetComponent<IPreInitView>()) {
    // IPreInitView is an interface and the reference holds a Component, so the cast goes sideways
    // to the component that implements it.
    _preInitView = dynamic_cast<engine::Component*>(view);
    return view;
  }
  if (!viewMissingLogged_) engine::Log::Error(std::string("[Boot]the template ") + kTemplate + " has no pre-init view");
  viewMissingLogged_ = true;
  // Every later call tries again, so the useless instance is destroyed to keep failed attempts
  // from piling up in the scene.
  engine::Object::Destroy(object);
  return nullptr;
}

FrameTask ApplicationManager::InitOrderly() {
  // 1
  m_totalTime = TimeStamp::Create("Total");
  auto preinit = TimeStamp::Create("Preinit");
  SetViewState(PreInitState::BeginInit);
  co_await NextFrame();

  // 2
  S().PathHelperInit();
  RecordFirstOpenTime();
  // Done before the content system starts, so that its informational lines are already held back
  // when logging is off.
  if (!ProjectConfig::IS_LOG_ENABLED()) engine::Log::SetErrorsOnly(true);
  co_await S().InitializeContentSystem();

  // 3
  S().LuaInit();
  // The search includes inactive objects because SetActive may have to switch one on that the
  // scene saved as inactive.
  if (engine::SceneObject* reporter = FindIncludingInactive("Reporter"))
    reporter->SetActive(ProjectConfig::IS_LOG_ENABLED());
  // The boot scene's frame-rate and memory overlay is for test builds only.
  if (engine::SceneObject* overlay = FindIncludingInactive("TestOverlay")) {
    overlay->SetActive(ProjectConfig::IS_TEST_MODE());
    engine::SceneObject::DontDestroyOnLoad(overlay);  // it stays over every scene, as the profiler does
  }
  engine::Log::Info("本地文件存储路径:\n " + S().WritablePath());
  S().NetLibInit();
  S().ErrorMonitorInit();
  SetViewState(PreInitState::CheckGrayRelease);
  co_await NextFrame();

  // 4
  auto checkRemote = TimeStamp::Create("CheckRemoteHotfix");
  co_await S().CheckRemoteHotfixFolder();

  // 5
  checkRemote->End();
  S().DownloadManagerInit();
  auto hotfix = TimeStamp::Create("Hotfix");
  co_await UpdateCatalogStep();

  // 6
  co_await CheckHotfix();

  // 7
  hotfix->End();
  co_await S().LocalizationInit();

  // 8
  co_await S().GameTextInit();

  // 9
  S().PoolInit();
  if (ProjectConfig::IS_TEST_MODE()) StartAutoTestingServer();
  // false keeps the Lua environment prepared in step 3. After a failed hotfix the steps above have
  // still run, and Restart reports the error without loading the scene.
  Restart(false);
  preinit->End();
}

FrameTask ApplicationManager::UpdateCatalogStep() {
  co_await S().UpdateCatalog();
  const std::string label = "Lua";
  engine::Task<std::int64_t> size = S().GetDownloadSize(label);
  const std::int64_t luaSize = co_await size;
  // Pending Lua bytes mean the preparation begun earlier used old content. The mark is read in
  // LoadVitalAssets, which then runs LuaInit again; a size of 0 leaves the first preparation in
  // use.
  if (luaSize > 0) S().MarkLuaOutOfDate();
}

FrameTask ApplicationManager::CheckHotfix() {
  // Cleared on each attempt; otherwise one failed download would make Restart refuse even after a
  // successful retry.
  bHotfixError = false;
  SetViewState(PreInitState::CheckUpdate);
  co_await NextFrame();

  std::vector<std::string> labels{"Default", "Lua"};
  if (Tarrow::PlatformInterface::Instance().IsSystemIOS()) labels.emplace_back("Fairy");
  // Shared flags and a Ref to the manager let the callbacks run even if this coroutine or the
  // manager is already gone.
  auto done = std::make_shared<bool>(false);
  auto failed = std::make_shared<bool>(false);
  engine::Ref<ApplicationManager> self(this);
  // Named locals, not temporaries inside the co_await expression: GCC 12 destroys such
  // temporaries twice.
  std::function<void(bool)> onResult = [self, done, failed](bool success) {
    *done = true;
    if (success) {
      engine::Log::Info("[Addressable]Hotfix download finish");
    } else {
      if (self)
        if (IPreInitView* view = self->preInitView()) view->OpenNetworkErrorWindow();
      *failed = true;
      if (onNetworkErrorWindow) onNetworkErrorWindow();
    }
  };
  std::function<void(std::int32_t, std::int32_t)> onProgress = [self](std::int32_t downloadedBytes,
                                                                      std::int32_t totalBytes) {
    if (!self) return;
    self->SetViewState(PreInitState::DownLoadUpdate);
    if (IPreInitView* view = self->preInitView()) view->UpdateProgress(downloadedBytes, totalBytes);
  };
  engine::FrameTask download = S().TryDownload(labels, onResult, onProgress);
  // The end of the task is not taken as the result: the loop below waits until onResult has set
  // done.
  co_await download;

  while (!*done) co_await NextFrame();
  if (*failed) {
    bHotfixError = true;
    co_return;
  }
  SetViewState(PreInitState::HotfixFinish);
  co_await NextFrame();
}

void ApplicationManager::Restart(bool restartLuaEnv) {
  if (bHotfixError) {
    SendGameEvent("error", "[Addressable]Hotfix error, can't start game");
    engine::Log::Info("[Addressable]Hotfix error, can't start game");
    return;
  }
  SetViewState(PreInitState::SwitchScene);
  if (S().LuaManagerExists()) S().LuaManagerClearComponentsUpdate();
  engine::Tweens::Clear();
  S().ErrorMonitorResetDatas();
  if (S().PoolExists()) {
    S().PoolClear();
    S().PoolSetRecycleEnabled(false);
  }
  // Lua is prepared again before the scene load is requested, so the InitializeManager in the new
  // scene waits for the new preparation.
  if (restartLuaEnv) {
    SendGameEvent("lua", "reload Lua in Restart()");
    S().LuaInit();
  }
  auto loadInit = TimeStamp::Create("LoadInitScene");
  SendGameEvent("start", "load init scene");
  engine::Ref<ApplicationManager> self(this);
  // The callback keeps its own number. If restart 2 begins while load 1 is pending, the callback
  // of load 1 finds restarts_ at 2 and leaves the view alone.
  const std::uint64_t restart = ++restarts_;
  S().LoadScene(_initScene, engine::LoadSceneMode::Single, [self, loadInit, restart, key = _initScene](engine::Scene* scene) {
    loadInit->End();
    if (self && self->restarts_ != restart) {
      // A later restart loads the init scene again (single mode): this load was superseded, not failed.
      engine::Log::Info("[Boot]the init scene load of an earlier restart gave way to a later one");
      return;
    }
    if (!scene) {
      // Nothing replaced the boot scene: its pre-init view is still the one on screen.
      engine::Log::Error("[Boot]the init scene " + key + " could not be loaded");
      if (onInitSceneFailed) onInitSceneFailed(key);
      return;
    }
    // The view went away with the boot scene, so the reference is dropped and the next state
    // change creates a new one.
    if (self) self->_preInitView.Reset();
  });
}

void ApplicationManager::LocalizationRestart() { StartCoroutine(LocalizationRestartTask()); }

FrameTask ApplicationManager::LocalizationRestartTask() {
  SetViewState(PreInitState::SwitchScene);
  // The language is updated before Restart(true), so the new Lua environment starts with it. An
  // earlier hotfix error still blocks the restart.
  co_await S().LocalizationTryUpdateLanguage();
  Restart(true);
}

void ApplicationManager::CheckRemoteHotfixRestart() { StartCoroutine(CheckRemoteHotfixRestartTask()); }

FrameTask ApplicationManager::CheckRemoteHotfixRestartTask() {
  SetViewState(PreInitState::CheckGrayRelease);
  co_await NextFrame();
  co_await S().CheckRemoteHotfixFolder();
  co_await UpdateCatalogStep();
  co_await CheckHotfix();
  Restart(true);
}

void ApplicationManager::Exit() {
  if (IsShuttingDown) return;
  IsShuttingDown = true;
  if (S().LuaManagerExists()) {
    S().LuaManagerClearComponentsUpdate();
    S().LuaManagerFocus(false);
    S().LuaManagerPause(true);
  }
  engine::Player* player = engine::Player::Current();
  if (!player) return;
  auto& scenes = player->scenes();
  engine::Scene* old = scenes.GetActiveScene();
  // An empty scene becomes active first, so the old one can be unloaded. Quit follows from the
  // unload callback, or at once when there is no old scene or the unload is not accepted.
  engine::Scene* quit = scenes.CreateScene("quit");
  scenes.SetActiveScene(quit);
  if (!old || !scenes.UnloadSceneAsync(old, [] { engine::Application::Quit(); })) engine::Application::Quit();
}

void ApplicationManager::EnterGame() {
  if (m_totalTime) m_totalTime->End();
  gameStarted_ = true;
}

void ApplicationManager::RecordFirstOpenTime() {
  const auto now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Keeps the low 32 bits and stores them as signed: 2147483647 is followed by -2147483648.
  const auto truncated = static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds));
  // 0 stands for "not recorded yet", so the first stored time is never overwritten.
  if (engine::PlayerPrefs::GetInt(FirstOpenTimeKey, 0) != 0) return;
  engine::PlayerPrefs::SetInt(FirstOpenTimeKey, truncated);
  engine::PlayerPrefs::Save();
}

void ApplicationManager::StartAutoTestingServer() {
  if (_autoTestingPrefab.empty()) {
    engine::Log::Error("AutoTestingPrefab is not set, plz check.");
    return;
  }
  auto tmpl = engine::Resources::LoadTemplate(_autoTestingPrefab);
  if (!tmpl) return;
  engine::SceneObject* server = tmpl->Instantiate();
  server->transform().SetLocalPosition(glm::vec3(0.0f));
  server->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  server->SetName("AutoTestingServer");
}

// ---- InitializeManager ----

void InitializeManager::Start() {
  engine::Application::SetTargetFrameRate(engine::Application::screenRefreshRate());
  Initialize();
}

engine::Task<> InitializeManager::Initialize() {
  engine::Task<> task = LoadVitalAssets();
  // Start ignores the returned task, so a failure is logged here or it would go unnoticed. Callers
  // of Initialize can still await the same task.
  task.Then([task] {
    if (!task.Failed()) return;
    try {
      std::rethrow_exception(task.Error());
    } catch (const std::exception& e) {
      engine::Log::Exception(std::string("LoadVitalAssets failed: ") + e.what());
    } catch (...) {
      engine::Log::Exception("LoadVitalAssets failed");
    }
  });
  return task;
}

engine::Task<> InitializeManager::LoadVitalAssets() {
  engine::Ref<InitializeManager> self(this);
  auto vital = TimeStamp::Create("VitalAssets");
  auto data = TimeStamp::Create("DataResource");
  co_await S().LoadDataConfig();
  data->End();

  auto atlas = TimeStamp::Create("Atlas");
  co_await S().PreloadSpriteAtlases();
  atlas->End();

  SendGameEvent("lua", fmt::format("waiting for lua thread {0}", LuaThreadStateName(S().LuaState())));
  while (S().LuaState() == LuaThreadState::Running) co_await NextFrame();

  SendGameEvent("lua", fmt::format("waiting for outOfDate flag {0}", S().LuaOutOfDate() ? "True" : "False"));
  // Checked only after the first preparation has stopped running, so two preparations never
  // overlap.
  if (S().LuaOutOfDate()) {
    S().LuaInit();
    while (S().LuaState() == LuaThreadState::Running) co_await NextFrame();
  }

  vital->End();
  SendGameEvent("lua", fmt::format("init LuaManager {0}", S().LuaEnvText()));
  S().LuaManagerInitialize();
  // Set last, so handedOver() is true only once LuaManagerInitialize has returned; the component
  // may have been destroyed during the waits.
  if (self) self->handedOver_ = true;
}

void RegisterBootComponents() {
  auto& registry = engine::ComponentRegistry::Instance();
  registry.Add<ApplicationManager>("ApplicationManager")
      .Field("_initScene", &ApplicationManager::_initScene)
      .Field("_autoTestingPrefab", &ApplicationManager::_autoTestingPrefab);
  registry.Add<InitializeManager>("InitializeManager");
}
