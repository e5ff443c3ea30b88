#pragma once
// Prepares the game's Lua environment while the boot goes on: creates it, reads the Lua packs,
// installs the module loaders, runs the entry chunk and the global-manager initialisation, and
// reports through `state`. The preparation is a frame task on the main thread; the entry chunk
// and InitGMThreaded may run on named worker threads that hold the environment's lock.
//
// An error on a worker thread fails the preparation exactly as the same error on the main
// thread does: a half-initialised game is never handed over as ready.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/task.h"
#include "host/common/singleton.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_file_pack.h"

namespace vorlan {

// Where the preparation reads the packs from: text assets by content address. Both calls
// complete on the main thread (at once or on a later frame).
class LuaPackSource {
 public:
  virtual ~LuaPackSource() = default;
  // The asset's bytes, or nothing when it cannot be loaded.
  virtual void LoadText(const std::string& address, std::function<void(std::optional<std::string>)> done) = 0;
  // Whether the address has at least one location (the update pack exists).
  virtual void HasLocation(const std::string& address, std::function<void(bool)> done) = 0;
};

// The packs through the engine's content system (loaded as text assets and released).
class ContentSystemPackSource : public LuaPackSource {
 public:
  void LoadText(const std::string& address, std::function<void(std::optional<std::string>)> done) override;
  void HasLocation(const std::string& address, std::function<void(bool)> done) override;
};

// Packs held in memory by address (tools and tests); answers at once.
class MemoryPackSource : public LuaPackSource {
 public:
  std::map<std::string, std::string> texts;
  void LoadText(const std::string& address, std::function<void(std::optional<std::string>)> done) override;
  void HasLocation(const std::string& address, std::function<void(bool)> done) override;
};

class LuaEnvironmentThread : public SingletonInSceneDontDestroy<LuaEnvironmentThread> {
 public:
  static constexpr const char* kTypeName = "LuaEnvironmentThread";
  static constexpr const char* kBasePack = "Assets/Scripts/Lua/Lua.bytes";
  static constexpr const char* kUpdatePack = "Assets/Scripts/Lua/LuaUpdate.bytes";

  enum class State : std::int32_t { NotStarted = 0, Running = 1, Failed = 2, Succeeded = 3, Cancelled = 4 };

  using Registration = std::function<void(lua::LuaEnv&)>;

  LuaEnvironmentThread();
  ~LuaEnvironmentThread() override;

  // Set in the scene.
  std::string m_entryCode;  // the entry chunk, run with chunk name "Main"
  bool m_initInMainThread = false;

  // Starts a preparation; false (with an error log line) while one runs. Main thread.
  bool LuaInit();
  void MarkOutOfDate() { m_outOfDate = true; }

  State state() const { return m_state; }
  const std::string& error() const { return m_error; }
  const std::string& task() const { return m_task; }
  bool outOfDate() const { return m_outOfDate; }
  // The environment being prepared or last prepared (empty after a failure).
  const std::shared_ptr<lua::LuaEnv>& luaEnv() const { return m_luaEnv; }

  // The module path recorded for fileName, or fileName itself.
  std::string GetLuaPathByDictionary(const std::string& fileName) const;
  // Builds the name map once per process from the module names of a module set.
  void SetAllLuaDctionary(const LuaModuleSet& files);

  // Where the packs come from (the content system unless replaced).
  void SetPackSource(std::shared_ptr<LuaPackSource> source) { m_packSource = std::move(source); }
  // Class registrations run on each new environment, in order, before any Lua runs.
  void SetRegistrations(std::vector<Registration> registrations) { m_registrations = std::move(registrations); }

  // Drops the process-wide name map (tests).
  static void ResetNameMapForTests();

 private:
  engine::FrameTask Prepare();
  // Runs work on a named worker thread holding the environment's lock; an error lands in *failure.
  engine::FrameTask RunOnWorker(std::string name, std::function<void()> work,
                                std::shared_ptr<std::exception_ptr> failure);
  // Runs one step; on an error fails the preparation and returns false.
  bool Step(const std::function<void()>& work);
  bool StepFailed(const std::shared_ptr<std::exception_ptr>& failure);
  void Fail(std::string text);
  // Unscrambles and unpacks a loaded pack (throws when it is missing or damaged).
  static void UnpackInto(std::optional<std::string>& pack, const char* address, LuaModuleSet& modules);
  static void CallGlobal(lua::LuaEnv& env, const char* name);
  void JoinWorker();

  State m_state = State::NotStarted;
  std::string m_error;
  std::string m_task;
  std::shared_ptr<lua::LuaEnv> m_luaEnv;
  bool m_outOfDate = false;
  std::shared_ptr<LuaPackSource> m_packSource;
  std::vector<Registration> m_registrations;
  std::thread m_worker;
};

}  // namespace vorlan
