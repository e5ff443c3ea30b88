/*
 * Exposes the engine's core types to Lua: small free functions adapt engine calls to values that
 * cross the bridge, and RegisterEngineCoreClasses binds them to script names in one pass. Scenes
 * travel as LuaScene handles that are looked up again through the current player whenever the
 * scene itself is needed, so nothing here caches a scene or its manager. Questions about validity
 * answer false for a scene that is gone, while calls that need its data throw. Groups with static
 * members only, such as the log, preferences and time, forward to the engine.
 */
#include "host/lua/lua_engine.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/player.h"
#include "engine/core/prefs.h"
#include "engine/core/scene_object.h"
#include "engine/ui/screen.h"
#include "host/lua/bridge/bridge.h"

namespace vorlan {

// Compares the handle with each scene the manager lists now, so the cost grows with the number of
// scenes and the result should not be kept across an unload. Handle 0 is what Of(nullptr) stores,
// hence it is answered with null before the search, as is a call made while no player runs.
engine::Scene* LuaScene::Resolve() const {
  engine::Player* player = engine::Player::Current();
  if (!player || handle == 0) return nullptr;
  engine::SceneManager& scenes = player->scenes();
  for (engine::Scene* scene : scenes.AllScenes()) {
    if (scene->handle() == handle) return scene;
  }
  return nullptr;
}

namespace {

// Throws instead of returning null, because the callers use the manager at once. It is fetched
// anew on each call, so a change of player is picked up.
engine::SceneManager& Scenes() {
  engine::Player* player = engine::Player::Current();
  if (!player) throw std::runtime_error("no player is running");
  return player->scenes();
}
// For calls that have no sensible answer without a scene: name, rootCount and GetRootGameObjects.
// isLoaded and IsValid call Resolve themselves, so a script can test a stale scene without raising
// an error.
engine::Scene& ResolvedScene(const LuaScene& s) {
  engine::Scene* scene = s.Resolve();
  if (!scene) throw std::runtime_error("the scene is not loaded");
  return *scene;
}

// Engine.Object
const std::string& ObjectName(const engine::Object& o) { return o.name(); }
void SetObjectName(engine::Object& o, std::string_view name) { o.SetName(name); }
std::string_view ObjectType(const engine::Object& o) { return o.TypeName(); }
void DestroyObject(engine::Object* o) { engine::Object::Destroy(o); }

// Engine.SceneObject
engine::Transform& SceneObjectTransform(engine::SceneObject& o) { return o.transform(); }
const std::string& SceneObjectTag(const engine::SceneObject& o) { return o.tag(); }
void SetSceneObjectTag(engine::SceneObject& o, std::string_view tag) { o.SetTag(tag); }
LuaScene SceneObjectScene(const engine::SceneObject& o) { return LuaScene::Of(o.scene()); }
engine::SceneObject* CreateSceneObject(std::string_view name) { return engine::SceneObject::Create(name); }
engine::SceneObject* FindSceneObject(std::string_view nameOrPath) { return engine::SceneObject::Find(nameOrPath); }
void KeepAcrossLoads(engine::SceneObject* o) { engine::SceneObject::DontDestroyOnLoad(o); }

// Engine.Component
engine::SceneObject& ComponentSceneObject(engine::Component& c) { return c.sceneObject(); }
engine::Transform& ComponentTransform(engine::Component& c) { return c.transform(); }

// Engine.Transform
engine::Transform* TransformParent(engine::Transform& t) { return t.parent(); }
// The second argument of SetParent is fixed to true; scripts have no way to choose it.
void SetTransformParent(engine::Transform& t, engine::Transform* parent) { t.SetParent(parent, true); }
// Positions cross as three separate numbers, not as a vector object. The getters and setters are
// therefore bound as methods, since a property carries a single value.
std::tuple<float, float, float> LocalPosition(const engine::Transform& t) {
  const glm::vec3& p = t.localPosition();
  return {p.x, p.y, p.z};
}
void SetLocalPosition(engine::Transform& t, float x, float y, float z) { t.SetLocalPosition({x, y, z}); }
std::tuple<float, float, float> WorldPosition(const engine::Transform& t) {
  // Held by value, unlike the reference in LocalPosition, so it does not depend on where
  // position() keeps its result.
  const glm::vec3 p = t.position();
  return {p.x, p.y, p.z};
}
void SetWorldPosition(engine::Transform& t, float x, float y, float z) { t.SetPosition({x, y, z}); }
engine::Transform* TransformChild(const engine::Transform& t, std::int64_t index) {
  // Negative indices must be stopped before the cast: -1 would become the largest std::size_t. The
  // index is passed on unshifted, so scripts do not count children from 1 unless GetChild itself
  // does.
  if (index < 0) return nullptr;
  return t.GetChild(static_cast<std::size_t>(index));
}

// Engine.Scene
const std::string& SceneName(const LuaScene& s) { return ResolvedScene(s).name(); }
// Reads the stored number without a lookup, so it still answers after the scene has gone.
int SceneHandle(const LuaScene& s) { return s.handle; }
bool SceneLoaded(const LuaScene& s) {
  engine::Scene* scene = s.Resolve();
  return scene && scene->isLoaded();
}
bool SceneValid(const LuaScene& s) { return s.Resolve() != nullptr; }
std::vector<engine::SceneObject*> SceneRoots(const LuaScene& s) { return ResolvedScene(s).GetRootGameObjects(); }
std::int64_t SceneRootCount(const LuaScene& s) { return static_cast<std::int64_t>(ResolvedScene(s).rootCount()); }

// Engine.SceneManager
std::int64_t SceneCount() { return static_cast<std::int64_t>(Scenes().sceneCount()); }
LuaScene ActiveScene() { return LuaScene::Of(Scenes().GetActiveScene()); }
bool SetActiveScene(const LuaScene& s) { return Scenes().SetActiveScene(s.Resolve()); }
// Of turns a null scene into handle 0, so a failed lookup reaches the script as a LuaScene whose
// IsValid is false, not as nil.
LuaScene SceneByName(std::string_view name) { return LuaScene::Of(Scenes().GetSceneByName(name)); }
LuaScene SceneAt(std::int64_t index) {
  // A negative index gives the empty scene with handle 0, the same answer a null from GetSceneAt
  // gives.
  if (index < 0) return {};
  return LuaScene::Of(Scenes().GetSceneAt(static_cast<std::size_t>(index)));
}
LuaScene CreateScene(std::string_view name) { return LuaScene::Of(Scenes().CreateScene(name)); }
// Returns false without ever calling done when the scene is no longer loaded. Otherwise the Lua
// function is moved into the completion callback, which keeps it alive for as long as the manager
// holds that callback. Scenes() cannot throw here, since a resolved scene implies a current
// player.
bool UnloadScene(const LuaScene& s, lua::LuaFunction done) {
  engine::Scene* scene = s.Resolve();
  if (!scene) return false;
  return Scenes().UnloadSceneAsync(scene, [done = std::move(done)] { done.CallLogged(); });
}

// Engine.Asset
const std::string& AssetName(const LuaAsset& a) {
  // The function returns a reference, so the empty name needs storage that outlives the call; a
  // temporary string would dangle.
  static const std::string none;
  return a.asset ? a.asset->name() : none;
}
// An empty asset reports 0, so scripts should use IsNull to detect one instead of relying on the
// type number.
int AssetTypeCode(const LuaAsset& a) { return a.asset ? static_cast<int>(a.asset->type()) : 0; }
bool AssetIsNull(const LuaAsset& a) { return a.asset == nullptr; }

// Engine.Log
void LogInfo(std::string_view m) { engine::Log::Info(m); }
void LogWarning(std::string_view m) { engine::Log::Warning(m); }
void LogError(std::string_view m) { engine::Log::Error(m); }

// Engine.PlayerPrefs
std::int32_t PrefsGetInt(std::string_view key) { return engine::PlayerPrefs::GetInt(key); }
// The Or forms exist because a function pointer carries no default arguments: each arity needs a
// function of its own, and the pair is then bound under one script name.
std::int32_t PrefsGetIntOr(std::string_view key, std::int32_t value) { return engine::PlayerPrefs::GetInt(key, value); }
float PrefsGetFloat(std::string_view key) { return engine::PlayerPrefs::GetFloat(key); }
float PrefsGetFloatOr(std::string_view key, float value) { return engine::PlayerPrefs::GetFloat(key, value); }
std::string PrefsGetString(std::string_view key) { return engine::PlayerPrefs::GetString(key); }
std::string PrefsGetStringOr(std::string_view key, std::string_view value) {
  return engine::PlayerPrefs::GetString(key, value);
}

// Engine.Time
double DeltaTime() { return engine::Time::deltaTime(); }
double UnscaledDeltaTime() { return engine::Time::unscaledDeltaTime(); }
double TimeScale() { return engine::Time::timeScale(); }
void SetTimeScale(double s) { engine::Time::SetTimeScale(s); }
double TimeNow() { return engine::Time::time(); }
double UnscaledTime() { return engine::Time::unscaledTime(); }
double RealtimeSinceStartup() { return engine::Time::realtimeSinceStartup(); }
double TimeSinceLevelLoad() { return engine::Time::timeSinceLevelLoad(); }
long long FrameCount() { return engine::Time::frameCount(); }
double FixedDeltaTime() { return engine::Time::fixedDeltaTime(); }

}  // namespace

// Every Base below names a class registered earlier in this function: Object, then SceneObject and
// Component, then Behaviour and Transform. Keep that order when adding a class. A property given a
// single function has a getter and no setter.
void RegisterEngineCoreClasses(lua::LuaEnv& env) {
  env.Class<engine::Object>("Engine.Object")
      .Property<&ObjectName, &SetObjectName>("name")
      .Property<&ObjectType>("typeName")
      .StaticMethod<&DestroyObject>("Destroy");
  // activeSelf has no setter here; scripts change it through SetActive. Only name, which comes
  // from the base, and tag can be assigned directly.
  env.Class<engine::SceneObject>("Engine.SceneObject")
      .Base<engine::Object>()
      .StaticMethod<&CreateSceneObject>("Create")
      .StaticMethod<&FindSceneObject>("Find")
      .StaticMethod<&KeepAcrossLoads>("DontDestroyOnLoad")
      .Property<&engine::SceneObject::activeSelf>("activeSelf")
      .Property<&engine::SceneObject::activeInHierarchy>("activeInHierarchy")
      .Property<&SceneObjectTag, &SetSceneObjectTag>("tag")
      .Property<&SceneObjectTransform>("transform")
      .Property<&SceneObjectScene>("scene")
      .Method<&engine::SceneObject::SetActive>("SetActive")
      .Method<&engine::SceneObject::HierarchyPath>("HierarchyPath");
  env.Class<engine::Component>("Engine.Component")
      .Base<engine::Object>()
      .Property<&ComponentSceneObject>("sceneObject")
      .Property<&ComponentTransform>("transform");
  env.Class<engine::Behaviour>("Engine.Behaviour")
      .Base<engine::Component>()
      .Property<&engine::Behaviour::enabled, &engine::Behaviour::SetEnabled>("enabled")
      .Property<&engine::Behaviour::isActiveAndEnabled>("isActiveAndEnabled");
  env.Class<engine::Transform>("Engine.Transform")
      .Base<engine::Component>()
      .Property<&TransformParent, &SetTransformParent>("parent")
      .Property<&engine::Transform::childCount>("childCount")
      .Method<&TransformChild>("GetChild")
      .Method<&engine::Transform::Find>("Find")
      .Method<&LocalPosition>("GetLocalPosition")
      .Method<&SetLocalPosition>("SetLocalPosition")
      .Method<&WorldPosition>("GetPosition")
      .Method<&SetWorldPosition>("SetPosition");

  // The numbers are taken from the C++ enumerators, so the script enum follows if their values
  // change.
  env.Enum("Engine.LoadSceneMode", {{"Single", static_cast<lua_Integer>(engine::LoadSceneMode::Single)},
                                    {"Additive", static_cast<lua_Integer>(engine::LoadSceneMode::Additive)}});
  env.Class<LuaScene>("Engine.Scene")
      .Property<&SceneName>("name")
      .Property<&SceneHandle>("handle")
      .Property<&SceneLoaded>("isLoaded")
      .Property<&SceneRootCount>("rootCount")
      .Method<&SceneValid>("IsValid")
      .Method<&SceneRoots>("GetRootGameObjects");
  // No SceneManager object is handed to scripts: the class has static members only, and each finds
  // the running player's manager when called. Without a player these calls throw, except
  // UnloadSceneAsync, which returns false first because the scene does not resolve.
  env.Class<engine::SceneManager>("Engine.SceneManager")
      .StaticProperty<&SceneCount>("sceneCount")
      .StaticMethod<&ActiveScene>("GetActiveScene")
      .StaticMethod<&SetActiveScene>("SetActiveScene")
      .StaticMethod<&SceneByName>("GetSceneByName")
      .StaticMethod<&SceneAt>("GetSceneAt")
      .StaticMethod<&CreateScene>("CreateScene")
      .StaticMethod<&UnloadScene>("UnloadSceneAsync");
  // The methods read through the shared pointer and accept an empty one, so no call on an
  // Engine.Asset throws for lack of an asset.
  env.Class<LuaAsset>("Engine.Asset")
      .Property<&AssetName>("name")
      .Property<&AssetTypeCode>("type")
      .Method<&AssetIsNull>("IsNull");

  env.Class<engine::Log>("Engine.Log")
      .StaticMethod<&LogInfo>("Info")
      .StaticMethod<&LogWarning>("Warning")
      .StaticMethod<&LogError>("Error");
  // Each getter is bound with two functions: GetInt(key) leaves the fallback to the engine, while
  // GetInt(key, 5) passes 5 as the value to fall back on.
  env.Class<engine::PlayerPrefs>("Engine.PlayerPrefs")
      .StaticMethod<&engine::PlayerPrefs::HasKey>("HasKey")
      .StaticMethod<&engine::PlayerPrefs::DeleteKey>("DeleteKey")
      .StaticMethod<&engine::PlayerPrefs::DeleteAll>("DeleteAll")
      .StaticMethod<&PrefsGetInt, &PrefsGetIntOr>("GetInt")
      .StaticMethod<&PrefsGetFloat, &PrefsGetFloatOr>("GetFloat")
      .StaticMethod<&PrefsGetString, &PrefsGetStringOr>("GetString")
      .StaticMethod<&engine::PlayerPrefs::SetInt>("SetInt")
      .StaticMethod<&engine::PlayerPrefs::SetFloat>("SetFloat")
      .StaticMethod<&engine::PlayerPrefs::SetString>("SetString")
      .StaticMethod<&engine::PlayerPrefs::Save>("Save");
  // Only timeScale can be written; the other clocks and counters are read-only to scripts.
  env.Class<engine::Time>("Engine.Time")
      .StaticProperty<&DeltaTime>("deltaTime")
      .StaticProperty<&UnscaledDeltaTime>("unscaledDeltaTime")
      .StaticProperty<&TimeScale, &SetTimeScale>("timeScale")
      .StaticProperty<&TimeNow>("time")
      .StaticProperty<&UnscaledTime>("unscaledTime")
      .StaticProperty<&RealtimeSinceStartup>("realtimeSinceStartup")
      .StaticProperty<&TimeSinceLevelLoad>("timeSinceLevelLoad")
      .StaticProperty<&FrameCount>("frameCount")
      .StaticProperty<&FixedDeltaTime>("fixedDeltaTime");
  env.Class<engine::Screen>("Engine.Screen")
      .StaticProperty<&engine::Screen::width>("width")
      .StaticProperty<&engine::Screen::height>("height")
      .StaticMethod<&engine::Screen::SetResolution>("SetResolution");
  // targetFrameRate is the one writable property here; the rest describe the application and its
  // device.
  env.Class<engine::Application>("Engine.Application")
      .StaticMethod<&engine::Application::Quit>("Quit")
      .StaticProperty<&engine::Application::isPlaying>("isPlaying")
      .StaticProperty<&engine::Application::targetFrameRate, &engine::Application::SetTargetFrameRate>(
          "targetFrameRate")
      .StaticProperty<&engine::Application::identifier>("identifier")
      .StaticProperty<&engine::Application::version>("version")
      .StaticProperty<&engine::Application::deviceUniqueIdentifier>("deviceUniqueIdentifier")
      .StaticProperty<&engine::Application::deviceModel>("deviceModel")
      .StaticProperty<&engine::Application::operatingSystem>("operatingSystem")
      .StaticProperty<&engine::Application::internetReachability>("internetReachability")
      .StaticProperty<&engine::Application::screenRefreshRate>("screenRefreshRate");
}

}  // namespace vorlan
