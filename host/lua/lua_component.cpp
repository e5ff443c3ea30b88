/*
 * Connects a scene object's life cycle to a Lua table. Init obtains the table from the Lua
 * manager, fills in the configured fields and then stores the table's callback functions, which
 * the engine callbacks call from then on. Several entry points lead to Init; it returns without
 * effect while no manager is ready, and once it has succeeded. OnEnable and OnDisable register and
 * unregister the per-frame and per-second callbacks. LuaDispose makes the last life-cycle call and
 * releases the table and the functions.
 */
#include "host/lua/lua_component.h"

#include "engine/core/log.h"
#include "host/lua/lua_manager.h"

namespace vorlan {

// Logs and swallows a standard exception from fn, so an engine callback goes on with its next
// step, though the rest of fn is skipped. LuaError has its own handler so that its traceback is
// logged too.
template <typename Fn>
void LuaComponent::Guard(Fn&& fn) {
  try {
    fn();
  } catch (const lua::LuaError& e) {
    engine::Log::Exception(e.message(), e.traceback());
  } catch (const std::exception& e) {
    engine::Log::Exception(e.what());
  }
}

namespace {

// (table, name[, argument]) -> table[name](table[, argument]) when that is a function; returns
// whether it was one. Runs inside lua_pcall, so a raising __index or function stays in Lua.
int CallMessageThunk(lua_State* L) {
  const int args = lua_gettop(L);
  lua_pushvalue(L, 2);
  if (lua_gettable(L, 1) != LUA_TFUNCTION) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushvalue(L, 1);
  if (args >= 3) lua_pushvalue(L, 3);
  lua_call(L, args >= 3 ? 2 : 1, 0);
  lua_pushboolean(L, 1);
  return 1;
}

// Pushes nothing for std::monostate, so ReceiveMessage tests for an argument first and passes a
// matching count of 3 or 2.
void PushMessageArg(lua_State* L, const engine::MessageArg& arg) {
  if (auto* i = std::get_if<std::int32_t>(&arg)) lua_pushinteger(L, *i);
  else if (auto* f = std::get_if<float>(&arg)) lua_pushnumber(L, *f);
  else if (auto* s = std::get_if<std::string_view>(&arg)) lua_pushlstring(L, s->data(), s->size());
}

}  // namespace

bool LuaComponent::ReceiveMessage(std::string_view name, const engine::MessageArg& arg) {
  if (!m_bIsInitd) Init();
  if (!m_table.valid()) return false;
  lua_State* L = m_table.state();
  bool received = false;
  Guard([&] {
    lua::detail::StackGuard guard(L);
    // The handler goes first, at guard.top + 1, the index passed to PCallOrThrow; the thunk and
    // its two or three arguments lie above it.
    lua_pushcfunction(L, &lua::detail::TracebackHandler);
    lua_pushcfunction(L, &CallMessageThunk);
    m_table.Push(L);
    lua_pushlstring(L, name.data(), name.size());
    const bool hasArg = !std::holds_alternative<std::monostate>(arg);
    if (hasArg) PushMessageArg(L, arg);
    lua::detail::PCallOrThrow(L, hasArg ? 3 : 2, 1, guard.top + 1, guard.top);
    received = lua_toboolean(L, -1) != 0;
  });
  return received;
}

void LuaComponent::Init() {
  if (m_bIsInitd || sceneObject().IsDestroyPending()) return;
  if (m_type.empty()) {
    engine::Log::Error("[Others]lua type is not specified on " + sceneObject().name() + " (LuaComponent)");
    return;
  }
  LuaManager* manager = LuaManager::Instance();
  if (!manager || !manager->Initialized()) return;
  // The destructor clears the flag even when a step below throws; left set, it would make every
  // later reference to this component look like a cycle.
  struct Initializing {
    bool& flag;
    explicit Initializing(bool& f) : flag(f) { flag = true; }
    ~Initializing() { flag = false; }
  } initializing(m_initializing);
  m_table = manager->CreateLuaComponentByName(&sceneObject(), m_type);
  InjectValues();
  FetchFunctions();
  // Set last, so after an exception the next Init starts over. An empty table from the manager
  // also gets here, and its type is not requested again.
  m_bIsInitd = true;
}

void LuaComponent::InjectValues() {
  if (!m_table.valid()) return;
  for (const ObjectReference& reference : m_objectReference) {
    auto* container = dynamic_cast<ReferenceContainer*>(reference.value.Get());
    // Such a container's entries become fields in place of the container itself. This goes one
    // level deep: a container among the entries is set as a plain object.
    if (container && container->IsNeedSetValueToLua) {
      for (const ObjectReference& inner : container->m_objectReference) InjectReference(inner);
    } else {
      InjectReference(reference);
    }
  }
  if (m_strings) {
    for (const String& entry : *m_strings) m_table.Set(entry.name, entry.value);
  }
}

void LuaComponent::InjectReference(const ObjectReference& reference) {
  engine::Object* value = reference.value.Get();
  if (auto* component = dynamic_cast<LuaComponent*>(value)) {
    // The referenced component is initialised inside this one's initialisation, so references
    // that lead back to a component being initialised are a cycle: logged, and left out.
    if (component->m_initializing) {
      // If A refers to B and B to A, A's Init runs B's Init, which finds A still initialising: B
      // goes without that field and finishes, and A then gets B's table.
      engine::Log::Error("[Others]LuaComponent reference cycle: '" + reference.name + "' of " + sceneObject().name() +
                         " (" + m_type + ") leads back to " + component->sceneObject().name() + " (" +
                         component->m_type + ")");
      return;
    }
    component->Init();
    m_table.Set(reference.name, component->m_table);
  } else {
    m_table.Set(reference.name, value);
  }
}

void LuaComponent::FetchFunctions() {
  if (!m_table.valid()) return;
  // The engine callbacks keep using these, so assigning a new Update to the table later does not
  // change them, whereas Call looks its name up each time.
  m_onAwake = m_table.GetFunction("Awake");
  m_onStart = m_table.GetFunction("Start");
  m_onEnable = m_table.GetFunction("OnEnable");
  m_onDisable = m_table.GetFunction("OnDisable");
  m_onUpdate = m_table.GetFunction("Update");
  m_onUpdatePerSecond = m_table.GetFunction("UpdatePerSecond");
  m_onDestroy = m_table.GetFunction("OnDestroy");
}

void LuaComponent::CallIfFetched(const lua::LuaFunction& fn) {
  if (fn.valid()) fn.Call<void>(m_table);
}

lua::LuaTable LuaComponent::GetLuaTable() {
  Init();
  return m_table;
}

void LuaComponent::Call(std::string_view funName) {
  if (!m_table.valid()) return;
  CallIfFetched(m_table.GetFunction(funName));
}

void LuaComponent::SetValueForName(std::string_view name, engine::Object* value) {
  for (ObjectReference& reference : m_objectReference) {
    if (reference.name != name) continue;
    reference.value = value;
    if (m_table.valid()) m_table.Set(name, value);
    return;
  }
  if (!m_strings) return;
  for (String& entry : *m_strings) {
    if (entry.name != name) continue;
    entry.value.clear();  // an object is no string: the entry is left with nothing
    if (m_table.valid()) m_table.Set(name, nullptr);
    return;
  }
}

void LuaComponent::SetValueForName(std::string_view name, std::string_view value) {
  for (ObjectReference& reference : m_objectReference) {
    if (reference.name != name) continue;
    reference.value = nullptr;  // a string is no engine object
    if (m_table.valid()) m_table.Set(name, nullptr);
    return;
  }
  if (!m_strings) return;
  for (String& entry : *m_strings) {
    if (entry.name != name) continue;
    entry.value = value;
    if (m_table.valid()) m_table.Set(name, value);
    return;
  }
}

void LuaComponent::SetStrings(std::string_view name, std::string_view value) {
  if (!m_strings) return;
  for (String& entry : *m_strings) {
    if (entry.name != name) continue;
    entry.value = value;
    if (m_table.valid()) m_table.Set(name, value);
    return;
  }
  m_strings->push_back({std::string(name), std::string(value)});
}

void LuaComponent::RemoveString(std::string_view) { engine::Log::Error("It is editor-only method"); }

void LuaComponent::Awake() {
  Guard([&] {
    // One Guard covers both steps, so the Lua Awake is not called if Init threw.
    Init();
    CallIfFetched(m_onAwake);
  });
}

void LuaComponent::OnEnable() {
  Guard([&] { CallIfFetched(m_onEnable); });
  LuaManager* manager = LuaManager::Instance();
  if (!manager) return;
  // Only a component whose table has the function is registered, which spares the others an empty
  // call each time.
  if (m_onUpdatePerSecond.valid()) {
    manager->RegisterUpdatePerSecond(LuaUpdatePerSecondAction::Bind<&LuaComponent::UpdatePerSecond>(this));
  }
  if (m_onUpdate.valid()) manager->RegisterUpdate(LuaUpdateAction::Bind<&LuaComponent::LuaUpdate>(this));
}

void LuaComponent::Start() {
  Guard([&] { CallIfFetched(m_onStart); });
}

void LuaComponent::OnDisable() {
  Guard([&] { CallIfFetched(m_onDisable); });
  LuaManager* manager = LuaManager::Instance();
  if (!manager) return;
  // Done without checking the functions, as LuaDispose may have reset them since OnEnable.
  manager->UnregisterUpdatePerSecond(LuaUpdatePerSecondAction::Bind<&LuaComponent::UpdatePerSecond>(this));
  manager->UnregisterUpdate(LuaUpdateAction::Bind<&LuaComponent::LuaUpdate>(this));
}

void LuaComponent::LuaDispose() {
  // LuaDispose can run twice, at the manager's shutdown and at the component's destruction; taking
  // the function out first keeps OnDestroy from being called again.
  lua::LuaFunction onDestroy = std::move(m_onDestroy);
  Guard([&] { CallIfFetched(onDestroy); });
  // Released only after the call above, which passes the table. m_bIsInitd stays as it is, so once
  // initialised the component does not build a new table.
  m_table.Reset();
  for (lua::LuaFunction* fn : {&m_onAwake, &m_onStart, &m_onEnable, &m_onDisable, &m_onDestroy, &m_onUpdate,
                               &m_onUpdatePerSecond}) {
    fn->Reset();
  }
}

void LuaComponent::LuaUpdate(const lua::CallBatch& batch, float dt) {
  if (!m_bIsInitd) Init();
  if (!m_table.valid()) [[unlikely]] {
    LogMissingTable();
    return;
  }
  // There is no Guard here, so an exception goes on to the caller.
  m_onUpdate.CallIn<void>(batch, m_table, dt);
}

void LuaComponent::LogMissingTable() const { engine::Log::Error("[Others]LuaTable is null " + m_type); }

void LuaComponent::UpdatePerSecond(const lua::CallBatch& batch) {
  if (!m_onUpdatePerSecond.valid()) return;
  Init();
  m_onUpdatePerSecond.CallIn<void>(batch, m_table);
}

}  // namespace vorlan
