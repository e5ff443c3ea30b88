/*
 * Brings up the Lua environment in a frame coroutine, Prepare(): it creates and registers the
 * environment, unpacks the packs into one module set, installs two module loaders, runs the entry
 * chunk and then calls three Lua globals in a fixed order. Stages that may throw go through
 * Step(), or through RunOnWorker() followed by StepFailed(); both routes end in Fail(), which
 * drops the environment, and the sequence stops there. Once the entry chunk has run, the module
 * names also fill a process-wide map from file name to module path, which outlives the component.
 */
#include "host/lua/lua_environment_thread.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <unordered_map>

#include "engine/content/assets.h"
#include "engine/content/content_system.h"
#include "engine/core/log.h"
#include "host/content/cdn_loader.h"
#include "host/content/crypt.h"
#include "host/diagnostics/time_stamp.h"
#include "host/lua/bridge/rapidjson_module.h"
#include "host/lua/lua_lua.h"

namespace vorlan {

namespace {

// File name of a Lua module -> its module path; built once per process.
std::optional<std::unordered_map<std::string, std::string>>& NameMap() {
  // An empty optional means "not built yet", which differs from a built map without entries;
  // SetAllLuaDctionary() relies on this to fill it only once.
  static std::optional<std::unordered_map<std::string, std::string>> map;
  return map;
}

// Also true for an empty string. The parameter is unsigned char because std::isspace is undefined
// for negative char values.
bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Builds a new string rather than replacing in place (GCC 12 warns falsely on in-place replace).
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // The searched text must not be empty, or find() would match at the same position for ever.
  // Inserted text is not scanned again.
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
    out.append(s.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(s.substr(start));
  return out;
}

}  // namespace

void ContentSystemPackSource::LoadText(const std::string& address,
                                       std::function<void(std::optional<std::string>)> done) {
  auto handle = engine::ContentSystem::LoadAsset(address, engine::AssetType::TextAsset);
  handle.OnCompleted([done = std::move(done)](const auto& h) {
    // Null for an empty result and for an asset that is not a TextAsset; both are reported as
    // nothing.
    auto text = std::dynamic_pointer_cast<engine::TextAsset>(h.Result());
    if (!text) {
      done(std::nullopt);
      return;
    }
    std::string bytes = text->bytes();  // the asset keeps its own bytes; the copy is unscrambled
    engine::ContentSystem::ReleaseAsset(text.get());
    done(std::move(bytes));
  });
}

void ContentSystemPackSource::HasLocation(const std::string& address, std::function<void(bool)> done) {
  engine::ContentSystem::LoadResourceLocations(address).OnCompleted(
      [done = std::move(done)](const auto& h) { done(!h.Result().empty()); });
}

void MemoryPackSource::LoadText(const std::string& address, std::function<void(std::optional<std::string>)> done) {
  auto it = texts.find(address);
  // Hands out a copy, so unscrambling it in place leaves the stored text usable for the next load.
  done(it == texts.end() ? std::nullopt : std::optional<std::string>(it->second));
}

void MemoryPackSource::HasLocation(const std::string& address, std::function<void(bool)> done) {
  done(texts.contains(address));
}

LuaEnvironmentThread::LuaEnvironmentThread()
    : m_packSource(std::make_shared<ContentSystemPackSource>()),
      m_registrations{[](lua::LuaEnv& env) { RegisterLuaSubsystemClasses(env); }} {}

// Destroying a joinable std::thread terminates the process, so the destructor waits for the
// worker, however long its Lua runs.
LuaEnvironmentThread::~LuaEnvironmentThread() { JoinWorker(); }

void LuaEnvironmentThread::JoinWorker() {
  if (m_worker.joinable()) m_worker.join();
}

bool LuaEnvironmentThread::LuaInit() {
  if (m_state == State::Running) {
    engine::Log::Error("LuaEnvironment thread(" + m_task + ") is running, can not start.");
    return false;
  }
  // Set before the coroutine starts, so a second call is refused from here on. After Failed or
  // Succeeded a new run may begin.
  m_state = State::Running;
  m_error.clear();
  m_task = "LuaInit";
  StartCoroutine(Prepare());
  return true;
}

// A missing global becomes a LuaError with an empty traceback, so it fails the preparation just as
// an error inside the function would.
void LuaEnvironmentThread::CallGlobal(lua::LuaEnv& env, const char* name) {
  lua::LuaFunction fn = env.GetGlobalFunction(name);
  if (!fn.valid()) throw lua::LuaError(std::string("attempt to call a nil value (global '") + name + "')", {});
  fn.Call<void>();
}

void LuaEnvironmentThread::Fail(std::string text) {
  m_error = std::move(text);
  engine::Log::Error(m_error);
  m_luaEnv.reset();
  m_state = State::Failed;
}

engine::FrameTask LuaEnvironmentThread::RunOnWorker(std::string name, std::function<void()> work,
                                                     std::shared_ptr<std::exception_ptr> failure) {
  // Assigning to a std::thread that is still joinable calls std::terminate, so an earlier worker
  // is joined first.
  JoinWorker();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<lua::LuaEnv> env = m_luaEnv;
  m_worker = std::thread([name, work = std::move(work), finished, failure, env] {
    // Linux rejects thread names longer than 15 characters, hence the cut: "RequireLuaThreaded"
    // becomes "RequireLuaThrea", while "InitGMThreaded" (14) fits.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    try {
      std::lock_guard lock(env->lock());
      work();
    } catch (...) {
      *failure = std::current_exception();
    }
    // Pairs with the acquire load in the wait loop: once the main thread sees the flag, it also
    // sees what was written to *failure. The environment's lock is already free, since its guard
    // ended with the try block.
    finished->store(true, std::memory_order_release);
  });
  // Polled once per frame; the main thread keeps drawing meanwhile.
  while (!finished->load(std::memory_order_acquire)) co_await engine::NextFrame();
  JoinWorker();
}

