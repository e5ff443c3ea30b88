#pragma once
// Script registrations of the engine kinds that have no registration of their own elsewhere:
// buttons, toggles and toggle groups, input fields, drop-downs; renderers, sprite renderers,
// sprite masks and sorting groups; materials and textures; event execution; animators; particle
// systems and their shape module; system information; the maths functions; stopwatches, URIs and the app-confined file,
// directory and path utilities.
// Part of the host's one registration list.
namespace vorlan {
namespace lua {
class LuaEnv;
}

void RegisterEngineKindLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
