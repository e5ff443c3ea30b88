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
#include "host/content/content_settings.h"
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

HostApp::HostApp(HostOptions options, std::unique_ptr<engine::Clock> clock)
    : options_(std::move(options)), clock_(std::move(clock)) {}

HostApp::~HostApp() {
  script_.reset();
  player_.reset();
  PreInitView::onProgress = nullptr;
  PreInitView::onStateChanged = nullptr;
}

bool HostApp::Start(std::string* error) {
  auto config = Config::LoadFile(options_.configFile, error);
  if (!config) return false;
  if (!CheckContentConfig(*config, error)) return false;
  if (!options_.dataDir.empty()) config->writablePath = std::filesystem::absolute(options_.dataDir);
  if (!options_.appDataDir.empty()) config->appDataPath = std::filesystem::absolute(options_.appDataDir);
  if (!options_.resourcesDir.empty()) config->resourcesPath = std::filesystem::absolute(options_.resourcesDir);
  Config::SetCurrent(*config);
  const Config& cfg = Config::Current();

  engine::PathSettings paths = engine::Paths::Defaults();
  if (!cfg.writablePath.empty()) paths.writable = cfg.writablePath;
  if (!cfg.appDataPath.empty()) paths.appData = cfg.appDataPath;
  if (!cfg.resourcesPath.empty()) paths.resources = cfg.resourcesPath;
  engine::Paths::Configure(paths);
  if (!options_.logFile.empty() && !engine::Log::SetLogFile(options_.logFile)) {
    *error = "cannot open log file " + options_.logFile.string();
    return false;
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

  player_ = std::make_unique<engine::Player>(std::move(clock_));
  engine::PlayerPrefs::Open();
  if (options_.printBoot) {
    PreInitView::onProgress = ProgressPrinter();
    PreInitView::onStateChanged = [](PreInitState state) {
      if (::isatty(STDOUT_FILENO)) std::printf("\n");
      std::printf("[Boot] state %s\n", std::string(PreInitStateName(state)).c_str());
      std::fflush(stdout);
    };
  }

  auto boot = engine::Resources::LoadScene(options_.bootScene);
  if (!boot) {
    *error = "boot scene " + options_.bootScene + " not found under " + engine::Paths::ResourcesPath().string();
    return false;
  }
  player_->scenes().LoadScene(boot->name(), engine::LoadSceneMode::Single, engine::SceneDescription::Builder(boot));
  if (auto* lua = LuaEnvironmentThread::Instance()) lua->SetRegistrations(LuaRegistrationList());
  if (!options_.runScript.empty()) {
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(options_.runTimeoutSeconds));
    script_ = std::make_unique<ScriptRunner>(options_.runScript, timeout);
  }
  return true;
}

bool HostApp::Step() {
  if (!player_->Step()) return false;
  ++frames_;
  if (script_ && !scriptStatus_) {
    scriptStatus_ = script_->Step();
    if (scriptStatus_) ApplicationManager::Exit();
  }
  return true;
}

int HostApp::Finish() {
  engine::PlayerPrefs::Save();
  if (options_.printBoot) {
    std::printf("[Boot] ran %llu frames\n", static_cast<unsigned long long>(frames_));
    PrintStamps();
  }
  script_.reset();
  if (options_.runScript.empty()) return 0;
  if (!scriptStatus_) {
    std::fprintf(stderr, "vorlan-host: %s did not finish before the host stopped\n", options_.runScript.string().c_str());
    return 1;
  }
  return *scriptStatus_;
}

int RunHost(const HostOptions& options) {
  HostApp app(options);
  std::string error;
  if (!app.Start(&error)) {
    std::fprintf(stderr, "vorlan-host: %s\n", error.c_str());
    return 2;
  }
  while (options.frames == 0 || app.frames() < options.frames) {
    const auto frameStart = std::chrono::steady_clock::now();
    if (!app.Step()) break;
    if (!options.unthrottled) Pace(app.player(), frameStart);
  }
  return app.Finish();
}

}  // namespace vorlan
