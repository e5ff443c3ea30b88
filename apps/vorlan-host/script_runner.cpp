#include "apps/vorlan-host/script_runner.h"

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>

#include <cstdio>
#include <string>

#include "engine/core/file_util.h"
#include "host/lua/bridge/lua_env.h"
#include "host/lua/lua_manager.h"

namespace vorlan {

namespace {

// Checks every driving script needs: `local check, waitFor = Script.Checks("[tag]")`. check(c, what)
// raises "[tag] what" at the caller; waitFor(done, frames, what) yields until done() holds, and
// raises "[tag] waited too long for what" after `frames` frames.
constexpr const char* kScriptHelpers = R"(
Script = Script or {}
function Script.Checks(tag)
  local function check(condition, what)
    if not condition then error(tag .. " " .. what, 2) end
  end
  local function waitFor(done, frames, what)
    for _ = 1, frames do
      if done() then return end
      coroutine.yield()
    end
    error(tag .. " waited too long for " .. what, 2)
  end
  return check, waitFor
end
)";

// The deadline of the resume under way. Scripts run on the main thread only, one resume at a
// time, so one slot per thread serves every runner.
struct Deadline {
  std::chrono::steady_clock::time_point at;
  std::chrono::milliseconds limit;
};
thread_local const Deadline* t_deadline = nullptr;

constexpr int kHookInstructions = 10000;

void TimeoutHook(lua_State* L, lua_Debug*) {
  if (t_deadline && std::chrono::steady_clock::now() >= t_deadline->at) {
    const double seconds = std::chrono::duration<double>(t_deadline->limit).count();
    luaL_error(L, "the script ran %f s without yielding", seconds);
  }
}

}  // namespace

ScriptRunner::ScriptRunner(std::filesystem::path file, std::chrono::milliseconds timeout)
    : file_(std::move(file)), timeout_(timeout) {}

ScriptRunner::~ScriptRunner() = default;

int ScriptRunner::Fail(const char* what) {
  std::fprintf(stderr, "vorlan-host: %s: %s\n", file_.string().c_str(), what);
  return 1;
}

// False while there is no environment to run in yet; *status is set when the start failed.
bool ScriptRunner::Start(std::optional<int>* status) {
  LuaManager* manager = LuaManager::Instance();
  if (!manager || !manager->Initialized() || !manager->luaEnvironment()) return false;
  env_ = manager->luaEnvironment();
  started_ = true;
  try {
    env_->SetGlobal("VORLAN_SCRIPTED", true);
    env_->DoString(kScriptHelpers, "=script helpers");
  } catch (const std::exception& e) {
    *status = Fail(e.what());
    return true;
  }
  auto code = engine::ReadFile(file_);
  if (!code) {
    *status = Fail("cannot read the script");
    return true;
  }
  lua_State* L = env_->state();
  lua_State* thread = lua_newthread(L);
  thread_ = lua::LuaRef(L, -1);
  lua_pop(L, 1);
  const std::string chunk = "@" + file_.filename().string();
  if (luaL_loadbufferx(thread, code->data(), code->size(), chunk.c_str(), "t") != LUA_OK) {
    *status = Fail(lua_tostring(thread, -1));
    lua_pop(thread, 1);
    return true;
  }
  if (timeout_.count() > 0) lua_sethook(thread, &TimeoutHook, LUA_MASKCOUNT, kHookInstructions);
  return true;
}

std::optional<int> ScriptRunner::Step() {
  if (!started_) {
    std::optional<int> status;
    if (!Start(&status) || status) return status;
  }
  if (env_->disposed() || !thread_.valid()) return Fail("the Lua environment was disposed before the script finished");
  if (LuaManager* manager = LuaManager::Instance(); manager && manager->luaEnvironment() &&
                                                    manager->luaEnvironment() != env_) {
    return Fail("the Lua environment was replaced before the script finished");
  }
  return Resume();
}

std::optional<int> ScriptRunner::Resume() {
  lua_State* L = env_->state();
  thread_.Push(L);
  lua_State* thread = lua_tothread(L, -1);
  lua_pop(L, 1);  // the reference keeps the coroutine alive
  const Deadline deadline{std::chrono::steady_clock::now() + timeout_, timeout_};
  t_deadline = &deadline;
  int results = 0;
  const int status = lua_resume(thread, L, 0, &results);
  t_deadline = nullptr;
  if (status == LUA_YIELD) {
    lua_pop(thread, results);
    return std::nullopt;
  }
  if (status == LUA_OK) return 0;
  const char* message = lua_tostring(thread, -1);
  luaL_traceback(thread, thread, message ? message : "(error object is not a string)", 0);
  std::fprintf(stderr, "%s\n", lua_tostring(thread, -1));
  lua_pop(thread, 2);
  return 1;
}

}  // namespace vorlan
