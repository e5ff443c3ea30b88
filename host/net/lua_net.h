#pragma once
// Script registrations of the network classes: NetLibManager, the NetLib request classes,
// BufferBlock and its cursors (part of the host's one registration list).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterNetLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
