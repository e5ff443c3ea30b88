/*
 * Keeps the one services object the boot talks to and implements the stub used until another is
 * installed. Callers go through Current(), which builds a stub when the slot is empty, and
 * SetCurrent replaces the owner. The stub's coroutines co_return without awaiting anything, and
 * its download callback reports success. Its only state is the Lua state, the out-of-date mark and
 * the pool flag.
 */
#include "host/boot/boot_services.h"

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/serial/object_description.h"

namespace {
// A function-local static is built on first use, so static initialisers elsewhere can reach the
// slot whatever their order.
std::unique_ptr<BootServices>& Slot() {
  static std::unique_ptr<BootServices> services;
  return services;
}
}  // namespace

std::string_view LuaThreadStateName(LuaThreadState state) {
  switch (state) {
    case LuaThreadState::NotStarted: return "NotStarted";
    case LuaThreadState::Running: return "Running";
    case LuaThreadState::Failed: return "Failed";
    case LuaThreadState::Succeeded: return "Succeeded";
    case LuaThreadState::Cancelled: return "Cancelled";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "Unknown";
}

// The reference is valid until the next SetCurrent, so fetch it again instead of storing it.
BootServices& BootServices::Current() {
  if (!Slot()) Slot() = std::make_unique<StubBootServices>();
  return *Slot();
}

// The assignment destroys the previous object at once. After null, the next Current() builds a
// fresh stub, so its Lua state is NotStarted again.
void BootServices::SetCurrent(std::unique_ptr<BootServices> services) { Slot() = std::move(services); }

void StubBootServices::PathHelperInit() { engine::Paths::PersistentDataPath(); }
std::string StubBootServices::WritablePath() { return engine::Paths::PersistentDataPath().string(); }

engine::FrameTask StubBootServices::InitializeContentSystem() { co_return; }

bool StubBootServices::LuaInit() {
  // Only a run in progress is refused; after Succeeded, Failed or Cancelled, Lua can be prepared
  // again.
  if (luaState_ == LuaThreadState::Running) return false;
  // No Lua preparation yet: it "succeeds" at once and its sources are current.
  luaState_ = LuaThreadState::Succeeded;
  // Undoes MarkLuaOutOfDate, so a new LuaInit is what makes LuaOutOfDate() false again.
  outOfDate_ = false;
  return true;
}

void StubBootServices::LuaManagerInitialize() { engine::Log::Info("[LuaManager] hand-over (no Lua manager yet)"); }

void StubBootServices::SendBIInfo(const std::string& event, const std::string& scene, const std::string& action,
                                  const std::string& message) {
  engine::Log::Info("[BI] " + event + "/" + scene + "/" + action + ": " + message);
}

engine::FrameTask StubBootServices::CheckRemoteHotfixFolder() { co_return; }
engine::FrameTask StubBootServices::UpdateCatalog() { co_return; }

engine::Task<std::int64_t> StubBootServices::GetDownloadSize(const std::string&) { co_return 0; }

engine::FrameTask StubBootServices::TryDownload(std::vector<std::string>, std::function<void(bool)> result,
                                                std::function<void(std::int32_t, std::int32_t)>) {
  // The callback is optional. The progress callback is ignored, so a caller must not wait for a
  // progress report before the result.
  if (result) result(true);
  co_return;
}

void StubBootServices::LoadScene(const std::string& sceneKey, engine::LoadSceneMode mode,
                                 std::function<void(engine::Scene*)> done) {
  // Until the addressable loader exists, scenes come from the built-in resources.
  auto description = engine::Resources::LoadScene(sceneKey);
  // The engine takes over done; this method never calls it itself.
  engine::LoadSceneAsync(description, mode, std::move(done));
}

engine::Task<bool> StubBootServices::LoadDataConfig() { co_return true; }
engine::Task<> StubBootServices::PreloadSpriteAtlases() { co_return; }
engine::FrameTask StubBootServices::LocalizationInit() { co_return; }
engine::FrameTask StubBootServices::LocalizationTryUpdateLanguage() { co_return; }
engine::FrameTask StubBootServices::GameTextInit() { co_return; }
