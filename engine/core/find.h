#pragma once
// Searches over every loaded scene (the kept scene last). Main thread only.
#include <vector>

#include "engine/core/player.h"
#include "engine/core/scene_object.h"

namespace engine {

namespace detail {
template <typename T, typename Out>
void CollectComponents(SceneObject* object, bool includeInactive, Out& out) {
  if (!includeInactive && !object->activeInHierarchy()) return;
  for (const auto& c : object->components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyPending()) out.push_back(t);
  for (const auto& child : object->children()) CollectComponents<T>(child.get(), includeInactive, out);
}
}  // namespace detail

// Every loaded component of type T; inactive scene objects are searched only when asked.
template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
  std::vector<T*> out;
  Player* player = Player::Current();
  if (!player) return out;
  for (Scene* scene : player->scenes().AllScenes())
    for (SceneObject* root : scene->GetRootGameObjects()) detail::CollectComponents<T>(root, includeInactive, out);
  return out;
}

template <typename T>
T* FindObjectOfType(bool includeInactive = false) {
  auto all = FindObjectsOfType<T>(includeInactive);
  return all.empty() ? nullptr : all.front();
}

}  // namespace engine
