#pragma once
// Script registrations of the UI kinds under "Engine." (rectangles, canvases, graphics, widgets,
// layout), part of the host's one registration list.
namespace vorlan {
namespace lua {
class LuaEnv;
}

void RegisterUiLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
