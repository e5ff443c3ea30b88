#pragma once
// Script registrations of the remote Lua code tool: ZipHelper, and LuaRemoteHelper in test
// builds (and in the generated API documentation).
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterRemoteCodeLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