bool LuaEnvironmentThread::Step(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const lua::LuaError& e) {
    Fail(e.message() + "\r\n" + e.traceback());
  } catch (const std::exception& e) {
    Fail(std::string(e.what()) + "\r\n");
  }
  return false;
}

// Rethrows the worker's exception inside Step() on the main thread, so the same handlers format
// and log it. The result has the opposite sense of Step(): true means the preparation has failed.
bool LuaEnvironmentThread::StepFailed(const std::shared_ptr<std::exception_ptr>& failure) {
  if (!*failure) return false;
  return !Step([&] { std::rethrow_exception(*failure); });
}

// Awaits stay outside try blocks and take no temporaries: every step that may throw runs
// inside Step().
engine::FrameTask LuaEnvironmentThread::Prepare() {
  struct Loads {
    bool baseDone = false;
    std::optional<std::string> base;
    bool locationDone = false;
    bool hasUpdate = false;
    bool updateDone = false;
    std::optional<std::string> update;
  };
  // Shared with the callbacks because one may fire after this coroutine has ended, for instance
  // when the base pack fails while the location query is still open.
  auto loads = std::make_shared<Loads>();
  auto modules = std::make_shared<LuaModuleSet>();
  auto failure = std::make_shared<std::exception_ptr>();
  std::shared_ptr<TimeStamp> whole = TimeStamp::Create("LuaInit");
  std::shared_ptr<TimeStamp> stamp = TimeStamp::Create("CreateEnv");
  if (!Step([&] {
        m_luaEnv = std::make_shared<lua::LuaEnv>();
        for (const Registration& registration : m_registrations) registration(*m_luaEnv);
        lua::InstallJsonModule(*m_luaEnv);
      })) {
    co_return;
  }
  stamp->End();

  stamp = TimeStamp::Create("LoadLuaFiles");
  m_packSource->LoadText(kBasePack, [loads](std::optional<std::string> bytes) {
    loads->base = std::move(bytes);
    loads->baseDone = true;
  });
  // Asked before waiting for the base pack, so the two requests can overlap. Finding an update
  // pack also clears the out-of-date mark.
  m_packSource->HasLocation(kUpdatePack, [self = engine::Ref<LuaEnvironmentThread>(this), loads](bool exists) {
    if (exists && self) self->m_outOfDate = false;
    loads->hasUpdate = exists;
    loads->locationDone = true;
  });
  while (!loads->baseDone) co_await engine::NextFrame();
  if (!Step([&] { UnpackInto(loads->base, kBasePack, *modules); })) co_return;
  while (!loads->locationDone) co_await engine::NextFrame();
  // Without an update location the base pack is used alone. The update is unpacked second, into
  // the same set.
  if (loads->hasUpdate) {
    m_packSource->LoadText(kUpdatePack, [loads](std::optional<std::string> bytes) {
      loads->update = std::move(bytes);
      loads->updateDone = true;
    });
    while (!loads->updateDone) co_await engine::NextFrame();
    if (!Step([&] { UnpackInto(loads->update, kUpdatePack, *modules); })) co_return;
  }
  stamp->End();

  stamp = TimeStamp::Create("RequireLuaThreaded");
  // Both loaders must be installed before the entry chunk runs, as it may require modules.
  // Returning false says that this loader has no such module.
  m_luaEnv->AddLoader([](std::string_view name, lua::ModuleSource& out) {
    std::optional<std::string> bytes = CDNLoader::LoadLuaFile(std::string(name));
    if (!bytes) return false;
    out.SetOwned(std::move(*bytes));
    return true;
  });
  // The module set lives as long as the loader that reads it (no copies of the sources).
  m_luaEnv->AddLoader([modules](std::string_view name, lua::ModuleSource& out) {
    const std::optional<std::string_view> body = modules->Find(name);
    if (!body) return false;
    out.SetView(*body);
    return true;
  });
  // Run directly, the chunk holds up the frame until it returns; on a worker, frames go on while
  // it runs.
  if (m_initInMainThread) {
    if (!Step([&] { m_luaEnv->DoString(m_entryCode, "Main"); })) co_return;
  } else {
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    engine::FrameTask worker = RunOnWorker(
        "RequireLuaThreaded", [env = m_luaEnv, entry = m_entryCode] { env->DoString(entry, "Main"); }, failure);
    co_await worker;
    if (StepFailed(failure)) co_return;
  }
  SetAllLuaDctionary(*modules);
  stamp->End();

  stamp = TimeStamp::Create("RequireLuaMainThread");
  // The function is looked up only now, so the Lua run so far must have defined it.
  if (!Step([&] { CallGlobal(*m_luaEnv, "RequireLuaMainThread"); })) co_return;
  stamp->End();

  stamp = TimeStamp::Create("InitGMThreaded");
  if (m_initInMainThread) {
    if (!Step([&] { CallGlobal(*m_luaEnv, "InitGMThreaded"); })) co_return;
  } else {
    engine::FrameTask worker = RunOnWorker("InitGMThreaded", [env = m_luaEnv] { CallGlobal(*env, "InitGMThreaded"); }, failure);
    co_await worker;
    if (StepFailed(failure)) co_return;
  }
  stamp->End();

  stamp = TimeStamp::Create("InitGMMainThread");
  if (!Step([&] { CallGlobal(*m_luaEnv, "InitGMMainThread"); })) co_return;
  stamp->End();
  m_state = State::Succeeded;
  whole->End();
}

