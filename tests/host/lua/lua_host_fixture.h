#pragma once
// A player on a manual clock, a Lua environment with the Lua host's classes, and a scene object
// holding a LuaManager.
#include <memory>
#include <string>

#include "fixtures/engine_fixture.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_lua.h"
#include "host/lua/lua_manager.h"

namespace vorlan::testing {

// Lua globals every test environment defines: the manager's entry points record what they
// receive in `calls` (a list of strings).
inline constexpr const char* kManagerGlobals = R"(
calls = {}
function rec(s) calls[#calls + 1] = s end
function LuaUpdate(dt) rec(string.format('LuaUpdate %.4f', dt)) end
function LuaFixedUpdate() rec('LuaFixedUpdate') end
function LuaLateUpdate() rec('LuaLateUpdate') end
function LuaDestroy() rec('LuaDestroy') end
function LuaOnApplicationFocus(f) rec('Focus ' .. tostring(f)) end
function LuaOnApplicationPause(p) rec('Pause ' .. tostring(p)) end
function Start() rec('Start') end
Types = {}
function CreateLuaComponentByName(go, typeName)
  local class = Types[typeName] or {}
  return setmetatable({go = go, typeName = typeName}, {__index = class})
end
function count(prefix)
  local n = 0
  for _, c in ipairs(calls) do if c:sub(1, #prefix) == prefix then n = n + 1 end end
  return n
end
)";

class LuaHostTest : public EngineTest {
 protected:
  LuaHostTest() {
    env = std::make_shared<lua::LuaEnv>();
    RegisterLuaSubsystemClasses(*env);
    env->DoString(kManagerGlobals, "=globals");
    player->SetFixedDeltaTime(1000.0);  // no physics steps unless a test asks for them
  }
  ~LuaHostTest() override {
    player.reset();  // destroys the scenes (and managers) while the environment is alive
  }

  LuaManager* CreateManager(const char* name = "LuaManager") {
    auto* object = engine::SceneObject::Create(name);
    return object->AddComponent<LuaManager>();
  }
  LuaManager* CreateInitializedManager() {
    LuaManager* manager = CreateManager();
    EXPECT_TRUE(manager->Initialize(env));
    return manager;
  }
  template <typename T = std::string>
  T Eval(const std::string& expr) {
    return env->Load("return " + expr, "=test").Call<T>();
  }
  std::string Calls() { return Eval<std::string>("table.concat(calls, ',')"); }
  void ClearCalls() { env->DoString("calls = {}", "=test"); }

  std::shared_ptr<lua::LuaEnv> env;
};

}  // namespace vorlan::testing
