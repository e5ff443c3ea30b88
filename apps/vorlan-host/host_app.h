#pragma once
// The vorlan host as a program: configuration, engine start-up, the boot scene and the frame loop.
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

namespace vorlan {
namespace lua {
class LuaEnv;
}
class ScriptRunner;

struct HostOptions {
  std::filesystem::path configFile = "vorlan.toml";
  std::filesystem::path dataDir;       // overrides paths.writable when set
  std::filesystem::path appDataDir;    // overrides paths.app_data when set
  std::filesystem::path resourcesDir;  // overrides paths.resources when set
  std::filesystem::path logFile;
  std::uint64_t frames = 0;  // 0: until Exit
  bool headless = true;
  bool unthrottled = false;
  std::string bootScene = "Scenes/Boot";
  std::filesystem::path runScript;
  double runTimeoutSeconds = 60.0;  // wall time the --run script may go without yielding (0: no limit)
  bool printBoot = true;  // boot states, progress and the timing stamps on standard output  // a Lua file run in the game's environment after the hand-over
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
  // Saves, prints the report when asked, and gives the exit status.
  int Finish();
  engine::Player& player() { return *player_; }
  std::uint64_t frames() const { return frames_; }

 private:
  HostOptions options_;
  std::unique_ptr<engine::Clock> clock_;
  std::unique_ptr<engine::Player> player_;
  std::unique_ptr<ScriptRunner> script_;
  std::optional<int> scriptStatus_;
  std::uint64_t frames_ = 0;
};

// Runs the host to its end; returns the process exit status.
int RunHost(const HostOptions& options);

}  // namespace vorlan
