#pragma once
// What the boot asks of the subsystems it drives. Each subsystem's manager answers through an
// implementation of this interface; StubBootServices completes every stage at once, as a
// subsystem that is not there yet would. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/task.h"

enum class LuaThreadState : std::int32_t { NotStarted = 0, Running = 1, Failed = 2, Succeeded = 3, Cancelled = 4 };
std::string_view LuaThreadStateName(LuaThreadState state);

class BootServices {
 public:
  virtual ~BootServices() = default;

  static BootServices& Current();
  // Installs the services the boot uses (null restores the stubs).
  static void SetCurrent(std::unique_ptr<BootServices> services);

  // Local content files and the addressable content system.
  virtual void PathHelperInit() = 0;
  virtual std::string WritablePath() = 0;
  virtual engine::FrameTask InitializeContentSystem() = 0;

  // Lua preparation and the Lua manager.
  virtual bool LuaInit() = 0;
  virtual LuaThreadState LuaState() = 0;
  virtual bool LuaOutOfDate() = 0;
  virtual void MarkLuaOutOfDate() = 0;
  virtual std::string LuaEnvText() = 0;  // the text form of the prepared environment
  virtual bool LuaManagerExists() = 0;
  virtual void LuaManagerClearComponentsUpdate() = 0;
  virtual void LuaManagerFocus(bool focused) = 0;
  virtual void LuaManagerPause(bool paused) = 0;
  virtual void LuaManagerInitialize() = 0;  // hands the prepared environment over

  // Network and error monitor.
  virtual void NetLibInit() = 0;
  virtual void ErrorMonitorInit() = 0;
  virtual void ErrorMonitorResetDatas() = 0;
  virtual void SendBIInfo(const std::string& event, const std::string& scene, const std::string& action,
                          const std::string& message) = 0;

  // Hotfix road.
  virtual engine::FrameTask CheckRemoteHotfixFolder() = 0;
  virtual void DownloadManagerInit() = 0;
  virtual engine::FrameTask UpdateCatalog() = 0;
  virtual engine::Task<std::int64_t> GetDownloadSize(const std::string& label) = 0;
  virtual engine::FrameTask TryDownload(std::vector<std::string> labels, std::function<void(bool)> result,
                                        std::function<void(std::int32_t, std::int32_t)> progress) = 0;

  // Scenes and assets.
  virtual void LoadScene(const std::string& sceneKey, engine::LoadSceneMode mode,
                         std::function<void(engine::Scene*)> done) = 0;
  virtual engine::Task<bool> LoadDataConfig() = 0;
  virtual engine::Task<> PreloadSpriteAtlases() = 0;

  // Language and texts.
  virtual engine::FrameTask LocalizationInit() = 0;
  virtual engine::FrameTask LocalizationTryUpdateLanguage() = 0;
  virtual engine::FrameTask GameTextInit() = 0;

  // Object pool and tweens.
  virtual bool PoolExists() = 0;
  virtual void PoolInit() = 0;
  virtual void PoolClear() = 0;
  virtual void PoolSetRecycleEnabled(bool enabled) = 0;
};

// Every stage completes at once: no download, nothing out of date, Lua "prepared" at once.
class StubBootServices : public BootServices {
 public:
  void PathHelperInit() override;
  std::string WritablePath() override;
  engine::FrameTask InitializeContentSystem() override;
  bool LuaInit() override;
  LuaThreadState LuaState() override { return luaState_; }
  bool LuaOutOfDate() override { return outOfDate_; }
  void MarkLuaOutOfDate() override { outOfDate_ = true; }
  std::string LuaEnvText() override { return "LuaEnv(stub)"; }
  bool LuaManagerExists() override { return false; }
  void LuaManagerClearComponentsUpdate() override {}
  void LuaManagerFocus(bool) override {}
  void LuaManagerPause(bool) override {}
  void LuaManagerInitialize() override;
  void NetLibInit() override {}
  void ErrorMonitorInit() override {}
  void ErrorMonitorResetDatas() override {}
  void SendBIInfo(const std::string& event, const std::string& scene, const std::string& action,
                  const std::string& message) override;
  engine::FrameTask CheckRemoteHotfixFolder() override;
  void DownloadManagerInit() override {}
  engine::FrameTask UpdateCatalog() override;
  engine::Task<std::int64_t> GetDownloadSize(const std::string& label) override;
  engine::FrameTask TryDownload(std::vector<std::string> labels, std::function<void(bool)> result,
                                std::function<void(std::int32_t, std::int32_t)> progress) override;
  void LoadScene(const std::string& sceneKey, engine::LoadSceneMode mode,
                 std::function<void(engine::Scene*)> done) override;
  engine::Task<bool> LoadDataConfig() override;
  engine::Task<> PreloadSpriteAtlases() override;
  engine::FrameTask LocalizationInit() override;
  engine::FrameTask LocalizationTryUpdateLanguage() override;
  engine::FrameTask GameTextInit() override;
  bool PoolExists() override { return poolInited_; }
  void PoolInit() override { poolInited_ = true; }
  void PoolClear() override {}
  void PoolSetRecycleEnabled(bool) override {}

 protected:
  LuaThreadState luaState_ = LuaThreadState::NotStarted;
  bool outOfDate_ = false;
  bool poolInited_ = false;
};
