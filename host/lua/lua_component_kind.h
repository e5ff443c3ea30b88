#pragma once
// Registration helpers for component kinds: `T.Get(sceneObject)` and `T.Add(sceneObject)` on a
// component class, as every scene component scripts reach has them.
#include "engine/core/scene_object.h"
#include "host/lua/bridge/lua_env.h"

namespace vorlan::lua_kind {

template <typename T>
T* GetKind(engine::SceneObject& o) {
  return o.GetComponent<T>();
}
template <typename T>
T* AddKind(engine::SceneObject& o) {
  return o.AddComponent<T>();
}
// env.Class<T>(name) with base B and the Get/Add pair.
template <typename T, typename B>
auto Kind(lua::LuaEnv& env, const char* name) {
  auto builder = env.Class<T>(name);
  builder.template Base<B>().template StaticMethod<&GetKind<T>>("Get").template StaticMethod<&AddKind<T>>("Add");
  return builder;
}

}  // namespace vorlan::lua_kind
