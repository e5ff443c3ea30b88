#pragma once
namespace vorlan::lua {
class LuaEnv;
}
namespace vorlan {
// The SDK manager, the platform services it reaches and their payloads, for scripts.
void RegisterSdkLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
