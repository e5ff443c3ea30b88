#include "apps/vorlan-host/host_app.h"
#include "apps/vorlan-host/live_boot_services.h"
#include "apps/vorlan-host/script_runner.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include <fmt/format.h>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/player.h"
#include "engine/core/prefs.h"
#include "engine/serial/object_description.h"
#include "host/boot/application_manager.h"
#include "host/boot/boot_services.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/diagnostics/bi_events.h"
#include "host/diagnostics/cs_error_monitor.h"
#include "host/lua/lua_bi_events.h"
#include "host/lua/lua_environment_thread.h"
#include "host/diagnostics/time_stamp.h"
#include "host/platform/platform_interface.h"

namespace vorlan {
namespace {

// The desktop platform with the log flag taken from the configuration.
class ConfiguredPlatform : public Tarrow::PlatformInterface {
 public:
  explicit ConfiguredPlatform(bool logEnabled) : logEnabled_(logEnabled) {}
  bool GetLogFlag() override { return logEnabled_; }

 private:
  bool logEnabled_;
};

void PrintStamps() {
  std::printf("Timing stamps:\n");
  for (const auto& stamp : TimeStamp::stamps())
    std::printf("  %-20s %s\n", stamp->label().c_str(), TimeStamp::FormatSpan(stamp->timeSpan()).c_str());
  std::fflush(stdout);
}

// The download as a one-line bar in a terminal (bytes, total, rate); plain lines otherwise,
// at most one per 256 KiB of progress.
std::function<void(std::int32_t, std::int32_t)> ProgressPrinter() {
  struct State {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::int64_t lastPrinted = -1;
  };
  auto state = std::make_shared<State>();
  return [state](std::int32_t downloaded, std::int32_t total) {
    const double seconds =
        std::max(1e-3, std::chrono::duration<double>(std::chrono::steady_clock::now() - state->start).count());
    const double rateKb = downloaded / 1024.0 / seconds;
    if (::isatty(STDOUT_FILENO)) {
      const int width = 30;
      const int filled = total > 0 ? static_cast<int>(static_cast<double>(downloaded) / total * width) : 0;
      std::printf("\r[Download] [%s%s] %d / %d bytes  %.1f KB/s", std::string(filled, '#').c_str(),
                  std::string(width - filled, '.').c_str(), downloaded, total, rateKb);
    } else if (state->lastPrinted < 0 || downloaded - state->lastPrinted >= 256 * 1024 || downloaded == total) {
      state->lastPrinted = downloaded;
      std::printf("[Download] %d / %d bytes  %.1f KB/s\n", downloaded, total, rateKb);
    }
    std::fflush(stdout);
  };
}

void Pace(engine::Player& player, std::chrono::steady_clock::time_point frameStart) {
  // The platform default, as on a phone, until the game sets a target frame rate.
  const int fps = player.targetFrameRate() > 0 ? player.targetFrameRate() : 60;
  const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
  std::this_thread::sleep_until(frameStart + frame);
}

}  // namespace

int RunHost(const HostOptions& options) {
  std::string error;
  auto config = Config::LoadFile(options.configFile, &error);
  if (!config) {
    std::fprintf(stderr, "vorlan-host: %s\n", error.c_str());
    return 2;
  }
  if (!options.dataDir.empty()) config->writablePath = std::filesystem::absolute(options.dataDir);
  if (!options.appDataDir.empty()) config->appDataPath = std::filesystem::absolute(options.appDataDir);
  if (!options.resourcesDir.empty()) config->resourcesPath = std::filesystem::absolute(options.resourcesDir);
  Config::SetCurrent(*config);
  const Config& cfg = Config::Current();

  engine::PathSettings paths = engine::Paths::Defaults();
  if (!cfg.writablePath.empty()) paths.writable = cfg.writablePath;
  if (!cfg.appDataPath.empty()) paths.appData = cfg.appDataPath;
  if (!cfg.resourcesPath.empty()) paths.resources = cfg.resourcesPath;
  engine::Paths::Configure(paths);
  if (!options.logFile.empty() && !engine::Log::SetLogFile(options.logFile)) {
    std::fprintf(stderr, "vorlan-host: cannot open log file %s\n", options.logFile.string().c_str());
    return 2;
  }

  engine::Application::SetIdentifier(cfg.packageName);
  engine::Application::SetVersion(ProjectConfig::CLIENT_INPACK_VERSION());
  ProjectConfig::InitBuildInfo();
  ProjectConfig::SetTestMode(cfg.testMode);
  Tarrow::PlatformInterface::SetInstance(std::make_unique<ConfiguredPlatform>(cfg.logEnabled));
  RegisterComponentTypes();
  BootServices::SetCurrent(std::make_unique<LiveBootServices>());
  // BI events of the subsystems below the error monitor reach it while it exists.
  BiEvents::Install(&CSErrorMonitor::SendBIInfoToInstance, [] { return CSErrorMonitor::Instance() != nullptr; });
  SetLuaBIEventSink(&CSErrorMonitor::SendBIInfoToInstance);

  engine::Player player;
  engine::PlayerPrefs::Open();
  PreInitView::onProgress = ProgressPrinter();
  PreInitView::onStateChanged = [](PreInitState state) {
    if (::isatty(STDOUT_FILENO)) std::printf("\n");
    std::printf("[Boot] state %s\n", std::string(PreInitStateName(state)).c_str());
    std::fflush(stdout);
  };

  auto boot = engine::Resources::LoadScene(options.bootScene);
  if (!boot) {
    std::fprintf(stderr, "vorlan-host: boot scene %s not found under %s\n", options.bootScene.c_str(),
                 engine::Paths::ResourcesPath().string().c_str());
    return 2;
  }
  player.scenes().LoadScene(boot->name(), engine::LoadSceneMode::Single, engine::SceneDescription::Builder(boot));
  if (auto* lua = LuaEnvironmentThread::Instance()) lua->SetRegistrations(LuaRegistrationList());

  std::unique_ptr<ScriptRunner> script;
  if (!options.runScript.empty()) script = std::make_unique<ScriptRunner>(options.runScript);
  std::optional<int> scriptStatus;

  std::uint64_t frames = 0;
  while (options.frames == 0 || frames < options.frames) {
    const auto frameStart = std::chrono::steady_clock::now();
    if (!player.Step()) break;
    ++frames;
    if (script && !scriptStatus) {
      scriptStatus = script->Step();
      if (scriptStatus) ApplicationManager::Exit();
    }
    if (!options.unthrottled) Pace(player, frameStart);
  }
  engine::PlayerPrefs::Save();
  std::printf("[Boot] ran %llu frames\n", static_cast<unsigned long long>(frames));
  PrintStamps();
  script.reset();
  if (!options.runScript.empty()) {
    if (!scriptStatus) {
      std::fprintf(stderr, "vorlan-host: %s did not finish before the host stopped\n", options.runScript.string().c_str());
      return 1;
    }
    return *scriptStatus;
  }
  return 0;
}

}  // namespace vorlan
