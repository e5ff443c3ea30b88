/*
 * Declares the boot stages as overrides and adds no fields, so the state behind them stays in the
 * managers. Short stages return directly, while longer ones return a task that has to be awaited
 * before the next dependent stage starts.
 */
#pragma once
// The boot's services answered by the real managers of the boot scene (each stage falls back
// to the stub's behaviour while its manager is absent).
#include "host/boot/boot_services.h"

namespace vorlan {

// Deriving from the stub, not from a bare interface, gives the overrides an answer to fall back on
// and leaves the stub's behaviour in place for a service not overridden here.
class LiveBootServices : public StubBootServices {
 public:
  void PathHelperInit() override;
  std::string WritablePath() override;
  engine::FrameTask InitializeContentSystem() override;

  bool LuaInit() override;
  LuaThreadState LuaState() override;
  bool LuaOutOfDate() override;
  void MarkLuaOutOfDate() override;
  std::string LuaEnvText() override;
  bool LuaManagerExists() override;
  void LuaManagerClearComponentsUpdate() override;
  void LuaManagerFocus(bool focused) override;
  void LuaManagerPause(bool paused) override;
  void LuaManagerInitialize() override;

  void NetLibInit() override;
  void ErrorMonitorInit() override;
  void ErrorMonitorResetDatas() override;
  void SendBIInfo(const std::string& event, const std::string& scene, const std::string& action,
                  const std::string& message) override;

  engine::FrameTask CheckRemoteHotfixFolder() override;
  void DownloadManagerInit() override;
  engine::FrameTask UpdateCatalog() override;
  // The result is a byte count for one label; 0 also stands for a failed query.
  engine::Task<std::int64_t> GetDownloadSize(const std::string& label) override;
  engine::FrameTask TryDownload(std::vector<std::string> labels, std::function<void(bool)> result,
                                std::function<void(std::int32_t, std::int32_t)> progress) override;
  engine::Task<> PreloadSpriteAtlases() override;
  // The scene arrives through done, not as a return value, and is null when loading failed.
  void LoadScene(const std::string& sceneKey, engine::LoadSceneMode mode,
                 std::function<void(engine::Scene*)> done) override;

  engine::FrameTask LocalizationInit() override;
  engine::FrameTask LocalizationTryUpdateLanguage() override;
  engine::FrameTask GameTextInit() override;

  bool PoolExists() override;
  void PoolInit() override;
  void PoolClear() override;
  void PoolSetRecycleEnabled(bool enabled) override;
  engine::Task<bool> LoadDataConfig() override;
};

}  // namespace vorlan
