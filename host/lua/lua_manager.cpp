/*
 * Drives the Lua side of the game from the engine's object events: Initialize takes the
 * environment, fetches the global functions once and calls Start, after which Update, FixedUpdate,
 * LateUpdate and the focus and pause events call the fetched functions. Those handlers do nothing
 * while m_initialized is false. Update also runs the registered callback lists and two timers, one
 * for the per-second work and one for a full collection. OnDisable leads to Shutdown, which lets
 * go of the fetched functions; disposing the environment is left to OnDestroy. HttpGet and
 * CheckLuaValid use no state of the manager.
 */
#include "host/lua/lua_manager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <filesystem>
#include <thread>

#include "engine/core/file_util.h"
#include "engine/core/log.h"
#include "engine/core/main_thread_queue.h"
#include "engine/core/player.h"
#include "engine/motion/tween.h"
#include "engine/web/http_client.h"
#include "host/content/crypt.h"
#include "host/diagnostics/time_stamp.h"
#include "host/lua/disposable_behaviour.h"
#include "host/lua/lua_bi_events.h"
#include "host/lua/lua_event_trigger.h"

namespace vorlan {

namespace {

// A missing global was fetched as an empty function; calling it is the error.
template <typename... A>
void CallGlobal(const lua::LuaFunction& fn, const char* name, A... args) {
  if (!fn.valid()) throw lua::LuaError(std::string("attempt to call a nil value (global '") + name + "')", {});
  fn.Call<void>(args...);
}

void LogException(const std::exception& e) {
  // Only a LuaError carries a traceback; other exceptions are logged with their message alone.
  if (const auto* luaError = dynamic_cast<const lua::LuaError*>(&e)) {
    engine::Log::Exception(luaError->message(), luaError->traceback());
  } else {
    engine::Log::Exception(e.what());
  }
}

}  // namespace

LuaManager::LuaManager() = default;
LuaManager::~LuaManager() = default;

void LuaManager::Awake() {
  if (LuaManager* older = s_instance.Get(); older && older != this) {
    s_instance.Reset();
    engine::Object::Destroy(&older->sceneObject());
  }
  if (!sceneObject().parent()) engine::SceneObject::DontDestroyOnLoad(&sceneObject());
  s_instance = this;
}

bool LuaManager::Initialize(std::shared_ptr<lua::LuaEnv> luaEnv) {
  engine::Log::Info("[LuaManager]Initialize");
  auto stamp = TimeStamp::Create("LuaManager");
  _luaEnvironment = std::move(luaEnv);
  if (!_luaEnvironment || _luaEnvironment->disposed()) {
    engine::Log::Error("[LuaManager]Initialize without a Lua environment");
    _luaEnvironment.reset();
    if (openForceRestartWindow) {
      openForceRestartWindow("force_restart_desc", false, false);
    } else {
      engine::Log::Error("[LuaManager]no force-restart window to open");
    }
    return false;
  }
  lua::LuaEnv& env = *_luaEnvironment;
  // A global whose lookup raises (a strict-globals guard on a missing one) is logged and stays
  // empty, like a missing one.
  auto fetch = [&env](const char* name) {
    try {
      return env.GetGlobalFunction(name);
    } catch (const std::exception& e) {
      LogException(e);
      return lua::LuaFunction();
    }
  };
  _luaUpdate = fetch("LuaUpdate");
  _luaFixedUpdate = fetch("LuaFixedUpdate");
  _luaLateUpdate = fetch("LuaLateUpdate");
  _luaDestroy = fetch("LuaDestroy");
  _luaOnApplicationFocus = fetch("LuaOnApplicationFocus");
  _luaOnApplicationPause = fetch("LuaOnApplicationPause");
  _createLuaComponentHandler = fetch("CreateLuaComponentByName");
  // Set before Start runs, so a failing Start still leaves the frame events forwarded and lets
  // OnDisable run Shutdown.
  m_initialized = true;
  try {
    // Looked up directly, not through fetch: a raising lookup and a missing global both end in the
    // catch below and make Initialize return false.
    CallGlobal(env.GetGlobalFunction("Start"), "Start");
  } catch (const std::exception& e) {
    LogException(e);
    return false;
  }
  stamp->End();
  return true;
}

lua::LuaTable LuaManager::CreateLuaComponentByName(engine::SceneObject* go, std::string_view typeName) {
  // Does not go through CallGlobal, which discards results; the table is needed here. After
  // Shutdown the handler is empty, so this throws.
  if (!_createLuaComponentHandler.valid()) {
    throw lua::LuaError("attempt to call a nil value (global 'CreateLuaComponentByName')", {});
  }
  return _createLuaComponentHandler.Call<lua::LuaTable>(go, typeName);
}

bool LuaManager::HostCallLuaMethod(const std::string& scriptName, const std::string& funcName,
                                   const lua::LuaTable& argv) {
  if (!_luaEnvironment || _luaEnvironment->disposed()) return false;
  try {
    const std::string key = scriptName + funcName;
    // Each entry holds the same global, and the names are passed on separately, so "ab" + "c" and
    // "a" + "bc" can share the key "abc". A lookup that raises stores nothing and is tried again
    // on the next call.
    auto it = _cacheCallLuaFuncDic.find(key);
    if (it == _cacheCallLuaFuncDic.end()) {
      it = _cacheCallLuaFuncDic.emplace(key, _luaEnvironment->GetGlobalFunction("HostCallLuaMethod")).first;
    }
    CallGlobal(it->second, "HostCallLuaMethod", scriptName, funcName, argv);
    return true;
  } catch (const std::exception& e) {
    LogException(e);
    return false;
  }
}

void LuaManager::CheckOwnFunction(const lua::LuaFunction& fn) const {
  if (!fn.valid()) return;  // nothing to call: registered as an empty callback, as before
  if (!_luaEnvironment || _luaEnvironment->disposed() || fn.state() != _luaEnvironment->state()) {
    throw std::invalid_argument("the function belongs to another Lua environment than the Lua manager's");
  }
}

void LuaManager::ClearComponentsUpdate() {
  // Called from an update callback, this waits until the update pass ends, while the per-second
  // list, whose pass is not running then, empties at once.
  m_rgUpdateActions.Clear();
  m_rgUpdatePerSecondActions.Clear();
}

void LuaManager::FrameStep() {
  const auto delta = static_cast<float>(engine::Time::deltaTime());
  const auto scale = static_cast<float>(engine::Time::timeScale());
  // Undoes the time scale: a delta of 0.01 at scale 0.5 gives 0.02. At scale 0 the delta is passed
  // on as it is, which avoids a division by zero. LuaUpdate gets this value, the registered
  // callbacks the scaled delta.
  const float realDelta = scale > 0.0f ? delta / scale : delta;
  CallGlobal(_luaUpdate, "LuaUpdate", realDelta);
  const lua::CallBatch batch(_luaEnvironment->state());
  m_rgUpdateActions.Run(batch, delta);
  m_fDt += realDelta;
  // m_fDt starts at 1, so the first frame with a positive delta runs the per-second pass: 1 +
  // 0.016 exceeds 1 and leaves 0.016. The second is taken off before the pass, so a raising
  // callback does not make it run again in the next frame.
  if (m_fDt > 1.0f) {
    m_fDt -= 1.0f;
    m_rgUpdatePerSecondActions.Run(batch);
    _luaEnvironment->Tick();
  }
  // Counts unscaled time, so collection goes on while the game is slowed or paused. The timer
  // starts at 1, which puts the first full collection after about 29 seconds and later ones 30
  // apart.
  m_collectGarbageTimer += static_cast<float>(engine::Time::unscaledDeltaTime());
  if (m_collectGarbageTimer >= 30.0f) {
    _luaEnvironment->FullGc();
    m_collectGarbageTimer = 0.0f;
  }
}

void LuaManager::Update() {
  if (!m_initialized) return;
  try {
    // An error ends the whole step: when LuaUpdate raises, the callbacks and both timers are
    // skipped for this frame too.
    FrameStep();
  } catch (const std::exception& e) {
    LogException(e);
  }
}

void LuaManager::FixedUpdate() {
  if (!m_initialized) return;
  try {
    CallGlobal(_luaFixedUpdate, "LuaFixedUpdate");
  } catch (const std::exception& e) {
    LogException(e);
  }
}

void LuaManager::LateUpdate() {
  if (!m_initialized) return;
  try {
    CallGlobal(_luaLateUpdate, "LuaLateUpdate");
  } catch (const std::exception& e) {
    LogException(e);
  }
}

void LuaManager::OnApplicationFocus(bool bHasFocus) {
  if (!m_initialized) return;
  try {
    CallGlobal(_luaOnApplicationFocus, "LuaOnApplicationFocus", bHasFocus);
  } catch (const std::exception& e) {
    LogException(e);
  }
}

void LuaManager::OnApplicationPause(bool bPaused) {
  if (!m_initialized) return;
  try {
    CallGlobal(_luaOnApplicationPause, "LuaOnApplicationPause", bPaused);
  } catch (const std::exception& e) {
    LogException(e);
  }
}

void LuaManager::OnDisable() {
  if (m_initialized) Shutdown();
}

void LuaManager::Shutdown() {
  // Every loaded one, active or not (the registries also work while the player tears down).
  for (const engine::Ref<DisposableBehaviour>& component : LiveRegistry<DisposableBehaviour>::Snapshot()) {
    // An earlier LuaDispose may have destroyed an object that is still in the snapshot.
    if (!component) continue;
    try {
      component->LuaDispose();
    } catch (const std::exception& e) {
      LogException(e);
    }
  }
  for (const engine::Ref<LuaEventTrigger>& trigger : LiveRegistry<LuaEventTrigger>::Snapshot()) {
    if (trigger) trigger->ClearLuaEvent();
  }
  try {
    CallGlobal(_luaDestroy, "LuaDestroy");
  } catch (const std::exception& e) {
    LogException(e);
  }
  engine::Tweens::KillAll(false);
  // The manager always ends uninitialised, even when Lua raised above.
  m_initialized = false;
  // Tells OnDestroy that an environment was in use, since m_initialized is already false by then.
  _needDispose = true;
  for (lua::LuaFunction* fn : {&_luaUpdate, &_luaFixedUpdate, &_luaLateUpdate, &_luaDestroy,
                               &_luaOnApplicationFocus, &_luaOnApplicationPause, &_createLuaComponentHandler}) {
    fn->Reset();
  }
}

void LuaManager::OnDestroy() {
  if ((m_initialized || _needDispose) && m_disposeLuaEnvWhenDestroy && _luaEnvironment) _luaEnvironment->Dispose();
  // A manager that was replaced in Awake must not clear the slot its successor now holds.
  if (s_instance.Get() == this) s_instance.Reset();
}

int LuaManager::GetMemory() const {
  if (!_luaEnvironment || _luaEnvironment->disposed()) return 0;
  return _luaEnvironment->MemoryKb() * 1024;
}

std::string LuaManager::HttpGet(const std::string& Url) {
  engine::web::HttpRequest request;
  request.url = Url;
  request.SetHeader("Content-Type", "text/html;charset=UTF-8");
  struct Result {
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    engine::web::HttpResponse response;
  };
  // Shared with the completion callback, so the result lives as long as either side needs it.
  auto result = std::make_shared<Result>();
  engine::web::HttpClient::Shared().Send(std::move(request), [result](engine::web::HttpResponse& response) {
    const std::lock_guard<std::mutex> lock(result->lock);
    result->response = std::move(response);
    result->done = true;
    result->doneChanged.notify_all();
  });
  // The completion comes through the main-thread queue. On the main thread this call blocks the
  // frame, so it runs the queue itself; another thread (a worker running Lua) only waits, and
  // the main thread, which goes on drawing frames meanwhile, delivers the answer.
  if (engine::Log::IsMainThread()) {
    while (true) {
      {
        // The lock covers only the check. Drain may run the completion callback on this same
        // thread, and that callback takes the same mutex. Drain can also run other queued work in
        // the middle of this call.
        const std::lock_guard<std::mutex> lock(result->lock);
        if (result->done) break;
      }
      if (engine::MainThreadQueue::Drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } else {
    std::unique_lock<std::mutex> lock(result->lock);
    // The predicate covers an answer that arrives before the wait begins.
    result->doneChanged.wait(lock, [&] { return result->done; });
  }
  const engine::web::HttpResponse& response = result->response;
  if (!response.completed) throw std::runtime_error("HttpGet " + Url + " failed: " + response.error);
  if (!response.succeeded()) throw std::runtime_error("HttpGet " + Url + " failed with status " + std::to_string(response.status));
  return response.body;
}

bool LuaManager::CheckLuaValid(const std::string& fullPath) {
  std::error_code ec;
  // A path that is no regular file returns false without sending the event; the error_code
  // overload keeps the check from throwing.
  if (!std::filesystem::is_regular_file(fullPath, ec)) return false;
  try {
    std::optional<std::string> bytes = engine::ReadFile(fullPath);
    if (!bytes) throw std::runtime_error("cannot read the file");
    if (!Crypt::CryptBytes(*bytes)) throw std::runtime_error("no content key to unscramble with");
    // A throwaway environment compiles the chunk without running it, so the live one is not
    // touched. The "@" is Lua's mark for a chunk name that is a file name.
    lua::LuaEnv check;
    const bool compiles = check.Compile(*bytes, "@" + fullPath);
    check.Dispose();
    if (compiles) return true;
    SendLuaBIInfo("net", "lua_ck_f", "", fullPath);
  } catch (const std::exception& e) {
    SendLuaBIInfo("net", "lua_ck_f", "", fullPath + " error: " + e.what());
  }
  return false;
}

}  // namespace vorlan
