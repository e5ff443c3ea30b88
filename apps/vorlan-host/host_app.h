#pragma once
// The vorlan host as a program: configuration, engine start-up, the boot scene and the frame loop.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Clock;
class Player;
}  // namespace engine

namespace Tarrow::Sandbox {
class Installation;
}

namespace vorlan {
namespace lua {
class LuaEnv;
}
class ScriptRunner;
class PreInitPrinter;
class HostDisplay;

// The host's exit statuses, one per cause (also in `vorlan-host --help` and docs/configuration.md).
enum class HostStatus : int {
  Ok = 0,               // the game ran (until it exited or --frames ended it)
  ScriptFailed = 1,     // the --run script raised, could not be loaded or did not finish
  StartRefused = 2,     // configuration, built-in content or boot scene missing or invalid
  NetworkError = 3,     // stopped at the network error window (the hotfix download failed)
  ForceRestart = 4,     // stopped at the force-restart window (e.g. the Lua preparation failed)
  InitSceneFailed = 5,  // the init scene could not be loaded
  NoHandOver = 6,       // stopped before the game received its Lua environment, for another reason
  ScreenshotFailed = 7,  // the game ran but --screenshot could not be written
};

// The text of the statuses for --help.
const char* HostStatusHelp();

struct HostOptions {
  std::filesystem::path configFile;    // empty: ./vorlan.toml, else the built-in development defaults
  std::filesystem::path dataDir;       // overrides paths.writable when set
  std::filesystem::path appDataDir;    // overrides paths.app_data when set
  std::filesystem::path resourcesDir;  // overrides paths.resources when set
  std::filesystem::path logFile;
  std::uint64_t frames = 0;  // 0: until Exit
  bool headless = true;  // false: an SDL window (needs a display)
  std::filesystem::path screenshot;  // write a frame here as PNG (empty: none)
  std::uint64_t screenshotFrame = 0;  // that frame (counted from 1); 0: the last before the game quits
  bool unthrottled = false;
  std::string bootScene = "Scenes/Boot";
  std::filesystem::path runScript;  // a Lua file run in the game's environment after the hand-over
  double runTimeoutSeconds = 60.0;  // wall time the --run script may go without yielding (0: no limit)
  bool printBoot = true;  // the pre-init view (status line and bar) and the timing stamps on standard output
  // At a dead end (network error window, force-restart window, init scene load failure) press
  // retry/restart up to this many times, then stop with the dead end's status. With
  // stopAtDeadEnd false the host reports the dead end and goes on (someone else answers it).
  std::uint32_t autoRetry = 0;
  // A headless host that has not handed over to Lua after this much wall time stops with
  // NoHandOver (a download stalled, a server that never answers); 0: no limit.
  double bootTimeoutSeconds = 600.0;
  bool stopAtDeadEnd = true;
};

// Registers every component type that scene descriptions may name (one explicit list).
void RegisterComponentTypes();

// The host classes scripts see, in registration order (one explicit list).
std::vector<std::function<void(lua::LuaEnv&)>> LuaRegistrationList();

// The host as an object: Start, then Step once per frame until it returns false, then Finish.
class HostApp {
 public:
  explicit HostApp(HostOptions options, std::unique_ptr<engine::Clock> clock = nullptr);
  ~HostApp();
  // Reads the configuration, starts the engine and loads the boot scene; false with *error set.
  bool Start(std::string* error);
  // One frame; false once the game has quit.
  bool Step();
  // Saves, prints the report when asked, and gives the exit status (HostStatus): non-zero
  // whenever the hand-over did not happen.
  int Finish();
  engine::Player& player() { return *player_; }
  std::uint64_t frames() const { return frames_; }
  bool handedOver() const { return handedOver_; }

 private:
  enum class DeadEnd { None, NetworkError, ForceRestart, InitScene };
  void InstallDeadEndObservers();
  void ReachDeadEnd(DeadEnd deadEnd, const std::string& what);
  // Answers a dead end reached during the frame; true when the host stops on it.
  bool AnswerDeadEnd();
  bool BootTimedOut();

  HostOptions options_;
  std::unique_ptr<PreInitPrinter> preInitPrinter_;  // with printBoot: the pre-init view on standard output
  std::unique_ptr<engine::Clock> clock_;
  std::unique_ptr<Tarrow::Sandbox::Installation> sandbox_;  // declared before the player: outlives its scenes
  std::unique_ptr<engine::Player> player_;
  std::unique_ptr<HostDisplay> display_;
  std::unique_ptr<ScriptRunner> script_;
  std::optional<int> scriptStatus_;
  std::uint64_t frames_ = 0;
  std::chrono::steady_clock::time_point started_;
  bool handedOver_ = false;
  DeadEnd pendingDeadEnd_ = DeadEnd::None;
  std::optional<HostStatus> stopStatus_;
  std::uint32_t retriesUsed_ = 0;
  std::function<void()> pressRetry_;  // the button of the pending dead end (none: nothing to press)
};

// Runs the host to its end; returns the process exit status.
int RunHost(const HostOptions& options);

}  // namespace vorlan
