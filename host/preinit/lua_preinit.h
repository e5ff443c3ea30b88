#pragma once
// Script registrations of the pre-init widgets scripts reach ("EaseSlider"), part of the host's
// one registration list.
namespace vorlan {
namespace lua {
class LuaEnv;
}

void RegisterPreInitLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
