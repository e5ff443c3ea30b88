/*
 * Brings the engine up from configuration and command-line options, runs the frame loop and turns
 * the way the run ended into an exit status. RunHost drives a HostApp: Start once, Step for each
 * frame, then Finish, which is skipped when Start refuses. Callbacks hung on the boot classes only
 * record a dead end while a frame runs; the end of that Step either presses the matching button or
 * sets stopStatus_, which Finish ranks above the other outcomes. Those callbacks, the
 * configuration and the paths are process-wide, so two HostApps alive at once would overwrite each
 * other's.
 */
#include "apps/vorlan-host/host_app.h"
#include "apps/vorlan-host/host_display.h"
#include "apps/vorlan-host/live_boot_services.h"
#include "apps/vorlan-host/script_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

#include <unistd.h>

#include <fmt/format.h>

#include "apps/vorlan-host/example_config.h"
#include "engine/content/content_system.h"
#include "engine/core/application.h"
#include "engine/core/gui.h"
#include "engine/core/jobs.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/player.h"
#include "engine/core/prefs.h"
#include "engine/serial/object_description.h"
#include "engine/ui/screen.h"
#include "engine/audio/audio_device.h"
#include "host/boot/application_manager.h"
#include "host/boot/boot_services.h"
#include "host/boot/force_restart_window.h"
#include "host/boot/project_config.h"
#include "host/common/config.h"
#include "host/content/content_settings.h"
#include "host/diagnostics/bi_events.h"
#include "host/diagnostics/cs_error_monitor.h"
#include "host/localization/ui_font_settings.h"
#include "host/diagnostics/low_memory_watch.h"
#include "host/lua/lua_bi_events.h"
#include "host/lua/lua_environment_thread.h"
#include "host/lua/lua_manager.h"
#include "host/diagnostics/time_stamp.h"
#include "host/platform/platform_interface.h"
#include "host/platform/sandbox.h"
#include "host/localization/pre_init_localization.h"
#include "host/preinit/pre_init_view.h"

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

// The file named by --config; else ./vorlan.toml; else the development defaults built into the
// binary (with one warning), their relative paths taken from the working directory.
std::optional<Config> LoadConfig(const std::filesystem::path& configFile, std::string* error) {
  // A file named on the command line is the only candidate: if it fails to load, the error is
  // returned and nothing else is tried. The same holds for a vorlan.toml that exists but does not
  // parse.
  if (!configFile.empty()) return Config::LoadFile(configFile, error);
  std::error_code ec;
  if (std::filesystem::exists("vorlan.toml", ec)) return Config::LoadFile("vorlan.toml", error);
  auto config = Config::Parse(kExampleConfig, "vorlan.example.toml (built in)", error);
  if (!config) return std::nullopt;
  std::fprintf(stderr,
               "vorlan-host: warning: no --config and no vorlan.toml in %s; running on the built-in development "
               "defaults (vorlan.example.toml)\n",
               std::filesystem::current_path(ec).string().c_str());
  // An empty path has to stay empty, because Start reads that as "keep the engine's default
  // folder".
  for (auto* path : {&config->writablePath, &config->appDataPath, &config->resourcesPath})
    if (!path->empty()) *path = std::filesystem::absolute(*path, ec);
  return config;
}

void PrintBootLine(const std::string& text) {
  // On a terminal PreInitPrinter leaves the cursor at the end of its redrawn line, so a newline
  // comes first to keep this text from being glued to the bar.
  if (::isatty(STDOUT_FILENO)) std::printf("\n");
  std::printf("[Boot] %s\n", text.c_str());
  std::fflush(stdout);
}

// Sleeps out the rest of the frame's time slot, measured from the frame's start rather than from
// now. At 30 fps the slot is about 33 ms, so a frame that took 10 ms sleeps about 23. A frame that
// overran does not sleep at all, and since RunHost takes a new start time per frame, the lost time
// is not caught up.
void Pace(engine::Player& player, std::chrono::steady_clock::time_point frameStart) {
  // The platform default, as on a phone, until the game sets a target frame rate.
  const int fps = player.targetFrameRate() > 0 ? player.targetFrameRate() : 60;
  const auto frame = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
  std::this_thread::sleep_until(frameStart + frame);
}


