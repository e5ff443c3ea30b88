#pragma once
// Script registrations of the profiler: InGameProfiler and the Vector2Int value it hands out
// (part of the host's one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterProfilerLuaClasses(lua::LuaEnv& env);
// Component types of the profiler and overlays for scene descriptions.
void RegisterDiagnosticsOverlayComponents();
}  // namespace vorlan
