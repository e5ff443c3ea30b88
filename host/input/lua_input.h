#pragma once
// Script registrations of the input layer: vectors and rays (Lua-owned copies), input and
// touches, cameras, the event system with its pointer events and raycast results, the UI
// raycaster, 2D and 3D colliders and queries, the raycasting components, the recording
// manager and its pointer event (namespace TestInput), and Engine.TestPointer, the scripted
// pointer of test builds. Component types for scene and template descriptions are registered
// by RegisterInputComponents.
namespace vorlan::lua {
class LuaEnv;
}

namespace vorlan {

void RegisterInputLuaClasses(lua::LuaEnv& env);
// The physics colliders and the input components (raycast filter, solo registry, scene camera,
// camera drag, kept event system) for descriptions.
void RegisterInputComponents();

}  // namespace vorlan