// The sound output from [audio]; a device that does not open leaves the game silent.
void OpenAudio(const Config& cfg) {
  engine::AudioSettings audio;
  audio.driver = cfg.GetString("audio.driver", "dummy");
  audio.device = cfg.GetString("audio.device");
  audio.frequency = static_cast<int>(cfg.GetInt("audio.frequency", 44100));
  std::string error;
  if (!engine::AudioDevice::Open(audio, &error)) engine::Log::Warning("[Audio] " + error + "; sounds are off");
}

}  // namespace

// The pre-init view as a player sees it: its state, its bar (the eased value it shows) and its
// status line, read from the view's own slider and text. In a terminal one line redrawn in place;
// otherwise a line per state and per 10 points of the bar.
class PreInitPrinter {
 public:
  // Compares the view with what was last printed and stays quiet when nothing changed. The stored
  // state, text and percentage are updated only when a line is really printed, so small steps add
  // up until they are worth a line.
  void Print() {
    ApplicationManager* app = ApplicationManager::Instance();
    // No manager, no current view or a view of another type all end up as null here, and nothing
    // is printed.
    const auto* view = app ? dynamic_cast<const PreInitView*>(app->currentPreInitView()) : nullptr;
    if (!view) return;
    const engine::Text* status = view->_sliderText.Get();
    const EaseSlider* bar = view->_slider.Get();
    const std::string text = status ? status->text : std::string();
    const int percent = bar ? static_cast<int>(std::lround(bar->GetValueForDisplay() * 100.0f)) : 0;
    const bool tty = ::isatty(STDOUT_FILENO);
    const bool newState = view->state() != state_;
    if (!newState && text == text_ && percent == percent_) return;
    // Away from a terminal a change of text alone does not earn a line. After a line at 40%, 45%
    // is skipped and 50% is printed; a new state or reaching 100% prints at once.
    if (!tty && !newState && std::abs(percent - printedPercent_) < 10 && percent != 100) return;
    state_ = view->state();
    text_ = text;
    percent_ = printedPercent_ = percent;
    constexpr int kWidth = 20;
    // Integer division rounds the bar down: 46% gives 46 * 20 / 100 = 9 marks and 11 dots. The
    // clamp keeps both string lengths below from going negative if the slider reports a value
    // outside 0 to 1.
    const int filled = std::clamp(percent * kWidth / 100, 0, kWidth);
    std::printf("%s[PreInit] %-16s [%s%s] %3d%%  %s%s", tty ? "\r\x1b[K" : "",
                std::string(PreInitStateName(state_)).c_str(), std::string(filled, '#').c_str(),
                std::string(kWidth - filled, '.').c_str(), percent, text.c_str(), tty ? "" : "\n");
    std::fflush(stdout);
  }

 private:
  PreInitState state_ = PreInitState::None;
  std::string text_;
  int percent_ = -1;
  int printedPercent_ = -1;
};

HostApp::HostApp(HostOptions options, std::unique_ptr<engine::Clock> clock)
    : options_(std::move(options)), clock_(std::move(clock)) {}

// The order matters: the display holds a pointer to the player, and the sandbox has to outlast the
// player's scenes. The callbacks that capture this object are cleared last, so one fired while the
// player is torn down still finds its members alive; left in place, they would point at a
// destroyed host.
HostApp::~HostApp() {
  script_.reset();
  display_.reset();
  player_.reset();
  sandbox_.reset();
  engine::AudioDevice::Close();
  ApplicationManager::onNetworkErrorWindow = nullptr;
  ForceRestartWindow::onOpened = nullptr;
  ApplicationManager::onInitSceneFailed = nullptr;
  LuaManager::openForceRestartWindow = nullptr;
}

// The list is written out by hand, so a status added or renumbered in HostStatus has to be changed
// here too.
const char* HostStatusHelp() {
  return "Exit status:\n"
         "  0  the game ran (until it exited, or --frames ended it after the hand-over)\n"
         "  1  the --run script raised, could not be loaded or did not finish\n"
         "  2  start-up refused: configuration, built-in content or boot scene missing or invalid\n"
         "  3  stopped at the network error window (the hotfix download failed)\n"
         "  4  stopped at the force-restart window (e.g. the Lua preparation failed)\n"
         "  5  the init scene could not be loaded\n"
         "  6  stopped before the game received its Lua environment (--frames or --boot-timeout ran out)\n"
         "  7  the game ran but the --screenshot file could not be written\n";
}

