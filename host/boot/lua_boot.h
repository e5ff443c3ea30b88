#pragma once
// Script registrations of the start-up classes (part of the host's one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterBootLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
