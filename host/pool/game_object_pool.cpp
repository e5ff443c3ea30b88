/*
 * Keeps recycled instances in lists keyed by template GUID and gives them back to later loads.
 * Recycle pushes an instance, runs its scripts' "OnDestroy" and parks it under the inactive object
 * that Init creates; before Init it destroys instead. A load tries Reuse first, which pops the
 * newest entry, runs "ReinitFromPool" and places the object, and otherwise asks AddressableLoader
 * for a new one. The lists hold weak handles, so an entry may outlive its object. Update advances
 * clock_, against which ReleaseIdle measures how long entries have waited.
 */
#include "host/pool/game_object_pool.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/serial/component_registry.h"
#include "host/content/addressable_loader.h"

namespace vorlan {
namespace {

// Depth first: an object's own components come before those of its children, and CallEach later
// calls them in this order.
void CollectLuaComponents(engine::SceneObject& object, std::vector<engine::Ref<LuaComponent>>& out) {
  for (const auto& component : object.components())
    if (auto* lua = dynamic_cast<LuaComponent*>(component.get()); lua && !lua->IsDestroyPending()) out.emplace_back(lua);
  for (const auto& child : object.children()) CollectLuaComponents(*child, out);
}

}  // namespace

// ---- AssetRefContainer ----

void AssetRefContainer::Init(std::shared_ptr<engine::AssetReference> assetReference) {
  assetRef = std::move(assetReference);
  // The list is a snapshot: a Lua component added after Init gets no pool calls unless Init runs
  // again.
  std::vector<engine::Ref<LuaComponent>> found;
  CollectLuaComponents(sceneObject(), found);
  if (found.empty()) {
    m_luaComponents.reset();
  } else {
    m_luaComponents = std::move(found);
  }
}

void AssetRefContainer::CallEach(std::string_view function) {
  if (!m_luaComponents) return;
  for (const engine::Ref<LuaComponent>& handle : *m_luaComponents) {
    // An earlier call in this loop may have destroyed the component, so each handle is resolved
    // just before its use.
    LuaComponent* component = handle.Get();
    if (!component) continue;
    try {
      component->Call(function);
    } catch (const lua::LuaError& e) {
      engine::Log::Exception(e.message(), e.traceback());
    } catch (const std::exception& e) {
      engine::Log::Exception(e.what());
    }
  }
}

void AssetRefContainer::Reinit() { CallEach("ReinitFromPool"); }
void AssetRefContainer::Cleanup() { CallEach("OnDestroy"); }

// ---- GameObjectPool ----

void GameObjectPool::OnSingletonAwake() {
  AddressableLoader::SetPoolClear([] {
    // The instance is looked up when the step runs, so nothing happens once the pool is gone.
    if (GameObjectPool* pool = Instance()) pool->Clear();
  });
}

void GameObjectPool::Init() {
  if (m_poolTrans) return;
  engine::SceneObject* pool = engine::SceneObject::Create("pool", sceneObject().scene());
  pool->transform().SetParent(&transform(), false);
  pool->SetActive(false);
  m_poolTrans = &pool->transform();
}

engine::SceneObject* GameObjectPool::GetFromPool(const engine::AssetReference& assetRef) {
  auto it = m_mapAssetRef2ObjectPool.find(assetRef.AssetGUID());
  if (it == m_mapAssetRef2ObjectPool.end() || it->second.empty()) return nullptr;
  AssetRefContainer* container = it->second.back().Get();
  // Popped before any script runs, so a load made inside "ReinitFromPool" cannot be handed this
  // same instance. A dead entry is dropped here too.
  it->second.pop_back();
  if (!container || container->sceneObject().IsDestroyPending()) return nullptr;
  container->inPool_ = false;
  container->Reinit();
  return &container->sceneObject();
}

void GameObjectPool::Place(engine::SceneObject& go, engine::Transform* parent, glm::vec3 pos) {
  go.transform().SetParent(parent, false);
  // Without a parent the object would stay in the kept scene of the pool: a new instance goes
  // to the active scene, so a reused one does too.
  if (!parent) AddressableLoader::MoveToActiveScene(&go);
  // Set after the parent, because the position is local to it.
  go.transform().SetLocalPosition(pos);
}

engine::SceneObject* GameObjectPool::Reuse(const engine::AssetReference& assetRef, engine::Transform* parent,
                                           glm::vec3 pos) {
  // Held weakly while GetFromPool runs scripts; a parent lost there reads as null and Place uses
  // the active scene.
  engine::Ref<engine::Transform> parentRef(parent);
  engine::SceneObject* go = GetFromPool(assetRef);
  if (!go) return nullptr;
  // A "ReinitFromPool" may have destroyed the parent.
  Place(*go, parentRef.Get(), pos);
  return go;
}

engine::Task<engine::Ref<engine::SceneObject>> GameObjectPool::LoadPrefab(
    std::shared_ptr<engine::AssetReference> assetRef, engine::Transform* parent, glm::vec3 pos) {
  if (!assetRef) co_return engine::Ref<engine::SceneObject>();
  if (engine::SceneObject* reused = Reuse(*assetRef, parent, pos)) co_return engine::Ref<engine::SceneObject>(reused);
  engine::Task<engine::Ref<engine::SceneObject>> load =
      AddressableLoader::LoadPrefab(assetRef->AssetGUID(), parent, pos, glm::quat(1, 0, 0, 0));
  engine::Ref<engine::SceneObject> go = co_await load;
  // Only new instances need a container; a reused one still carries its own.
  if (go) go->AddComponent<AssetRefContainer>()->Init(std::move(assetRef));
  co_return go;
}

void GameObjectPool::LoadPrefab(std::shared_ptr<engine::AssetReference> assetRef, engine::Transform* parent,
                                glm::vec3 pos, std::function<void(engine::SceneObject*)> callback) {
  if (assetRef) {
    // Tried here as well as in the task version, so that a pooled instance reaches the callback
    // before this call returns.
    if (engine::SceneObject* reused = Reuse(*assetRef, parent, pos)) {
      if (callback) callback(reused);
      return;
    }
  }
  engine::Task<engine::Ref<engine::SceneObject>> task = LoadPrefab(std::move(assetRef), parent, pos);
  // The continuation holds its own copy of the task to read the result from; a failed load reaches
  // the callback as null.
  task.Then([task, callback = std::move(callback)] {
    if (callback) callback(task.Failed() ? nullptr : task.Result().Get());
  });
}

void GameObjectPool::Recycle(engine::SceneObject* go) {
  if (!go || go->IsDestroyPending()) return;
  auto* container = go->GetComponent<AssetRefContainer>();
  if (container && container->inPool_) return;  // a second recycle would hand it to two owners
  if (!recycleEnabled || !container || !container->assetRef || !m_poolTrans) {
    AddressableLoader::Destroy(go);
    return;
  }
  auto it = m_mapAssetRef2ObjectPool.find(container->assetRef->AssetGUID());
  if (it == m_mapAssetRef2ObjectPool.end())
    it = m_mapAssetRef2ObjectPool.emplace(container->assetRef->AssetGUID(), std::vector<Container>()).first;
  it->second.emplace_back(container);
  // Set before Cleanup: if an "OnDestroy" script recycles the object again, the check above stops
  // it from being listed twice.
  container->inPool_ = true;
  container->Cleanup();
  container->deadTime = static_cast<float>(engine::Time::timeSinceLevelLoad());
  container->pooledAt_ = clock_;
  // Moved last, so the "OnDestroy" calls still find the object under the parent it had in use.
  go->transform().SetParent(m_poolTrans.Get(), false);
}

void GameObjectPool::Clear() {
  for (auto it = m_mapAssetRef2ObjectPool.begin(); it != m_mapAssetRef2ObjectPool.end(); ++it) {
    try {
      for (const Container& handle : it->second)
        if (AssetRefContainer* container = handle.Get()) AddressableLoader::Destroy(&container->sceneObject());
      it->second.clear();
    } catch (const std::exception& e) {
      engine::Log::Exception(std::string(e.what()) + "\n");
      engine::Log::Error("error happens when clear " + it->first);
      // Done after logging, which still reads the key. Erasing invalidates the iterator, so the
      // walk ends here and lists not yet visited keep their entries.
      m_mapAssetRef2ObjectPool.erase(it);
      return;
    }
  }
}

void GameObjectPool::Update() {
  const double dt = engine::Time::unscaledDeltaTime();
  // Advanced even when the release is switched off, so ages are right if a script sets the step
  // later.
  clock_ += dt;
  if (m_cleanupTimeStep <= 0.0f) return;
  m_cleanupTimer += static_cast<float>(dt);
  if (m_cleanupTimer < m_cleanupTimeStep) return;
  ReleaseIdle();
  // The excess is dropped: with a step of 10 and frames of 4 the timer reads 4, 8, 12, releases
  // and starts again from 0.
  m_cleanupTimer = 0.0f;
}

// A list is released whole or not at all: with a step of 30, ages 40 and 10 keep both instances.
// Dead entries do not hold a list back. An instance pooled 5 seconds after one check is 25 old at
// the next and goes at the one after.
void GameObjectPool::ReleaseIdle() {
  for (auto& [guid, list] : m_mapAssetRef2ObjectPool) {
    if (list.empty()) continue;
    bool allIdle = true;
    for (const Container& handle : list) {
      const AssetRefContainer* container = handle.Get();
      // Ages are sums of frame deltas: one of exactly the step may come out a hair below it.
      constexpr double kAgeSlack = 1e-6;
      if (container && clock_ - container->pooledAt_ + kAgeSlack < m_cleanupTimeStep) {
        allIdle = false;
        break;
      }
    }
    if (!allIdle) continue;
    for (const Container& handle : list)
      if (AssetRefContainer* container = handle.Get()) AddressableLoader::Destroy(&container->sceneObject());
    list.clear();
  }
}

std::size_t GameObjectPool::PooledCount(std::string_view guid) const {
  // The map's transparent hash and comparison let the view be looked up without building a string.
  auto it = m_mapAssetRef2ObjectPool.find(guid);
  return it == m_mapAssetRef2ObjectPool.end() ? 0 : it->second.size();
}

std::size_t GameObjectPool::PooledCount() const {
  std::size_t n = 0;
  for (const auto& [guid, list] : m_mapAssetRef2ObjectPool) n += list.size();
  return n;
}

void RegisterPoolComponents() {
  auto& registry = engine::ComponentRegistry::Instance();
  registry.Add<GameObjectPool>(GameObjectPool::kTypeName).Field("m_cleanupTimeStep", &GameObjectPool::m_cleanupTimeStep);
  registry.Add<AssetRefContainer>("AssetRefContainer");
}

}  // namespace vorlan
