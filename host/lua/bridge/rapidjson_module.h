#pragma once
// The built-in Lua module "rapidjson" (JSON on RapidJSON):
//   json.decode(text)            -> value, or nil and an error message
//   json.encode(value [, {pretty = true, sort_keys = true}]) -> text (raises on values JSON lacks)
//   json.null                    the JSON null (a null light userdata; IsNull(json.null) is true)
//   json.array([t]), json.object([t])  mark a table so it encodes as an array / object even empty
// Decoded arrays and objects carry those marks. An unmarked table encodes as an array when its
// keys are exactly 1..n (n > 0), otherwise as an object (an empty one as {}).
#include <lua5.4/lua.hpp>

namespace vorlan::lua {

class LuaEnv;

// lua_CFunction that opens the module (for package.preload).
int OpenRapidJson(lua_State* L);

// Registers "rapidjson" as a built-in module and runs "json = require 'rapidjson'".
// Throws LuaError if that fails.
void InstallJsonModule(LuaEnv& env);

}  // namespace vorlan::lua
