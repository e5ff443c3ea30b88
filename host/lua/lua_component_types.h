#pragma once
namespace vorlan {
// Adds "LuaEnvironmentThread", "LuaManager", "LuaComponent", "ReferenceContainer" and
// "LuaEventTrigger" to the component registry.
void RegisterLuaComponents();
}  // namespace vorlan
