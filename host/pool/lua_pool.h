#pragma once
// Script registrations of the object pool: GameObjectPool and AssetRefContainer (part of the
// host's one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterPoolLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
