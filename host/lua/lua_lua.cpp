/*
 * Registers the Lua subsystem's own classes with a Lua environment, so that scripts can reach
 * components, pointer events, object references, the Lua manager and the environment thread. Small
 * free functions adapt members that do not fit a script directly, such as vectors, object
 * references and shared environments. A script starts the manager by reading luaEnv from the
 * environment thread, which yields a weak handle, and passing that handle to the manager's
 * Initialize. The engine core classes are registered first, and the classes here build on engine
 * bases such as Behaviour.
 */
#include "host/lua/lua_lua.h"

#include <tuple>

#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_engine.h"
#include "host/lua/lua_component.h"
#include "host/lua/lua_environment_thread.h"
#include "host/lua/lua_event_trigger.h"
#include "host/lua/lua_manager.h"
#include "host/lua/reference_container.h"

namespace vorlan {

namespace {

// Adds a LuaComponent of the given Lua type; its table is made once the Lua manager runs.
LuaComponent* AddLuaComponent(engine::SceneObject& o, std::string_view type) {
  auto component = std::make_unique<LuaComponent>();
  // Set before the component is attached, so that whatever runs during AddComponent already sees
  // the type.
  component->m_type = type;
  // Taken before the move, because the unique_ptr is empty afterwards. The scene object owns the
  // component from then on, and the returned pointer is only borrowed.
  LuaComponent* raw = component.get();
  o.AddComponent(std::move(component));
  return raw;
}

// The environment as a script holds it: weakly, so a table that keeps it never keeps a
// disposed environment alive. Script name "LuaEnv".
struct LuaEnvHandle {
  // Must be locked before each use; the lock gives null once the last owner has let the
  // environment go.
  std::weak_ptr<lua::LuaEnv> env;
};
// Wraps the thread's environment for scripts. InitializeLuaManager later locks the handle again,
// so the manager receives null if the environment has gone in the meantime.
LuaEnvHandle PreparedEnv(const LuaEnvironmentThread& t) { return LuaEnvHandle{t.luaEnv()}; }
// Initialises the manager on the environment a script holds (the environment thread's luaEnv).
bool InitializeLuaManager(LuaManager& m, const LuaEnvHandle& h) { return m.Initialize(h.env.lock()); }
// An environment that no longer exists counts as disposed, just like one that still exists but has
// been disposed. Scripts therefore need one test and not two.
bool EnvDisposed(const LuaEnvHandle& h) {
  auto env = h.env.lock();
  return !env || env->disposed();
}
// The dictionary is built from module names; a script has names, not module bodies.
void SetDictionaryFromNames(LuaEnvironmentThread& t, const std::vector<std::string>& names) {
  LuaModuleSet files;
  // Each name is entered with an empty body, because only the names matter for the dictionary. The
  // resulting set should not be used to load modules.
  for (const std::string& name : names) files.Set(name, {});
  t.SetAllLuaDctionary(files);
}

// These getters split the event's vectors into plain numbers. They read the event afresh each
// time, so a script that keeps the event sees its current values.
float PointerX(const PointerEventData& e) { return e.position.x; }
float PointerY(const PointerEventData& e) { return e.position.y; }
float PointerDeltaX(const PointerEventData& e) { return e.delta.x; }
float PointerDeltaY(const PointerEventData& e) { return e.delta.y; }
// Gives both coordinates in one read, x first; PointerX and PointerY return the same values
// singly.
std::tuple<float, float> PointerPosition(const PointerEventData& e) { return {e.position.x, e.position.y}; }
std::tuple<float, float> PointerPressPosition(const PointerEventData& e) {
  return {e.pressPosition.x, e.pressPosition.y};
}
std::tuple<float, float> PointerScrollDelta(const PointerEventData& e) { return {e.scrollDelta.x, e.scrollDelta.y}; }
engine::SceneObject* PointerPress(const PointerEventData& e) { return e.pointerPress(); }
// The event holds this object through a reference, and Get may yield null, so scripts have to
// expect nil here and in the two getters below.
engine::SceneObject* PointerEnter(const PointerEventData& e) { return e.pointerEnter.Get(); }
engine::SceneObject* PointerDrag(const PointerEventData& e) { return e.pointerDrag.Get(); }
// Passes on only the object from the raycast result; the rest of that result is not offered to
// scripts.
engine::SceneObject* PointerHit(const PointerEventData& e) { return e.pointerCurrentRaycast.gameObject.Get(); }
// Enum values reach scripts as integers, so a script compares the button with a number.
int PointerButton(const PointerEventData& e) { return static_cast<int>(e.button); }

// The Lua event trigger on a scene object (nil when it has none).
LuaEventTrigger* TriggerOn(engine::SceneObject& object) { return object.GetComponent<LuaEventTrigger>(); }

}  // namespace

// The core classes go in first: the classes below name engine::Behaviour as their base, and this
// function does not register it itself.
void RegisterLuaSubsystemClasses(lua::LuaEnv& env) {
  RegisterEngineCoreClasses(env);
  // Adds a method to the scene object class from here, since LuaComponent belongs to the host and
  // not to the engine.
  env.Class<engine::SceneObject>("Engine.SceneObject").Method<&AddLuaComponent>("AddLuaComponent");
  // Has a constructor, so scripts can make an event and pass it on themselves. Position, delta and
  // the object properties have getters only, while the click and drag state are fields.
  env.Class<PointerEventData>("Engine.PointerEventData")
      .Constructor<>()
      .Field<&PointerEventData::pointerId>("pointerId")
      .Property<&PointerX>("x")
      .Property<&PointerY>("y")
      .Property<&PointerDeltaX>("deltaX")
      .Property<&PointerDeltaY>("deltaY")
      .Property<&PointerPosition>("position")
      .Property<&PointerPressPosition>("pressPosition")
      .Property<&PointerScrollDelta>("scrollDelta")
      .Field<&PointerEventData::clickCount>("clickCount")
      .Field<&PointerEventData::clickTime>("clickTime")
      .Field<&PointerEventData::dragging>("dragging")
      .Field<&PointerEventData::eligibleForClick>("eligibleForClick")
      .Field<&PointerEventData::used>("used")
      .Property<&PointerButton>("button")
      .Property<&PointerPress>("pointerPress")
      .Property<&PointerEnter>("pointerEnter")
      .Property<&PointerDrag>("pointerDrag")
      .Property<&PointerHit>("pointerCurrentRaycastObject");
  env.Class<ObjectReference>("ObjectReference")
      .Constructor<>()
      .Field<&ObjectReference::name>("name")
      .Field<&ObjectReference::value>("value")
      .Method<&ObjectReference::Equals>("Equals")
      .Method<&ObjectReference::IsNone>("IsNone");
  // ObjReference has a getter only; the list is meant to be changed through AddObjectReference,
  // ClearReference and ClearNone.
  env.Class<ReferenceContainer>("ReferenceContainer")
      .Base<engine::Behaviour>()
      .Field<&ReferenceContainer::IsNeedSetValueToLua>("IsNeedSetValueToLua")
      .Property<&ReferenceContainer::ObjReference>("ObjReference")
      .Method<&ReferenceContainer::GetObjRefByName>("GetObjRefByName")
      .Method<&ReferenceContainer::ClearReference>("ClearReference")
      .Method<&ReferenceContainer::AddObjectReference>("AddObjectReference")
      .Method<&ReferenceContainer::ClearNone>("ClearNone")
      .Method<&ReferenceContainer::PrintAll>("PrintAll");
  // Adds no members of its own for scripts, but has to be known because LuaComponent names it as
  // its base.
  env.Class<DisposableBehaviour>("DisposableBehaviour").Base<engine::Behaviour>();
  // SetValueForName is overloaded, so each static_cast selects one version, for an object or for a
  // string, and both are bound under a single script name. Without the casts the member pointers
  // would be ambiguous. A new overload needs its own cast in this list.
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
  // Each On handler except OnCancel has an OnLua field of the matching name beside it. Get takes a
  // scene object and returns its trigger through TriggerOn, so scripts must be ready for nil.
  env.Class<LuaEventTrigger>("LuaEventTrigger")
      .Base<engine::Behaviour>()
      .Method<&LuaEventTrigger::OnCancel>("OnCancel")
      .Method<&LuaEventTrigger::OnBeginDrag>("OnBeginDrag")
      .Method<&LuaEventTrigger::OnDrag>("OnDrag")
      .Method<&LuaEventTrigger::OnEndDrag>("OnEndDrag")
      .Method<&LuaEventTrigger::OnPointerClick>("OnPointerClick")
      .Method<&LuaEventTrigger::OnPointerDown>("OnPointerDown")
      .Method<&LuaEventTrigger::OnPointerExit>("OnPointerExit")
      .Method<&LuaEventTrigger::OnPointerUp>("OnPointerUp")
      .Method<&LuaEventTrigger::OnScroll>("OnScroll")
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
      .Method<&LuaEventTrigger::ClearLuaEvent>("ClearLuaEvent")
      .StaticMethod<&TriggerOn>("Get");
  // Initialize is bound to the adapter above, because scripts hold a LuaEnvHandle and not the
  // shared environment. The update functions are bound to their Lua variants under names without
  // that suffix, so RegisterUpdate in a script runs RegisterUpdateLua.
  env.Class<LuaManager>("LuaManager")
      .Base<engine::Behaviour>()
      .StaticProperty<&LuaManager::Instance>("Instance")
      .Property<&LuaManager::Initialized>("Initialized")
      .Property<&LuaManager::disposeLuaEnvWhenDestroy, &LuaManager::SetDisposeLuaEnvWhenDestroy>(
          "disposeLuaEnvWhenDestroy")
      .Method<&LuaManager::CreateLuaComponentByName>("CreateLuaComponentByName")
      .Method<&LuaManager::CheckLuaValid>("CheckLuaValid")
      .Method<&InitializeLuaManager>("Initialize")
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
  // No constructor is registered, so scripts obtain a handle from the environment thread's luaEnv
  // property. They can ask whether it is disposed or pass it to Initialize.
  env.Class<LuaEnvHandle>("LuaEnv").Property<&EnvDisposed>("disposed");
  // The State numbers must match the values the state property returns. SetAllLuaDctionary is
  // spelled this way in the script name too, so correcting one side alone would break callers. It
  // is bound to the adapter that takes a list of names, not to the member that takes a module set.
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
      .Property<&PreparedEnv>("luaEnv")
      .Method<&SetDictionaryFromNames>("SetAllLuaDctionary")
      .Enum("State", {{"NotStarted", 0}, {"Running", 1}, {"Failed", 2}, {"Succeeded", 3}, {"Cancelled", 4}});
}

}  // namespace vorlan
