#pragma once
// The host's door into the live Lua environment after the hand-over: forwards the frame,
// physics-step, late, pause, focus and destruction events to Lua globals, runs the per-frame
// and per-second callbacks of Lua components, keeps the environment's housekeeping and
// collection going, and serves a few calls to Lua. Main thread only.
//
// A scene provides the manager; a newly created one replaces the existing one (the older
// manager's scene object is destroyed). A Lua error in a forwarded call is logged as an
// exception with its traceback and ends that event's handling; the frame loop goes on.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/scene_object.h"
#include "host/lua/bridge/bridge.h"

namespace vorlan {

class LuaComponent;

// A callback held by the manager: a method bound to an engine object (called only while the
// object exists), or a Lua function. Two are equal when they bind the same object and method,
// or hold the same Lua function. A pass calls its callbacks as one batch of Lua calls, which a
// bound method hands on to the Lua function it calls.
template <typename... A>
class LuaManagerCallback {
 public:
  LuaManagerCallback() = default;
  template <auto Method, typename T>
  static LuaManagerCallback Bind(T* target) {
    LuaManagerCallback c;
    c.target_ = target->Id();
    c.method_ = [](engine::Object* o, const lua::CallBatch& batch, A... args) {
      (static_cast<T*>(o)->*Method)(batch, args...);
    };
    return c;
  }
  static LuaManagerCallback FromLua(lua::LuaFunction fn) {
    LuaManagerCallback c;
    if (fn.valid()) c.lua_ = std::make_shared<lua::LuaFunction>(std::move(fn));
    return c;
  }
  // Throws LuaError when Lua raises.
  void operator()(const lua::CallBatch& batch, A... args) const {
    if (method_) {
      if (engine::Object* o = engine::Object::Resolve(target_)) method_(o, batch, args...);
    } else if (lua_) {
      lua_->CallIn<void>(batch, args...);
    }
  }
  bool operator==(const LuaManagerCallback& o) const {
    if (method_ || o.method_) return method_ == o.method_ && target_ == o.target_;
    return lua_ && o.lua_ && lua_->RawEquals(*o.lua_);
  }

 private:
  engine::ObjectId target_;
  void (*method_)(engine::Object*, const lua::CallBatch&, A...) = nullptr;
  std::shared_ptr<lua::LuaFunction> lua_;
};

using LuaUpdateAction = LuaManagerCallback<float>;
using LuaUpdatePerSecondAction = LuaManagerCallback<>;

// One of the manager's callback lists. A pass calls the callbacks in registration order, as one
// batch of Lua calls. Callbacks added or removed during a pass (by the callbacks themselves or
// anything they call) take effect from the next pass: those changes wait, in order, and are
// applied when the pass ends, also when a callback raises. So a pass neither copies the list
// nor allocates.
template <typename C>
class LuaCallbackList {
 public:
  void Add(const C& callback) {
    if (passes_ > 0) {
      pending_.push_back({Change::Add, callback});
    } else {
      callbacks_.push_back(callback);
    }
  }
  // Removes the first callback equal to `callback`, if any.
  void Remove(const C& callback) {
    if (passes_ > 0) {
      pending_.push_back({Change::Remove, callback});
    } else {
      RemoveFirst(callback);
    }
  }
  void Clear() {
    if (passes_ > 0) {
      pending_.clear();  // the clear supersedes the changes before it
      pending_.push_back({Change::Clear, C()});
    } else {
      callbacks_.clear();
    }
  }
  // The callbacks the next pass calls; changes made during a pass count once it has ended.
  std::size_t size() const { return callbacks_.size(); }

  // Calls every callback; a callback's exception ends the pass and is passed on.
  template <typename... A>
  void Run(const lua::CallBatch& batch, A... args) {
    struct Pass {
      LuaCallbackList& list;
      explicit Pass(LuaCallbackList& l) : list(l) { ++list.passes_; }
      ~Pass() {
        if (--list.passes_ == 0) list.ApplyPending();
      }
    } pass(*this);
    for (const C& callback : callbacks_) callback(batch, args...);
  }

 private:
  enum class Change { Add, Remove, Clear };

  void RemoveFirst(const C& callback) {
    for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
      if (*it == callback) {
        callbacks_.erase(it);
        return;
      }
    }
  }
  void ApplyPending() {
    for (const auto& [change, callback] : pending_) {
      switch (change) {
        case Change::Add: callbacks_.push_back(callback); break;
        case Change::Remove: RemoveFirst(callback); break;
        case Change::Clear: callbacks_.clear(); break;
      }
    }
    pending_.clear();
  }

  std::vector<C> callbacks_;
  std::vector<std::pair<Change, C>> pending_;
  int passes_ = 0;  // passes running (a callback may start another)
};

