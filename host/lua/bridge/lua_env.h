#pragma once
// A Lua environment: one lua_State with the standard libraries, the bridge's registrations and
// its module loaders.
//
// Threads: the environment is used by one thread at a time. The main thread uses it without
// locking; a worker thread that runs Lua in it holds lock() for the whole call, and the main
// thread leaves the environment alone meanwhile.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "host/lua/bridge/lua_class.h"
#include "host/lua/bridge/lua_core.h"
#include "host/lua/bridge/lua_ref.h"
#include "host/lua/bridge/lua_stack.h"

namespace vorlan::lua {

class LuaEnv {
 public:
  // `allocator` replaces the standard realloc-based one when given (benchmarks count with it).
  explicit LuaEnv(lua_Alloc allocator = nullptr, void* allocatorData = nullptr);
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  // The main state; null once disposed.
  lua_State* state() const { return L_; }
  // The environment object's lock, held by a worker thread while it runs Lua here.
  std::mutex& lock() { return lock_; }

  // Closes the state. Every reference into it becomes empty. Safe to call twice.
  void Dispose();
  bool disposed() const { return L_ == nullptr; }

  // Compiles and runs a chunk; throws LuaError on a compile or run-time error.
  void DoString(std::string_view code, std::string_view chunkName = "chunk");
  // Compiles a chunk without running it; returns the compiled function (throws LuaError).
  LuaFunction Load(std::string_view code, std::string_view chunkName);
  // Compiles without running; false (and the message in *error) when it does not compile.
  bool Compile(std::string_view code, std::string_view chunkName, std::string* error = nullptr);

  LuaTable Globals() const;
  // Global access runs the globals table's metamethods inside a protected call: a raising
  // __index or __newindex (a strict-globals guard, say) throws LuaError instead of unwinding
  // C++ frames.
  //
  // The global `name` when it is a function, else an empty reference. A global held by the
  // table itself is read raw; only an absent one goes through the metamethods.
  LuaFunction GetGlobalFunction(std::string_view name) const;
  template <typename T = LuaRef>
  T GetGlobal(std::string_view name) const {
    return Globals().Get<T>(name);
  }
  template <typename T>
  void SetGlobal(std::string_view name, const T& value) {
    Globals().Set(name, value);
  }

  // A module that `require(name)` opens with `open` (package.preload).
  void AddBuiltinModule(std::string_view name, lua_CFunction open);
  // Adds a module loader after those added before, ahead of the runtime's own file search
  // (but after package.preload). The first loader that has the module wins.
  void AddLoader(ModuleLoader loader);

  // Memory in use, in bytes, and the runtime's own kilobyte figure.
  std::size_t MemoryBytes() const;
  int MemoryKb() const;
  void FullGc();
  // Periodic housekeeping: one incremental collection step.
  void Tick();

  template <typename T>
  ClassBuilder<T> Class(std::string_view fullName) {
    return ClassBuilder<T>(L_, detail::RegisterClass(L_, fullName, detail::SetupFor<T>()));
  }
  void Enum(std::string_view fullName, std::initializer_list<std::pair<const char*, lua_Integer>> entries) {
    detail::RegisterEnum(L_, fullName, entries);
    if (ApiCatalog* catalog = CatalogOf(L_)) catalog->AddEnum(fullName, entries);
  }

  // The environment that owns L (any thread state of it).
  static LuaEnv* From(lua_State* L);

 private:
  lua_State* L_ = nullptr;
  std::unique_ptr<detail::EnvCore> core_;
  std::mutex lock_;
};

// True for nil, a destroyed engine object, a null host object or the rapidjson null. Also the
// script global IsNull(value) and the method obj:IsNull().
bool IsNullValue(lua_State* L, int index);

}  // namespace vorlan::lua
