#pragma once
// Runs a Lua file in the game's environment after the hand-over, frame after frame while it
// yields: the way tools, tests and operators drive the host from Lua. Main thread only.
//
// The script's coroutine is held through a reference into its environment: when that
// environment is disposed, or the Lua manager runs another one, the script ends with status 1
// instead of resuming a closed state. A script that runs longer than the time limit without
// yielding is stopped by a Lua hook, with its traceback.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/lua/bridge/lua_ref.h"

namespace vorlan {
namespace lua {
class LuaEnv;
}

class ScriptRunner {
 public:
  // `timeout`: wall time a script may run without yielding (zero: no limit).
  explicit ScriptRunner(std::filesystem::path file, std::chrono::milliseconds timeout = std::chrono::seconds(60));
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Call once per frame. Nothing while the script waits for the hand-over or runs on; then the
  // exit status: 0 when it returned normally, 1 when it raised, ran out of time, lost its
  // environment (message and traceback on stderr) or could not be loaded.
  std::optional<int> Step();

 private:
  bool Start(std::optional<int>* status);
  std::optional<int> Resume();
  int Fail(const char* what);
  std::filesystem::path file_;
  std::chrono::milliseconds timeout_;
  std::shared_ptr<lua::LuaEnv> env_;
  lua::LuaRef thread_;  // the script's coroutine; empty once its environment is disposed
  bool started_ = false;
};

}  // namespace vorlan
