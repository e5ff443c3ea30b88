#pragma once
// A scene object's behaviour written in Lua: the component asks Lua for a table of its Lua
// type, injects the configured object references and strings into it, and forwards the life
// cycle to the table's functions ("Awake", "Start", "OnEnable", "OnDisable", "Update",
// "UpdatePerSecond", "OnDestroy"), each called with the table as first argument. Main thread only.
//
// Until a Lua manager is initialised the component stays uninitialised; the first GetLuaTable,
// per-frame call or reference from another component initialises it then. Lua errors of the
// engine's life-cycle calls are logged with their traceback.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/lua/bridge/bridge.h"
#include "host/lua/disposable_behaviour.h"
#include "host/lua/reference_container.h"

namespace vorlan {

class LuaComponent : public DisposableBehaviour {
 public:
  struct String {
    std::string name;
    std::string value;
  };

  // Set in the scene.
  std::string m_type;
  std::vector<ObjectReference> m_objectReference;
  std::optional<std::vector<String>> m_strings;

  const std::string& type() const { return m_type; }
  void Init();
  // Init(), then the table (empty when initialisation could not run).
  lua::LuaTable GetLuaTable();
  // Calls the table's function funName (if any) with the table. Throws LuaError when it raises.
  void Call(std::string_view funName);
  // Stores value in the first object reference (or else string entry) of that name and, when
  // the table exists, sets the table's field too. Nothing when no entry has that name.
  void SetValueForName(std::string_view name, engine::Object* value);
  void SetValueForName(std::string_view name, std::string_view value);
  // Replaces the value of the string entry of that name (and the table's field), or appends a
  // new entry (the table is left as it is then). Nothing when there are no string entries.
  void SetStrings(std::string_view name, std::string_view value);

  void LuaDispose() override;
  // The callbacks the component registers with the Lua manager (calls of the manager's batch).
  void LuaUpdate(const lua::CallBatch& batch, float dt);
  void UpdatePerSecond(const lua::CallBatch& batch);

  // SendMessage reaches the table's function of that name: f(table) or f(table, argument).
  // A Lua error is logged. Nothing is allocated on the C++ side.
  bool ReceiveMessage(std::string_view name, const engine::MessageArg& arg) override;

  bool initialized() const { return m_bIsInitd; }
  std::string_view TypeName() const override { return "LuaComponent"; }

  // Authoring members: nothing at run time.
  void SetType(std::string_view) {}
  void GenLuaCode() {}
  bool AddObjectReference() { return true; }
  bool ClearNone() { return true; }
  bool PrintAll() { return true; }
  void RemoveString(std::string_view);
  void Add2AutoLuaRequire(std::string_view, std::string_view) {}
  std::string GetGenLuaRequirePathByGenType(std::string_view path) { return std::string(path); }

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  void InjectValues();
  void InjectReference(const ObjectReference& reference);
  void FetchFunctions();
  void CallIfFetched(const lua::LuaFunction& fn);
  // Out of the per-frame path: the error line for an update without a table.
  [[gnu::cold]] void LogMissingTable() const;
  template <typename Fn>
  void Guard(Fn&& fn);

  // What the per-frame call reads, side by side.
  bool m_bIsInitd = false;
  bool m_initializing = false;  // inside Init(): a reference back here is a cycle
  lua::LuaTable m_table;
  lua::LuaFunction m_onUpdate;
  lua::LuaFunction m_onAwake;
  lua::LuaFunction m_onStart;
  lua::LuaFunction m_onEnable;
  lua::LuaFunction m_onDisable;
  lua::LuaFunction m_onDestroy;
  lua::LuaFunction m_onUpdatePerSecond;
};

}  // namespace vorlan
