/*
 * Loads scenes from content assets and holds each scene's asset handle while the scene is in use.
 * LoadScene waits for LoadAsset, passes the scene description to the current player, and records
 * the new instance together with the handle. UnloadScene takes that record out and releases the
 * handle when the unload completes. Scenes that end in another way are found by PruneScenes, which
 * runs on a successful load and on a count.
 */
#include "engine/content/content_scenes.h"

#include <algorithm>

#include "engine/content/content_context.h"
#include "engine/core/player.h"
#include "engine/serial/object_description.h"

namespace engine {
namespace content_detail {
namespace {

using AssetHandle = OperationHandle<std::shared_ptr<Asset>>;

struct LoadedScene {
  SceneInstance instance;
  AssetHandle assetHandle;
};

struct ScenesState {
  std::vector<LoadedScene> scenes;
};

ScenesState& Sc() {
  static ScenesState* state = new ScenesState();
  return *state;
}

// A scene can also become invalid without UnloadScene; its asset is released here, at the next
// load or count.
void PruneScenes() {
  auto& list = Sc().scenes;
  for (auto it = list.begin(); it != list.end();) {
    if (!it->instance.IsValid()) {
      it->assetHandle.Release();
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

void ResetScenes() { Sc() = ScenesState(); }

}  // namespace content_detail

using namespace content_detail;

bool SceneInstance::IsValid() const {
  Player* player = Player::Current();
  return scene && player && player->scenes().IsValid(scene);
}

OperationHandle<SceneInstance> ContentSystem::LoadScene(const std::string& key, LoadSceneMode mode, bool activateOnLoad,
                                                        int /*priority: loads run in request order*/) {
  auto handle = MakeOperation<SceneInstance>();
  auto load = LoadAsset(key, AssetType::Scene);
  handle.state()->downloadStatus = ProgressOf(load);
  load.OnCompleted([handle, key, mode, activateOnLoad](const AssetHandle& h) {
    // An asset of another type gives null here and fails the load like a missing one.
    auto asset = std::dynamic_pointer_cast<SceneAsset>(h.Result());
    Player* player = Player::Current();
    if (h.Status() != OperationStatus::Succeeded || !asset || !player) {
      // h is const here, so Release is called on a copy.
      AssetHandle(h).Release();
      handle.state()->Complete(OperationStatus::Failed, SceneInstance{}, player ? h.Error() : "no player");
      return;
    }
    const std::uint64_t generation = Generation();
    const std::string name = asset->description()->name();
    player->scenes().LoadSceneAsync(name, mode, SceneDescription::Builder(asset->description()),
                                    [handle, h, key, name, activateOnLoad, generation](Scene* scene) {
                                      if (Generation() != generation) return;
                                      Player* p = Player::Current();
                                      if (!scene || !p) {
                                        AssetHandle(h).Release();
                                        handle.state()->Complete(OperationStatus::Failed, SceneInstance{}, "scene load failed");
                                        return;
                                      }
                                      if (activateOnLoad) p->scenes().SetActiveScene(scene);
                                      // If this load made earlier scenes invalid, their assets are
                                      // released now.
                                      PruneScenes();
                                      SceneInstance instance{scene, name, key};
                                      Sc().scenes.push_back({instance, h});
                                      handle.state()->Complete(OperationStatus::Succeeded, instance);
                                    });
  });
  return handle;
}

OperationHandle<SceneInstance> ContentSystem::UnloadScene(const SceneInstance& scene) {
  auto handle = MakeOperation<SceneInstance>();
  auto& list = Sc().scenes;
  // Matched by scene pointer, since one key can be loaded more than once.
  auto it = std::find_if(list.begin(), list.end(), [&](const LoadedScene& l) { return l.instance.scene == scene.scene; });
  Player* player = Player::Current();
  if (it == list.end() || !player || !scene.IsValid()) {
    CompleteLater(handle, OperationStatus::Failed, scene, "scene not loaded by the content system");
    return handle;
  }
  // Taken out before the unload starts: a second UnloadScene for the same scene then fails, and
  // PruneScenes cannot release the same handle again.
  AssetHandle assetHandle = it->assetHandle;
  list.erase(it);
  const std::uint64_t generation = Generation();
  auto state = handle.state();
  player->scenes().UnloadSceneAsync(scene.scene, [state, scene, assetHandle, generation]() mutable {
    if (Generation() != generation) return;
    // Released after the unload, so the asset is held as long as the scene exists.
    assetHandle.Release();
    // The null scene makes IsValid false for the returned instance; name and key still tell which
    // scene it was.
    state->Complete(OperationStatus::Succeeded, SceneInstance{nullptr, scene.name, scene.key});
  });
  return handle;
}

std::size_t ContentSystem::LoadedSceneCount() {
  PruneScenes();
  return Sc().scenes.size();
}

}  // namespace engine
