#pragma once
namespace vorlan {
// Adds "LuaEnvironmentThread", "LuaManager" and "LuaComponent" to the component registry.
void RegisterLuaComponents();
}  // namespace vorlan
