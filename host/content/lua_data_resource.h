#pragma once
// Script registrations of the data configuration tables: DataResource, the entries, lists and
// maps, and the engine's asset reference.
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterDataResourceLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
