#pragma once
// The object pool: instances of object templates that the game no longer shows wait under an
// inactive "pool" object and are handed out again instead of new instantiations; pools left
// unused for a while are released. Each instance the pool makes carries an AssetRefContainer
// that remembers its template and tells the instance's Lua components ("OnDestroy") when it
// goes into the pool and ("ReinitFromPool") when it comes back out. Main thread only.
//
// Ages in the pool are kept on the pool's own clock (the unscaled frame deltas of its idle
// timer), so a scene load in between changes nothing; `deadTime` still records the level time
// for readers. A Lua error in one component's call is logged with its traceback and the others
// still run.
#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/content/asset_reference.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "host/common/singleton.h"
#include "host/lua/lua_component.h"

namespace vorlan {

class AssetRefContainer : public engine::Behaviour {
 public:
  // The template this instance was made from.
  std::shared_ptr<engine::AssetReference> assetRef;
  // The Lua components of the instance and its children (inactive ones included), by weak
  // handle; nothing when there are none.
  std::optional<std::vector<engine::Ref<LuaComponent>>> m_luaComponents;
  // Level time at which it entered the pool.
  float deadTime = 0.0f;

  void Init(std::shared_ptr<engine::AssetReference> assetReference);
  // "ReinitFromPool" on each Lua component.
  void Reinit();
  // "OnDestroy" on each Lua component.
  void Cleanup();

  bool inPool() const { return inPool_; }
  std::string_view TypeName() const override { return "AssetRefContainer"; }

 private:
  friend class GameObjectPool;
  void CallEach(std::string_view function);
  bool inPool_ = false;
  double pooledAt_ = 0.0;  // the pool's clock when it entered the pool
};

class GameObjectPool : public SingletonInSceneDontDestroy<GameObjectPool> {
 public:
  static constexpr const char* kTypeName = "GameObjectPool";
  using Container = engine::Ref<AssetRefContainer>;

  // Set in the scene: period of the idle-pool release in seconds; 0 or less switches it off.
  float m_cleanupTimeStep = 0.0f;
  bool recycleEnabled = true;

  // Creates the inactive "pool" parent under this component's object (once).
  void Init();
  // A pooled instance (last in, first out) after its Reinit(), or null.
  engine::SceneObject* GetFromPool(const engine::AssetReference& assetRef);
  // A pooled instance placed under parent (or, without one, in the active scene) at the local
  // position pos; null when none is pooled. Synchronous: no frame passes.
  engine::SceneObject* Reuse(const engine::AssetReference& assetRef, engine::Transform* parent, glm::vec3 pos);
  // A pooled instance or a new one (null when the template cannot be instantiated).
  engine::Task<engine::Ref<engine::SceneObject>> LoadPrefab(std::shared_ptr<engine::AssetReference> assetRef,
                                                            engine::Transform* parent, glm::vec3 pos);
  // The same with a callback; called at once when a pooled instance is reused.
  void LoadPrefab(std::shared_ptr<engine::AssetReference> assetRef, engine::Transform* parent, glm::vec3 pos,
                  std::function<void(engine::SceneObject*)> callback);
  // Puts an instance back into its pool, or destroys it (recycling off, or not made by the
  // pool). An instance already in the pool is left alone.
  void Recycle(engine::SceneObject* go);
  // Destroys every pooled instance through the loader.
  void Clear();

  // Instances waiting in the pool for the template (dead entries included).
  std::size_t PooledCount(std::string_view guid) const;
  std::size_t PooledCount() const;
  engine::Transform* poolTransform() const { return m_poolTrans.Get(); }
  float cleanupTimer() const { return m_cleanupTimer; }

 protected:
  // Installs the pool's clean-up as the loader's first clear step.
  void OnSingletonAwake() override;
  void Update() override;

 private:
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using PoolMap = std::unordered_map<std::string, std::vector<Container>, StringHash, std::equal_to<>>;

  void ReleaseIdle();
  static void Place(engine::SceneObject& go, engine::Transform* parent, glm::vec3 pos);

  PoolMap m_mapAssetRef2ObjectPool;
  engine::Ref<engine::Transform> m_poolTrans;
  float m_cleanupTimer = 0.0f;
  double clock_ = 0.0;  // sum of the unscaled frame deltas seen by the idle timer
};

// Component types of scene descriptions: "GameObjectPool" (field m_cleanupTimeStep).
void RegisterPoolComponents();

}  // namespace vorlan
