// Templates are named by key (GUID or address); a load hands its object to a Lua callback, at
// once when a pooled instance is reused.
#include "host/pool/lua_pool.h"

#include "host/lua/bridge/bridge.h"
#include "host/pool/game_object_pool.h"

namespace vorlan {
namespace {

using lua::LuaFunction;

// Null while no pool exists.
GameObjectPool* Pool() { return GameObjectPool::Instance(); }

// Each call makes a new reference. Pools are matched by its GUID and not by the object, so
// instances pooled under an equal key are still found. The callback gets null when the load fails.
void LoadPrefabAt(GameObjectPool& pool, std::string key, engine::Transform* parent, float x, float y, float z,
                  LuaFunction callback) {
  pool.LoadPrefab(std::make_shared<engine::AssetReference>(std::move(key)), parent, glm::vec3(x, y, z),
                  [fn = std::move(callback)](engine::SceneObject* go) { fn.CallLogged(go); });
}
void LoadPrefab(GameObjectPool& pool, std::string key, engine::Transform* parent, LuaFunction callback) {
  LoadPrefabAt(pool, std::move(key), parent, 0, 0, 0, std::move(callback));
}
// Unlike LoadPrefab this does not place the instance: it stays under the inactive pool object
// until the script gives it another parent.
engine::SceneObject* GetFromPool(GameObjectPool& pool, std::string key) {
  return pool.GetFromPool(engine::AssetReference(std::move(key)));
}
std::int64_t PooledCount(const GameObjectPool& pool, std::string_view key) {
  return static_cast<std::int64_t>(pool.PooledCount(key));
}
bool RecycleEnabled(const GameObjectPool& pool) { return pool.recycleEnabled; }
// Switching it off makes Recycle destroy; instances already pooled are still handed out.
void SetRecycleEnabled(GameObjectPool& pool, bool enabled) { pool.recycleEnabled = enabled; }

// Replaces the template and collects the Lua components anew, for an object the pool did not make
// itself.
void InitContainer(AssetRefContainer& container, std::string key) {
  container.Init(std::make_shared<engine::AssetReference>(std::move(key)));
}
// Empty until Init has given the container a template.
std::optional<std::string> ContainerGuid(const AssetRefContainer& container) {
  if (!container.assetRef) return std::nullopt;
  return container.assetRef->AssetGUID();
}

}  // namespace

// Both LoadPrefab forms share one script name and differ in argument count: three without a
// position, six with x, y and z.
void RegisterPoolLuaClasses(lua::LuaEnv& env) {
  env.Class<GameObjectPool>("GameObjectPool")
      .Base<engine::Behaviour>()
      .StaticProperty<&Pool>("Instance")
      .Method<&GameObjectPool::Init>("Init")
      .Method<&LoadPrefab, &LoadPrefabAt>("LoadPrefab")
      .Method<&GetFromPool>("GetFromPool")
      .Method<&GameObjectPool::Recycle>("Recycle")
      .Method<&GameObjectPool::Clear>("Clear")
      .Method<&PooledCount>("PooledCount")
      .Property<&RecycleEnabled, &SetRecycleEnabled>("recycleEnabled")
      .Field<&GameObjectPool::m_cleanupTimeStep>("m_cleanupTimeStep");
  // The GUID has a getter only; scripts change the template through Init.
  env.Class<AssetRefContainer>("AssetRefContainer")
      .Base<engine::Behaviour>()
      .Method<&InitContainer>("Init")
      .Method<&AssetRefContainer::Reinit>("Reinit")
      .Method<&AssetRefContainer::Cleanup>("Cleanup")
      .Property<&ContainerGuid>("assetGUID")
      .Field<&AssetRefContainer::deadTime>("deadTime");
}

}  // namespace vorlan