// Only notes the dead end, since it runs inside a callback in the middle of a frame; AnswerDeadEnd
// decides at the end of Step. The callers set pressRetry_ first, so that button and dead end
// belong together. A second dead end in the same frame replaces the first.
void HostApp::ReachDeadEnd(DeadEnd deadEnd, const std::string& what) {
  PrintBootLine(what);
  pendingDeadEnd_ = deadEnd;
}

void HostApp::InstallDeadEndObservers() {
  ApplicationManager::onNetworkErrorWindow = [this] {
    // The view is looked up when the button is pressed, not captured now, because it may have been
    // replaced or closed by then.
    pressRetry_ = [] {
      if (ApplicationManager* app = ApplicationManager::Instance())
        if (IPreInitView* view = app->currentPreInitView()) view->OnRetryBtnClick();
    };
    ReachDeadEnd(DeadEnd::NetworkError, "network error window: the hotfix download failed");
  };
  ForceRestartWindow::onOpened = [this](ForceRestartWindow& window, std::string_view descKey) {
    // Holds the window through a Ref and checks it at the press, so a window gone by then makes
    // the press do nothing.
    pressRetry_ = [ref = engine::Ref<ForceRestartWindow>(&window)] {
      if (ForceRestartWindow* w = ref.Get()) w->OnButtonClick();
    };
    ReachDeadEnd(DeadEnd::ForceRestart, "force-restart window: " + std::string(descKey));
  };
  ApplicationManager::onInitSceneFailed = [this](const std::string& sceneKey) {
    // This dead end has no button. Clearing the last one makes AnswerDeadEnd skip the retries and
    // go straight to stopping, rather than press a button left from an earlier window.
    pressRetry_ = nullptr;
    ReachDeadEnd(DeadEnd::InitScene, "init scene load failed: " + sceneKey);
  };
  LuaManager::openForceRestartWindow = &CSErrorMonitor::OpenForceRestartWindow;
}

// Applies to headless runs only and is asked only until the hand-over, so a long game is not cut
// off. The time is wall time since Start set started_, which includes loading the boot scene.
bool HostApp::BootTimedOut() {
  if (!options_.headless || options_.bootTimeoutSeconds <= 0) return false;
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started_;
  if (waited.count() < options_.bootTimeoutSeconds) return false;
  PrintBootLine(fmt::format("no hand-over to Lua after {:g} s (--boot-timeout): stopping", options_.bootTimeoutSeconds));
  stopStatus_ = HostStatus::NoHandOver;
  return true;
}

bool HostApp::AnswerDeadEnd() {
  // Taking the value out means each dead end is answered once. With stopAtDeadEnd off it is
  // dropped here, already reported by ReachDeadEnd, and the run goes on.
  const DeadEnd deadEnd = std::exchange(pendingDeadEnd_, DeadEnd::None);
  if (deadEnd == DeadEnd::None || !options_.stopAtDeadEnd) return false;
  // The count covers the whole run and is not reset by a retry that worked. With autoRetry 2, the
  // first two dead ends with a button are pressed away and the third stops the host with its own
  // status.
  if (pressRetry_ && retriesUsed_ < options_.autoRetry) {
    ++retriesUsed_;
    PrintBootLine(fmt::format("auto-retry {} of {}", retriesUsed_, options_.autoRetry));
    // The function is moved out before the call because pressing may lead straight to another dead
    // end, whose callback assigns pressRetry_; that would destroy the function while it runs. Such
    // a new dead end stays pending for the next Step.
    auto press = std::exchange(pressRetry_, nullptr);
    press();
    return false;
  }
  switch (deadEnd) {
    case DeadEnd::NetworkError: stopStatus_ = HostStatus::NetworkError; break;
    case DeadEnd::ForceRestart: stopStatus_ = HostStatus::ForceRestart; break;
    case DeadEnd::InitScene: stopStatus_ = HostStatus::InitSceneFailed; break;
    case DeadEnd::None: break;
  }
  std::fprintf(stderr, "vorlan-host: stopping at a dead end (exit status %d)%s\n", static_cast<int>(*stopStatus_),
               pressRetry_ ? "; --auto-retry N presses its button first" : "");
  return true;
}

