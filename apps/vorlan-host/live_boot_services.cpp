/*
 * Forwards the boot stages to the live managers, most of them singletons looked up afresh through
 * Instance() whenever a stage runs, so nothing is cached between calls. When a manager is absent,
 * a stage with an answer to give uses the stub's or a neutral one, and the others do nothing.
 * Stages that take time are coroutines that start the manager's own task and await it, so the
 * caller resumes after the real work has ended. LuaManager and GameObjectPool are looked up
 * without Required, so their absence is not reported there.
 */
#include "apps/vorlan-host/live_boot_services.h"

#include "engine/content/content_system.h"
#include "engine/core/log.h"
#include "host/content/addressable_loader.h"
#include "host/content/content_settings.h"
#include "host/content/data_resource.h"
#include "host/content/download_manager.h"
#include "host/content/path_helper.h"
#include "host/content/sprite_atlas_loader.h"
#include "host/diagnostics/cs_error_monitor.h"
#include "host/localization/game_text_model.h"
#include "host/localization/localization_model.h"
#include "host/lua/lua_environment_thread.h"
#include "host/lua/lua_manager.h"
#include "host/net/net_lib_manager.h"
#include "host/pool/game_object_pool.h"

namespace vorlan {
namespace {

// A manager the boot scene should hold is absent: said once per manager, as an error, before
// the stage stands in with the stub's answer.
template <typename M>
M* Required(M* manager, const char* name) {
  // The flag belongs to one instantiation of the template, that is to one manager type. It is not
  // reset when the manager appears later, so a second disappearance stays silent.
  static bool reported = false;
  if (!manager && !reported) {
    reported = true;
    engine::Log::Error(std::string("[Boot]the boot scene has no ") + name + "; its boot stages are skipped");
  }
  return manager;
}

LuaEnvironmentThread* Lua() { return Required(LuaEnvironmentThread::Instance(), "LuaEnvironmentThread"); }
DownloadManager* Downloads() { return Required(DownloadManager::Instance(), "DownloadManager"); }
CSErrorMonitor* Monitor() { return Required(CSErrorMonitor::Instance(), "CSErrorMonitor"); }
NetLib::NetLibManager* Net() { return Required(NetLib::NetLibManager::Instance(), "NetLibManager"); }

}  // namespace

void LiveBootServices::PathHelperInit() { PathHelper::Init(); }
std::string LiveBootServices::WritablePath() { return PathHelper::GetWritablePath(); }

engine::FrameTask LiveBootServices::InitializeContentSystem() {
  auto init = engine::ContentSystem::Initialize(ContentSettingsFromConfig());
  auto done = init.AsTask();
  // Status and error are read only after the operation has finished. A failure is logged and the
  // task still completes normally, so the caller cannot tell it from success.
  co_await done;
  if (init.Status() != engine::OperationStatus::Succeeded)
    engine::Log::Error("[Addressable]content system initialisation failed: " + init.Error());
}

// The qualified stub call skips virtual dispatch; an unqualified one would call this override
// again without end.
bool LiveBootServices::LuaInit() { return Lua() ? Lua()->LuaInit() : StubBootServices::LuaInit(); }

LuaThreadState LiveBootServices::LuaState() {
  // The cast carries the numeric value across, so the values behind state() must stay in step with
  // LuaThreadState.
  return Lua() ? static_cast<LuaThreadState>(Lua()->state()) : StubBootServices::LuaState();
}

bool LiveBootServices::LuaOutOfDate() { return Lua() ? Lua()->outOfDate() : StubBootServices::LuaOutOfDate(); }

void LiveBootServices::MarkLuaOutOfDate() {
  if (Lua()) {
    Lua()->MarkOutOfDate();
  } else {
    StubBootServices::MarkLuaOutOfDate();
  }
}

// Gives three different answers: the stub's text without a thread object, "null" when the thread
// holds no environment, and "LuaEnv" once it does.
std::string LiveBootServices::LuaEnvText() {
  LuaEnvironmentThread* lua = Lua();
  if (!lua) return StubBootServices::LuaEnvText();
  return lua->luaEnv() ? "LuaEnv" : "null";
}

// Absence is a valid answer here, so the plain lookup is used and no error is logged.
bool LiveBootServices::LuaManagerExists() { return LuaManager::Instance() != nullptr; }

void LiveBootServices::LuaManagerClearComponentsUpdate() {
  if (auto* m = LuaManager::Instance()) m->ClearComponentsUpdate();
}
void LiveBootServices::LuaManagerFocus(bool focused) {
  if (auto* m = LuaManager::Instance()) m->OnApplicationFocus(focused);
}
void LiveBootServices::LuaManagerPause(bool paused) {
  if (auto* m = LuaManager::Instance()) m->OnApplicationPause(paused);
}

void LiveBootServices::LuaManagerInitialize() {
  LuaManager* manager = LuaManager::Instance();
  if (!manager) {
    engine::Log::Error("[LuaManager]no Lua manager in the init scene; nothing to hand the environment to");
    return;
  }
  // The environment is read at this moment. If the thread or its environment does not exist yet,
  // the manager is initialised with null, so LuaInit has to have done its work earlier.
  manager->Initialize(Lua() ? Lua()->luaEnv() : nullptr);
}

void LiveBootServices::NetLibInit() {
  if (auto* net = Net()) net->Init();
}

void LiveBootServices::ErrorMonitorInit() {
  if (auto* monitor = Monitor()) monitor->Init();
}

void LiveBootServices::ErrorMonitorResetDatas() {
  if (auto* monitor = Monitor()) monitor->ResetDatas();
}

void LiveBootServices::SendBIInfo(const std::string& event, const std::string& scene, const std::string& action,
                                  const std::string& message) {
  if (auto* monitor = Monitor()) {
    monitor->SendBIInfo(event, scene, action, message);
  } else {
    StubBootServices::SendBIInfo(event, scene, action, message);
  }
}

engine::FrameTask LiveBootServices::CheckRemoteHotfixFolder() {
  if (auto* dm = Downloads()) {
    // The task is a local of the coroutine, so it stays alive in the frame while this stage is
    // suspended. Without a manager the stage completes without waiting.
    engine::FrameTask check = dm->CheckRemoteHotfixFolder();
    co_await check;
  }
}

void LiveBootServices::DownloadManagerInit() {
  if (auto* dm = Downloads()) dm->Init();
}

engine::FrameTask LiveBootServices::UpdateCatalog() {
  if (auto* dm = Downloads()) {
    engine::FrameTask update = dm->UpdateCatalog();
    co_await update;
  }
}

engine::Task<std::int64_t> LiveBootServices::GetDownloadSize(const std::string& label) {
  // The label arrives by reference and a coroutine frame does not copy what it refers to, so it is
  // copied into keys before the first suspension.
  std::vector<std::string> keys{label};
  auto query = engine::ContentSystem::GetDownloadSize(keys);
  auto done = query.AsTask();
  co_await done;
  // A failed query yields 0, the same value as a successful query that finds nothing to fetch.
  const std::int64_t size = query.Status() == engine::OperationStatus::Succeeded
                                ? static_cast<std::int64_t>(query.Result())
                                : 0;
  // The size has been copied out by now, so the handle is not read after its release.
  query.Release();
  co_return size;
}

// The labels and callbacks are taken by value so that the frame owns them across suspensions,
// whatever the caller does with its own copies.
engine::FrameTask LiveBootServices::TryDownload(std::vector<std::string> labels, std::function<void(bool)> result,
                                                std::function<void(std::int32_t, std::int32_t)> progress) {
  DownloadManager* dm = Downloads();
  if (!dm) {
    // Without a manager the caller still hears the outcome, through the callback, because the task
    // itself carries no result.
    if (result) result(false);
    co_return;
  }
  engine::FrameTask download = dm->TryDownloadCoroutine(std::move(labels), std::move(result), std::move(progress));
  co_await download;
}

engine::Task<> LiveBootServices::PreloadSpriteAtlases() {
  if (auto* loader = Required(SpriteAtlasLoader::Instance(), "SpriteAtlasLoader")) {
    engine::Task<> preload = loader->PreloadAsync();
    co_await preload;
  }
}

void LiveBootServices::LoadScene(const std::string& sceneKey, engine::LoadSceneMode mode,
                                 std::function<void(engine::Scene*)> done) {
  // The callback captures done by value because it may run after this method has returned. A load
  // that gives no valid instance is passed on as a null scene.
  AddressableLoader::LoadScene(sceneKey, mode, [done](engine::SceneInstance instance) {
    if (done) done(instance.IsValid() ? instance.scene : nullptr);
  });
}

engine::FrameTask LiveBootServices::LocalizationInit() {
  if (auto* model = Required(LocalizationModel::Instance(), "LocalizationModel")) {
    engine::FrameTask init = model->Init();
    co_await init;
  }
}

engine::FrameTask LiveBootServices::LocalizationTryUpdateLanguage() {
  if (auto* model = Required(LocalizationModel::Instance(), "LocalizationModel")) {
    engine::FrameTask update = model->TryUpdateLanguage();
    co_await update;
  }
}

engine::FrameTask LiveBootServices::GameTextInit() {
  if (auto* texts = Required(GameTextModel::Instance(), "GameTextModel")) {
    engine::FrameTask init = texts->Init();
    co_await init;
  }
}

bool LiveBootServices::PoolExists() { return GameObjectPool::Instance() != nullptr; }
void LiveBootServices::PoolInit() {
  if (GameObjectPool* pool = GameObjectPool::Instance()) pool->Init();
}
void LiveBootServices::PoolClear() {
  if (GameObjectPool* pool = GameObjectPool::Instance()) pool->Clear();
}
void LiveBootServices::PoolSetRecycleEnabled(bool enabled) {
  // The setting lives in the pool itself, so a call made while no pool exists is not remembered
  // for a later one.
  if (GameObjectPool* pool = GameObjectPool::Instance()) pool->recycleEnabled = enabled;
}
// This is a plain function that hands the loader's task straight to the caller, with no coroutine
// of its own.
engine::Task<bool> LiveBootServices::LoadDataConfig() { return DataResource::LoadDataConfig(); }

}  // namespace vorlan
