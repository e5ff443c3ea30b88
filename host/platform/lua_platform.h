#pragma once
// Script registrations of the platform classes: Tarrow.PlatformInterface (part of the host's
// one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterPlatformLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
