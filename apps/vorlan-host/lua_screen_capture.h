#pragma once
namespace vorlan {
namespace lua {
class LuaEnv;
}
// Registers `ScreenCapture` (the current frame as a texture or a PNG file) for scripts.
void RegisterScreenCaptureLuaClass(lua::LuaEnv& env);
}  // namespace vorlan