// Each stage relies on the ones before it: configuration, then paths, then the process-wide
// services, then the player and display, and the boot scene last. A false return leaves whatever
// was already set up to the destructor.
bool HostApp::Start(std::string* error) {
  auto config = LoadConfig(options_.configFile, error);
  if (!config) return false;
  if (!CheckContentConfig(*config, error)) return false;
  // Command-line folders win over the configuration. They are made absolute so that a later change
  // of working directory does not move them.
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
  const std::filesystem::path builtinCatalog = engine::Paths::DataPath() / engine::ContentSystem::kBuiltinCatalog;
  std::error_code ec;
  // Checked before any subsystem is opened, so a wrong data folder is refused with a message that
  // names the missing catalog.
  if (!std::filesystem::is_regular_file(builtinCatalog, ec)) {
    *error = "no built-in content: " + builtinCatalog.string() +
             " is missing (build it with `cmake --build build --target sample_content`, or point paths.app_data or "
             "--app-data at a built content folder)";
    return false;
  }
  if (!options_.logFile.empty() && !engine::Log::SetLogFile(options_.logFile)) {
    *error = "cannot open log file " + options_.logFile.string();
    return false;
  }

  const DisplaySettings displaySettings = ReadDisplaySettings(cfg);
  engine::Screen::SetResolution(displaySettings.width, displaySettings.height);
  engine::Application::SetSystemLanguageSetting(cfg.GetString("device.system_language"));
  OpenAudio(cfg);
  PreInitLocalization::Clear();  // read again for this start's device language and preferences
  InstallUiFontSettings(cfg);
  engine::Application::SetIdentifier(cfg.packageName);
  engine::Application::SetVersion(ProjectConfig::CLIENT_INPACK_VERSION());
  ProjectConfig::InitBuildInfo();
  ProjectConfig::SetTestMode(cfg.testMode);
  Tarrow::PlatformInterface::SetInstance(std::make_unique<ConfiguredPlatform>(cfg.logEnabled));
  if (cfg.GetBool("sandbox.enabled", true)) sandbox_ = std::make_unique<Tarrow::Sandbox::Installation>();
  // Has to come before the boot scene is loaded, since scene descriptions refer to component types
  // by name.
  RegisterComponentTypes();
  BootServices::SetCurrent(std::make_unique<LiveBootServices>());
  // BI events of the subsystems below the error monitor reach it while it exists.
  BiEvents::Install(&CSErrorMonitor::SendBIInfoToInstance, [] { return CSErrorMonitor::Instance() != nullptr; });
  SetLuaBIEventSink(&CSErrorMonitor::SendBIInfoToInstance);

  // Installed before the player exists, so that a dead end reached while the boot scene loads is
  // recorded as well and answered in the first Step.
  InstallDeadEndObservers();
  started_ = std::chrono::steady_clock::now();

  // The clock moves into the player. RunHost supplies none, so the player gets a null clock there.
  player_ = std::make_unique<engine::Player>(std::move(clock_));
  InstallLowMemoryWatch(*player_, cfg.GetInt("diagnostics.low_memory_limit_mb", 2048));
  display_ = std::make_unique<HostDisplay>(
      HostDisplay::Options{!options_.headless, options_.screenshot, options_.screenshotFrame});
  if (!display_->Open(displaySettings, *player_, error)) return false;
  engine::PlayerPrefs::Open();
  if (options_.printBoot) preInitPrinter_ = std::make_unique<PreInitPrinter>();

  auto boot = engine::Resources::LoadScene(options_.bootScene);
  if (!boot) {
    *error = "boot scene " + options_.bootScene + " not found under " + engine::Paths::ResourcesPath().string();
    return false;
  }
  player_->scenes().LoadScene(boot->name(), engine::LoadSceneMode::Single, engine::SceneDescription::Builder(boot));
  // The instance is looked for after the boot scene load and before the first Step; when there is
  // none, no registrations are handed over.
  if (auto* lua = LuaEnvironmentThread::Instance()) lua->SetRegistrations(LuaRegistrationList());
  if (!options_.runScript.empty()) {
    const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(options_.runTimeoutSeconds));
    script_ = std::make_unique<ScriptRunner>(options_.runScript, timeout);
  }
  return true;
}

