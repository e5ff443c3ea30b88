#pragma once
// Script registrations of the auto-testing server and its request context.
namespace vorlan {
namespace lua {
class LuaEnv;
}

void RegisterAutoTestLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
