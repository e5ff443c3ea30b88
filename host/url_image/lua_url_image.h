#pragma once
// Script registration of LoadUrlImage (part of the host's one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterUrlImageLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