// Returns false for three reasons: the player has quit, the boot ran out of time, or a dead end
// stops the host. The last two have set stopStatus_ by then; the first leaves the status to
// Finish.
bool HostApp::Step() {
  display_->PumpEvents();
  if (!player_->Step()) return false;
  ++frames_;
  // Test builds record the immediate-mode overlays' draw list once a frame while one is on.
  if (ProjectConfig::IS_TEST_MODE() && engine::Gui::drawerCount() > 0) engine::Gui::Render();
  // Comes after the count, so the first frame is number 1, and before the stop checks, so the
  // frame on which the host stops is still shown and kept for the screenshot.
  display_->AfterFrame(frames_);
  if (preInitPrinter_) preInitPrinter_->Print();
  if (!handedOver_) {
    LuaManager* manager = LuaManager::Instance();
    // Once true this is not evaluated again, so a Lua manager that later goes away does not undo
    // the hand-over or bring the boot timeout back.
    handedOver_ = manager && manager->Initialized();
    if (!handedOver_ && BootTimedOut()) return false;
  }
  if (AnswerDeadEnd()) return false;
  if (script_ && !scriptStatus_) {
    scriptStatus_ = script_->Step();
    // Asks for the exit but still returns true, leaving the loop to end through the player's own
    // Step. The stored status keeps the script from being stepped again meanwhile.
    if (scriptStatus_) ApplicationManager::Exit();
  }
  return true;
}

// Settles the exit status by rank: a recorded stop, a missing hand-over, a failed screenshot, then
// the script's result. A run whose script failed and whose screenshot could not be written
// therefore returns 7, not 1.
int HostApp::Finish() {
  // Work still queued (a content load when the host stops mid-boot) ends before the process
  // does: libraries it uses tear down at exit.
  engine::Jobs::WaitAll();
  // Done while the player and its scenes still exist, because the display may have to draw them
  // once more. The result is kept and looked at only after the stronger causes.
  const bool screenshotWritten = !display_ || display_->Finish(frames_);
  engine::PlayerPrefs::Save();
  if (options_.printBoot) {
    std::printf("[Boot] ran %llu frames\n", static_cast<unsigned long long>(frames_));
    PrintStamps();
  }
  script_.reset();
  if (stopStatus_) return static_cast<int>(*stopStatus_);
  if (!handedOver_) {
    std::fprintf(stderr, "vorlan-host: stopped before the hand-over (the game never received its Lua environment)\n");
    return static_cast<int>(HostStatus::NoHandOver);
  }
  if (!screenshotWritten) return static_cast<int>(HostStatus::ScreenshotFailed);
  if (options_.runScript.empty()) return static_cast<int>(HostStatus::Ok);
  if (!scriptStatus_) {
    std::fprintf(stderr, "vorlan-host: %s did not finish before the host stopped\n", options_.runScript.string().c_str());
    return static_cast<int>(HostStatus::ScriptFailed);
  }
  return *scriptStatus_;
}

int RunHost(const HostOptions& options) {
  HostApp app(options);
  std::string error;
  if (!app.Start(&error)) {
    std::fprintf(stderr, "vorlan-host: %s\n", error.c_str());
    return static_cast<int>(HostStatus::StartRefused);
  }
  // A frame limit of 0 runs until Step returns false. With a limit of 300 the loop ends after
  // frame 300 without an exit request, so a script still running then counts as failed.
  while (options.frames == 0 || app.frames() < options.frames) {
    const auto frameStart = std::chrono::steady_clock::now();
    if (!app.Step()) break;
    if (!options.unthrottled) Pace(app.player(), frameStart);
  }
  return app.Finish();
}

}  // namespace vorlan