void LuaEnvironmentThread::UnpackInto(std::optional<std::string>& pack, const char* address, LuaModuleSet& modules) {
  if (!pack) throw std::runtime_error(std::string("cannot load the Lua pack ") + address);
  // Changes the buffer in place, so it has to come before Unpack() takes the buffer away.
  if (!Crypt::CryptBytesParallel(*pack)) throw std::runtime_error("no content key to unscramble the Lua pack");
  LuaFilePack::Unpack(std::move(*pack), modules);  // the set takes the buffer over
  // A moved-from optional still counts as holding a value; this makes it empty.
  pack.reset();
}

std::string LuaEnvironmentThread::GetLuaPathByDictionary(const std::string& fileName) const {
  const auto& map = NameMap();
  // Until the map is built, names come back unchanged. Keys keep the ".lua" ending, so a lookup of
  // "Main" does not find "Main.lua".
  if (!map) return fileName;
  auto it = map->find(fileName);
  return it == map->end() ? fileName : it->second;
}

void LuaEnvironmentThread::SetAllLuaDctionary(const LuaModuleSet& files) {
  auto& map = NameMap();
  if (map) return;
  // From here on the map counts as built, even if the set is empty; later preparations keep the
  // names of the first.
  map.emplace();
  for (const auto& [key, body] : files) {
    if (key.empty() || IsBlank(key)) continue;
    // Example: "Assets.Scripts.Lua.ui.Main" gives the path "Assets/Scripts/Lua/ui/Main.lua.bytes",
    // the file name "Main.lua" and the module path "ui/Main".
    std::string path = ReplaceAll(key, ".", "/");
    path += ".lua.bytes";
    const std::size_t slash = path.rfind('/');
    std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    fileName.resize(fileName.size() - std::string_view(".bytes").size());
    // Folders are not part of the map key, so of two modules with the same file name the one
    // visited last stays.
    const std::string modulePath =
        ReplaceAll(std::string_view(path).substr(0, path.size() - std::string_view(".lua.bytes").size()),
                   "Assets/Scripts/Lua/", "");
    (*map)[fileName] = modulePath;
  }
}

void LuaEnvironmentThread::ResetNameMapForTests() { NameMap().reset(); }

}  // namespace vorlan
