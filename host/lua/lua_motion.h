#pragma once
// Script registrations of the tweens: Engine.Tween, Engine.Sequence, Engine.Tweens, the ease,
// loop and rotate enumerations, and the tween shortcuts as members of Engine.Transform and
// Engine.RectTransform. Part of the host's one registration list.
namespace vorlan {
namespace lua {
class LuaEnv;
}

void RegisterMotionLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
