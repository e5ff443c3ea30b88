#pragma once
// Script registrations of the diagnostics classes: TimeStamp and CSErrorMonitor (part of the host's one
// registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterDiagnosticsLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
