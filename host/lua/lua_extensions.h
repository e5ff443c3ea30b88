#pragma once
// Script access to the shared utilities (Base32, StringHelper) and to the extension operations
// on transforms, UI rectangles and engine objects.
#include "host/lua/bridge/lua_env.h"

namespace vorlan {

void RegisterExtensionLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
