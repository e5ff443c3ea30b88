#pragma once
// Script registrations of the board layer: the element views, fog areas, culling controllers,
// Bezier moves and their enumerations, the engine kinds they stand on (cameras, renderers,
// animators, particle systems, 2D colliders) and the value types Engine.Vector2,
// Engine.Vector3 and Engine.Color. Part of the host's one registration list.
namespace vorlan {
namespace lua {
class LuaEnv;
}

void RegisterBoardLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
