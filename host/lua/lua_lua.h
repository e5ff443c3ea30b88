#pragma once
// Script registrations of the Lua host's own classes, and of the engine's core object types
// that they hand to scripts. Part of the host's one registration list.
namespace vorlan {
namespace lua {
class LuaEnv;
}

// LuaManager, LuaComponent, LuaEventTrigger, ReferenceContainer, ObjectReference (and
// LuaEnvironmentThread when it is linked in), Engine.PointerEventData. Registers the engine
// kinds (host/lua/lua_engine.h) first.
void RegisterLuaSubsystemClasses(lua::LuaEnv& env);

}  // namespace vorlan
