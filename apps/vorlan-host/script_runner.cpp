#include "apps/vorlan-host/script_runner.h"

#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>

#include <cstdio>

#include "engine/core/file_util.h"
#include "host/lua/bridge/lua_env.h"
#include "host/lua/lua_manager.h"

namespace vorlan {

ScriptRunner::ScriptRunner(std::filesystem::path file) : file_(std::move(file)) {}

ScriptRunner::~ScriptRunner() {
  if (env_ && !env_->disposed() && threadRef_ != LUA_NOREF) luaL_unref(env_->state(), LUA_REGISTRYINDEX, threadRef_);
}

int ScriptRunner::Fail(const char* what) {
  std::fprintf(stderr, "vorlan-host: %s: %s\n", file_.string().c_str(), what);
  return 1;
}

bool ScriptRunner::Start() {
  LuaManager* manager = LuaManager::Instance();
  if (!manager || !manager->Initialized() || !manager->luaEnvironment()) return false;
  env_ = manager->luaEnvironment();
  lua_State* L = env_->state();
  thread_ = lua_newthread(L);
  threadRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushboolean(L, 1);
  lua_setglobal(L, "VORLAN_SCRIPTED");
  return true;
}

std::optional<int> ScriptRunner::Step() {
  if (!thread_) {
    if (!Start()) return std::nullopt;
    auto code = engine::ReadFile(file_);
    if (!code) return Fail("cannot read the script");
    const std::string chunk = "@" + file_.filename().string();
    if (luaL_loadbufferx(thread_, code->data(), code->size(), chunk.c_str(), "t") != LUA_OK) {
      const int status = Fail(lua_tostring(thread_, -1));
      lua_pop(thread_, 1);
      return status;
    }
  }
  int results = 0;
  const int status = lua_resume(thread_, env_->state(), 0, &results);
  if (status == LUA_YIELD) {
    lua_pop(thread_, results);
    return std::nullopt;
  }
  if (status == LUA_OK) return 0;
  const char* message = lua_tostring(thread_, -1);
  luaL_traceback(thread_, thread_, message ? message : "(error object is not a string)", 0);
  std::fprintf(stderr, "%s\n", lua_tostring(thread_, -1));
  lua_pop(thread_, 2);
  return 1;
}

}  // namespace vorlan