class LuaManager : public engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "LuaManager";
  LuaManager();
  ~LuaManager() override;

  static LuaManager* Instance() { return s_instance.Get(); }

  // The hand-over: fetches the Lua globals and calls "Start". Returns false (and logs) when
  // "Start" is missing or raises; the manager stays initialised then. Without an environment
  // (the preparation failed) it opens the force-restart window, whose restart runs the hotfix
  // road and a fresh preparation, and returns false.
  bool Initialize(std::shared_ptr<lua::LuaEnv> luaEnv);
  // Opens the force-restart window (the error monitor's, installed by the host).
  static inline std::function<void(std::string_view descKey, bool isExit, bool canClose)> openForceRestartWindow;
  bool Initialized() const { return m_initialized; }
  const std::shared_ptr<lua::LuaEnv>& luaEnvironment() const { return _luaEnvironment; }

  // Calls Lua CreateLuaComponentByName(go, typename); throws LuaError when Lua raises.
  lua::LuaTable CreateLuaComponentByName(engine::SceneObject* go, std::string_view typeName);
  // Calls Lua HostCallLuaMethod(scriptName, funcName, argv), fetching that global once per
  // script and function name. Returns false (and logs) when Lua raises.
  bool HostCallLuaMethod(const std::string& scriptName, const std::string& funcName, const lua::LuaTable& argv);
  template <typename... A>
  bool HostCallLuaMethodWith(const std::string& scriptName, const std::string& funcName, const A&... args) {
    if (!_luaEnvironment || _luaEnvironment->disposed()) return false;
    lua::LuaTable argv = lua::LuaTable::Create(_luaEnvironment->state());
    int index = 1;
    (argv.RawSet(index++, args), ...);
    return HostCallLuaMethod(scriptName, funcName, argv);
  }

  void RegisterUpdate(const LuaUpdateAction& update) { m_rgUpdateActions.Add(update); }
  void UnregisterUpdate(const LuaUpdateAction& update) { m_rgUpdateActions.Remove(update); }
  void RegisterUpdatePerSecond(const LuaUpdatePerSecondAction& update) { m_rgUpdatePerSecondActions.Add(update); }
  void UnregisterUpdatePerSecond(const LuaUpdatePerSecondAction& update) { m_rgUpdatePerSecondActions.Remove(update); }
  // Lua forms of the four above. A function of another environment than the manager's is
  // refused (std::invalid_argument): its calls would fail in every later frame.
  void RegisterUpdateLua(lua::LuaFunction fn) {
    CheckOwnFunction(fn);
    RegisterUpdate(LuaUpdateAction::FromLua(std::move(fn)));
  }
  void UnregisterUpdateLua(lua::LuaFunction fn) { UnregisterUpdate(LuaUpdateAction::FromLua(std::move(fn))); }
  void RegisterUpdatePerSecondLua(lua::LuaFunction fn) {
    CheckOwnFunction(fn);
    RegisterUpdatePerSecond(LuaUpdatePerSecondAction::FromLua(std::move(fn)));
  }
  void UnregisterUpdatePerSecondLua(lua::LuaFunction fn) {
    UnregisterUpdatePerSecond(LuaUpdatePerSecondAction::FromLua(std::move(fn)));
  }
  void ClearComponentsUpdate();
  std::size_t updateCount() const { return m_rgUpdateActions.size(); }
  std::size_t updatePerSecondCount() const { return m_rgUpdatePerSecondActions.size(); }

  // Forward to Lua when initialised (the engine calls them; so does the boot before quitting).
  void OnApplicationPause(bool bPaused) override;
  void OnApplicationFocus(bool bHasFocus) override;

  // Lua memory in bytes (the runtime's kilobytes times 1024); 0 without an environment.
  int GetMemory() const;

  // Synchronous GET through the engine's HTTP client; blocks the calling (main) thread. Throws
  // std::runtime_error on a transport error or a status outside 2xx.
  static std::string HttpGet(const std::string& Url);

  // Compile check of a scrambled Lua file on disk; never throws. A file that does not compile
  // (or cannot be checked) sends the BI event "net"/"lua_ck_f".
  bool CheckLuaValid(const std::string& fullPath);

  bool disposeLuaEnvWhenDestroy() const { return m_disposeLuaEnvWhenDestroy; }
  void SetDisposeLuaEnvWhenDestroy(bool v) { m_disposeLuaEnvWhenDestroy = v; }
  std::string_view TypeName() const override { return kTypeName; }

  // Accumulators, for tests and diagnostics.
  float perSecondAccumulator() const { return m_fDt; }
  float collectGarbageTimer() const { return m_collectGarbageTimer; }

 protected:
  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void FrameStep();
  void Shutdown();
  void CheckOwnFunction(const lua::LuaFunction& fn) const;

  static inline engine::Ref<LuaManager> s_instance;

  std::shared_ptr<lua::LuaEnv> _luaEnvironment;
  bool m_initialized = false;
  bool _needDispose = false;
  float m_fDt = 1.0f;
  float m_collectGarbageTimer = 1.0f;
  lua::LuaFunction _luaUpdate;
  lua::LuaFunction _luaFixedUpdate;
  lua::LuaFunction _luaLateUpdate;
  lua::LuaFunction _luaDestroy;
  lua::LuaFunction _luaOnApplicationFocus;
  lua::LuaFunction _luaOnApplicationPause;
  lua::LuaFunction _createLuaComponentHandler;
  bool m_disposeLuaEnvWhenDestroy = false;
  std::unordered_map<std::string, lua::LuaFunction> _cacheCallLuaFuncDic;
  LuaCallbackList<LuaUpdatePerSecondAction> m_rgUpdatePerSecondActions;
  LuaCallbackList<LuaUpdateAction> m_rgUpdateActions;
};

}  // namespace vorlan
