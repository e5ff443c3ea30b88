#pragma once
// Script registrations of the diagnostics classes: TimeStamp (part of the host's one
// registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterDiagnosticsLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
