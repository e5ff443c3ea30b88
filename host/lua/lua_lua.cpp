#include "host/lua/lua_lua.h"

#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_component.h"
#include "host/lua/lua_environment_thread.h"
#include "host/lua/lua_event_trigger.h"
#include "host/lua/lua_manager.h"
#include "host/lua/reference_container.h"

namespace vorlan {

namespace {

const std::string& ObjectName(const engine::Object& o) { return o.name(); }
void SetObjectName(engine::Object& o, std::string_view name) { o.SetName(name); }
std::string_view ObjectType(const engine::Object& o) { return o.TypeName(); }
engine::Transform& SceneObjectTransform(engine::SceneObject& o) { return o.transform(); }
const std::string& SceneObjectTag(const engine::SceneObject& o) { return o.tag(); }
void SetSceneObjectTag(engine::SceneObject& o, std::string_view tag) { o.SetTag(tag); }
void DestroyObject(engine::Object* o) { engine::Object::Destroy(o); }
engine::SceneObject* CreateSceneObject(std::string_view name) { return engine::SceneObject::Create(name); }
engine::SceneObject* FindSceneObject(std::string_view nameOrPath) { return engine::SceneObject::Find(nameOrPath); }
// Adds a LuaComponent of the given Lua type; its table is made once the Lua manager runs.
LuaComponent* AddLuaComponent(engine::SceneObject& o, std::string_view type) {
  auto component = std::make_unique<LuaComponent>();
  component->m_type = type;
  LuaComponent* raw = component.get();
  o.AddComponent(std::move(component));
  return raw;
}
engine::SceneObject& ComponentSceneObject(engine::Component& c) { return c.sceneObject(); }
engine::Transform& ComponentTransform(engine::Component& c) { return c.transform(); }
engine::Transform* TransformParent(engine::Transform& t) { return t.parent(); }

float PointerX(const PointerEventData& e) { return e.position.x; }
float PointerY(const PointerEventData& e) { return e.position.y; }
float PointerDeltaX(const PointerEventData& e) { return e.delta.x; }
float PointerDeltaY(const PointerEventData& e) { return e.delta.y; }

}  // namespace

void RegisterEngineCoreClasses(lua::LuaEnv& env) {
  env.Class<engine::Object>("Engine.Object")
      .Property<&ObjectName, &SetObjectName>("name")
      .Property<&ObjectType>("typeName")
      .StaticMethod<&DestroyObject>("Destroy");
  env.Class<engine::SceneObject>("Engine.SceneObject")
      .Base<engine::Object>()
      .StaticMethod<&CreateSceneObject>("Create")
      .StaticMethod<&FindSceneObject>("Find")
      .Method<&AddLuaComponent>("AddLuaComponent")
      .Property<&engine::SceneObject::activeSelf>("activeSelf")
      .Property<&engine::SceneObject::activeInHierarchy>("activeInHierarchy")
      .Property<&SceneObjectTag, &SetSceneObjectTag>("tag")
      .Property<&SceneObjectTransform>("transform")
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
      .Property<&TransformParent>("parent")
      .Property<&engine::Transform::childCount>("childCount")
      .Method<&engine::Transform::GetChild>("GetChild");
  env.Class<PointerEventData>("Engine.PointerEventData")
      .Constructor<>()
      .Field<&PointerEventData::pointerId>("pointerId")
      .Property<&PointerX>("x")
      .Property<&PointerY>("y")
      .Property<&PointerDeltaX>("deltaX")
      .Property<&PointerDeltaY>("deltaY");
}

void RegisterLuaSubsystemClasses(lua::LuaEnv& env) {
  RegisterEngineCoreClasses(env);
  env.Class<ObjectReference>("ObjectReference")
      .Constructor<>()
      .Field<&ObjectReference::name>("name")
      .Field<&ObjectReference::value>("value")
      .Method<&ObjectReference::Equals>("Equals")
      .Method<&ObjectReference::IsNone>("IsNone");
  env.Class<ReferenceContainer>("ReferenceContainer")
      .Base<engine::Behaviour>()
      .Field<&ReferenceContainer::IsNeedSetValueToLua>("IsNeedSetValueToLua")
      .Property<&ReferenceContainer::ObjReference>("ObjReference")
      .Method<&ReferenceContainer::GetObjRefByName>("GetObjRefByName")
      .Method<&ReferenceContainer::ClearReference>("ClearReference")
      .Method<&ReferenceContainer::AddObjectReference>("AddObjectReference")
      .Method<&ReferenceContainer::ClearNone>("ClearNone")
      .Method<&ReferenceContainer::PrintAll>("PrintAll");
  env.Class<DisposableBehaviour>("DisposableBehaviour").Base<engine::Behaviour>();
  env.Class<LuaComponent>("LuaComponent")
      .Base<DisposableBehaviour>()
      .Property<&LuaComponent::type>("type")
      .Method<&LuaComponent::Init>("Init")
      .Method<&LuaComponent::GetLuaTable>("GetLuaTable")
      .Method<&LuaComponent::Call>("Call")
      .Method<static_cast<void (LuaComponent::*)(std::string_view, engine::Object*)>(&LuaComponent::SetValueForName),
              static_cast<void (LuaComponent::*)(std::string_view, std::string_view)>(&LuaComponent::SetValueForName)>(
          "SetValueForName")
      .Method<&LuaComponent::SetStrings>("SetStrings")
      .Method<&LuaComponent::SetType>("SetType")
      .Method<&LuaComponent::GenLuaCode>("GenLuaCode")
      .Method<&LuaComponent::AddObjectReference>("AddObjectReference")
      .Method<&LuaComponent::ClearNone>("ClearNone")
      .Method<&LuaComponent::PrintAll>("PrintAll")
      .Method<&LuaComponent::RemoveString>("RemoveString")
      .Method<&LuaComponent::Add2AutoLuaRequire>("Add2AutoLuaRequire")
      .Method<&LuaComponent::GetGenLuaRequirePathByGenType>("GetGenLuaRequirePathByGenType");
  env.Class<LuaEventTrigger>("LuaEventTrigger")
      .Base<engine::Behaviour>()
      .Field<&LuaEventTrigger::m_bPressed>("m_bPressed")
      .Field<&LuaEventTrigger::m_pointerId>("m_pointerId")
      .Field<&LuaEventTrigger::OnLuaBeginDrag>("OnLuaBeginDrag")
      .Field<&LuaEventTrigger::OnLuaDrag>("OnLuaDrag")
      .Field<&LuaEventTrigger::OnLuaEndDrag>("OnLuaEndDrag")
      .Field<&LuaEventTrigger::OnLuaPointerClick>("OnLuaPointerClick")
      .Field<&LuaEventTrigger::OnLuaPointerDown>("OnLuaPointerDown")
      .Field<&LuaEventTrigger::OnLuaPointerExit>("OnLuaPointerExit")
      .Field<&LuaEventTrigger::OnLuaPointerUp>("OnLuaPointerUp")
      .Field<&LuaEventTrigger::OnLuaScroll>("OnLuaScroll")
      .Property<&LuaEventTrigger::current>("current")
      .Method<&LuaEventTrigger::ClearLuaEvent>("ClearLuaEvent");
  env.Class<LuaManager>("LuaManager")
      .Base<engine::Behaviour>()
      .StaticProperty<&LuaManager::Instance>("Instance")
      .Property<&LuaManager::Initialized>("Initialized")
      .Property<&LuaManager::disposeLuaEnvWhenDestroy, &LuaManager::SetDisposeLuaEnvWhenDestroy>(
          "disposeLuaEnvWhenDestroy")
      .Method<&LuaManager::CreateLuaComponentByName>("CreateLuaComponentByName")
      .Method<&LuaManager::CheckLuaValid>("CheckLuaValid")
      .StaticMethod<&LuaManager::HttpGet>("HttpGet")
      .Method<&LuaManager::OnApplicationPause>("OnApplicationPause")
      .Method<&LuaManager::OnApplicationFocus>("OnApplicationFocus")
      .Method<&LuaManager::HostCallLuaMethod>("HostCallLuaMethod")
      .Method<&LuaManager::RegisterUpdatePerSecondLua>("RegisterUpdatePerSecond")
      .Method<&LuaManager::UnregisterUpdatePerSecondLua>("UnregisterUpdatePerSecond")
      .Method<&LuaManager::RegisterUpdateLua>("RegisterUpdate")
      .Method<&LuaManager::UnregisterUpdateLua>("UnregisterUpdate")
      .Method<&LuaManager::ClearComponentsUpdate>("ClearComponentsUpdate")
      .Method<&LuaManager::GetMemory>("GetMemory");
  env.Class<LuaEnvironmentThread>("LuaEnvironmentThread")
      .Base<engine::Behaviour>()
      .StaticProperty<&LuaEnvironmentThread::Instance>("Instance")
      .Property<&LuaEnvironmentThread::state>("state")
      .Property<&LuaEnvironmentThread::error>("error")
      .Property<&LuaEnvironmentThread::task>("task")
      .Property<&LuaEnvironmentThread::outOfDate>("outOfDate")
      .Method<&LuaEnvironmentThread::MarkOutOfDate>("MarkOutOfDate")
      .Method<&LuaEnvironmentThread::LuaInit>("LuaInit")
      .Method<&LuaEnvironmentThread::GetLuaPathByDictionary>("GetLuaPathByDictionary")
      .Enum("State", {{"NotStarted", 0}, {"Running", 1}, {"Failed", 2}, {"Succeeded", 3}, {"Cancelled", 4}});
}

}  // namespace vorlan
