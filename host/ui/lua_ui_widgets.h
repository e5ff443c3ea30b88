#pragma once
// Script registrations of UIOutline and ArtText (part of the host's one registration list).
// Their engine callbacks and ModifyMesh stay out of reach of scripts.
namespace vorlan {
namespace lua {
class LuaEnv;
}
void RegisterUiWidgetLuaClasses(lua::LuaEnv& env);
}  // namespace vorlan
