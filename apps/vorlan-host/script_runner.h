#pragma once
// Runs a Lua file in the game's environment after the hand-over, frame after frame while it
// yields: the way tools, tests and operators drive the host from Lua. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>

struct lua_State;

namespace vorlan {
namespace lua {
class LuaEnv;
}

class ScriptRunner {
 public:
  explicit ScriptRunner(std::filesystem::path file);
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Call once per frame. Nothing while the script waits for the hand-over or runs on; then the
  // exit status: 0 when it returned normally, 1 when it raised (message and traceback on stderr)
  // or could not be loaded.
  std::optional<int> Step();

 private:
  bool Start();
  int Fail(const char* what);
  std::filesystem::path file_;
  std::shared_ptr<lua::LuaEnv> env_;
  lua_State* thread_ = nullptr;
  int threadRef_ = -2;  // LUA_NOREF
};

}  // namespace vorlan
