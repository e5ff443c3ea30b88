#pragma once
// Script registrations of the host's UI components: WindowAdapter (part of the host's one
// registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterHostUiLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
