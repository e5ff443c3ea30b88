/*
 * Makes the profiler available in two separate ways: as classes in a Lua environment, and as
 * component types. The script side binds the profiler's static functions directly, except for the
 * three object descriptions, which pass through small adapters.
 */
#include "host/diagnostics/lua_profiler.h"

#include "engine/core/vector2_int.h"
#include "host/diagnostics/in_game_profiler.h"
#include "host/diagnostics/performance_info.h"
#include "host/diagnostics/time_stamp_window.h"
#include "host/lua/bridge/bridge.h"

namespace vorlan {
namespace {
// Takes the object by non-const reference and passes it on as const, so the call cannot change it.
// An empty result, meaning no renderer was found, passes through unchanged; the two adapters below
// work the same way.
std::optional<std::string> RendererInfo(engine::SceneObject& go, bool includeInactive) {
  return InGameProfiler::GetRendererInfo(go, includeInactive);
}
std::optional<std::string> SpriteRendererInfo(engine::SceneObject& go, bool includeInactive) {
  return InGameProfiler::GetSpriteRendererInfo(go, includeInactive);
}
std::optional<std::string> UIAtlasInfo(engine::SceneObject& go, bool includeInactive) {
  return InGameProfiler::GetUIAtlasInfo(go, includeInactive);
}
}  // namespace

void RegisterProfilerLuaClasses(lua::LuaEnv& env) {
  // The resolution property below returns this type, so scripts need it registered to read x and
  // y.
  env.Class<engine::Vector2Int>("Vector2Int")
      .Constructor<int, int>()
      .Field<&engine::Vector2Int::x>("x")
      .Field<&engine::Vector2Int::y>("y");
  // The readings are bound as functions, not stored values, so monoMemory and monoMemoryInMB each
  // query the heap for themselves; a script needing both can read one and convert.
  // m_fpsCheckInterval is the exception: a field of one instance, not a static.
  env.Class<InGameProfiler>("InGameProfiler")
      .Base<engine::Behaviour>()
      .Field<&InGameProfiler::m_fpsCheckInterval>("m_fpsCheckInterval")
      .StaticProperty<&InGameProfiler::gameTime>("gameTime")
      .StaticProperty<&InGameProfiler::timeSinceStartup>("timeSinceStartup")
      .StaticProperty<&InGameProfiler::monoMemory>("monoMemory")
      .StaticProperty<&InGameProfiler::monoMemoryInMB>("monoMemoryInMB")
      .StaticProperty<&InGameProfiler::fps>("fps")
      .StaticProperty<&InGameProfiler::roundFps>("roundFps")
      .StaticProperty<&InGameProfiler::processorType>("processorType")
      .StaticProperty<&InGameProfiler::systemMem>("systemMem")
      .StaticProperty<&InGameProfiler::batteryLevel>("batteryLevel")
      .StaticProperty<&InGameProfiler::resolution>("resolution")
      .StaticProperty<&InGameProfiler::processorCount>("processorCount")
      .StaticProperty<&InGameProfiler::processorFrequency>("processorFrequency")
      .StaticProperty<&InGameProfiler::gpu>("gpu")
      .StaticProperty<&InGameProfiler::gpuType>("gpuType")
      .StaticProperty<&InGameProfiler::maxTextureSize>("maxTextureSize")
      .StaticProperty<&InGameProfiler::astcSupport>("astcSupport")
      .StaticMethod<&RendererInfo>("GetRendererInfo")
      .StaticMethod<&SpriteRendererInfo>("GetSpriteRendererInfo")
      .StaticMethod<&UIAtlasInfo>("GetUIAtlasInfo")
      .StaticMethod<&InGameProfiler::Crash>("Crash")
      .Note("Crash() forces a native crash in test builds only; elsewhere it logs an error.");
}

// Needs no Lua environment: RegisterProfilerComponents, for one, adds to the shared
// ComponentRegistry, apart from the class registration above.
void RegisterDiagnosticsOverlayComponents() {
  RegisterProfilerComponents();
  RegisterPerformanceComponents();
  RegisterTimeStampWindowComponents();
}

}  // namespace vorlan
