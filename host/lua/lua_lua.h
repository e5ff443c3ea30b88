#pragma once
// Script registrations of the Lua host's own classes, and of the engine's core object types
// that they hand to scripts. Part of the host's one registration list.
namespace vorlan {
namespace lua {
class LuaEnv;
}

// Engine.Object, Engine.SceneObject, Engine.Component, Engine.Behaviour, Engine.Transform,
// Engine.PointerEventData: the members the Lua host's classes need.
void RegisterEngineCoreClasses(lua::LuaEnv& env);
// LuaManager, LuaComponent, LuaEventTrigger, ReferenceContainer, ObjectReference (and
// LuaEnvironmentThread when it is linked in). Registers the engine core classes first.
void RegisterLuaSubsystemClasses(lua::LuaEnv& env);

}  // namespace vorlan
