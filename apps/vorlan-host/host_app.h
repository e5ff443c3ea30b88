#pragma once
// The vorlan host as a program: configuration, engine start-up, the boot scene and the frame loop.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <vector>

namespace vorlan {
namespace lua {
class LuaEnv;
}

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
  std::filesystem::path runScript;  // a Lua file run in the game's environment after the hand-over
};

// Registers every component type that scene descriptions may name (one explicit list).
void RegisterComponentTypes();

// The host classes scripts see, in registration order (one explicit list).
std::vector<std::function<void(lua::LuaEnv&)>> LuaRegistrationList();

// Runs the host; returns the process exit status.
int RunHost(const HostOptions& options);

}  // namespace vorlan
