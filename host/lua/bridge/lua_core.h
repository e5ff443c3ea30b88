#pragma once
// Internals shared by the bridge headers: the per-state core, class descriptions, object boxes
// and the guard that turns C++ exceptions into Lua errors.
//
// Lua is built as C: a Lua error is a longjmp that skips C++ destructors. Every C function the
// bridge gives to Lua therefore runs its body inside Protect(), which catches C++ exceptions and
// keeps the message; the Lua error is raised afterwards, when no C++ object is alive any more.
#include <lua5.4/lua.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"

namespace vorlan::lua {

class LuaEnv;
class ApiCatalog;

// A Lua error seen from C++: the Lua message and the stack traceback at the point of the error.
class LuaError : public std::runtime_error {
 public:
  LuaError(std::string message, std::string traceback);
  const std::string& message() const { return message_; }
  const std::string& traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
};

// A wrong argument or value handed over by a script (raised to Lua as "bad argument ...").
class ArgError : public std::runtime_error {
 public:
  ArgError(int index, std::string expected);
  int index() const { return index_; }
  const std::string& expected() const { return expected_; }

 private:
  int index_;
  std::string expected_;
};

// What a module loader hands back: either a view of bytes that stay valid while the loader is
// installed (no copy), or bytes it owns.
class ModuleSource {
 public:
  void SetView(std::string_view bytes) { view_ = bytes; }
  void SetOwned(std::string bytes) {
    owned_ = std::move(bytes);
    view_ = owned_;
  }
  std::string_view bytes() const { return view_; }

 private:
  std::string owned_;
  std::string_view view_;
};
// Returns true and fills `out` when it has the module; runs on the thread that calls require.
using ModuleLoader = std::function<bool(std::string_view moduleName, ModuleSource& out)>;

namespace detail {

// Shared between an environment and the references into it; `L` is cleared when the
// environment is disposed, so a reference outliving it becomes empty instead of dangling.
struct EnvToken {
  lua_State* L = nullptr;
  LuaEnv* env = nullptr;
};

// What the bridge knows about one registered C++ class in one Lua state.
struct ClassInfo {
  std::string name;                             // full script name, e.g. "NetLib.HttpRequest"
  const ClassInfo* base = nullptr;              // registered base class, if any
  void* (*upcast)(void*) = nullptr;             // pointer to this class -> pointer to base
  void* (*fromObject)(engine::Object*) = nullptr;  // engine objects: Object* -> this class
  void (*destroyOwned)(void*) = nullptr;        // value types owned by Lua
  std::size_t ownedSize = 0;
  int metatable = LUA_NOREF;                    // registry refs
  int getters = LUA_NOREF;
  int setters = LUA_NOREF;
  int methods = LUA_NOREF;
  int staticGetters = LUA_NOREF;
  int staticSetters = LUA_NOREF;
  int classTable = LUA_NOREF;
  int boxCache = LUA_NOREF;                     // weak-valued: handle or pointer -> its box
  bool isEngineObject() const { return fromObject != nullptr; }
};

// The userdata behind every object a script holds.
//   Handle:  an engine object, by its weak handle (a destroyed object reads as null).
//   Pointer: a host object that lives longer than any script use of it (singletons, managers).
//   Owned:   a value owned by Lua, stored after the box.
//   Weak:    a host object shared by its owner; the box holds a std::weak_ptr (stored after
//            the box), so a dropped object reads as null.
//   Shared:  a host object handed to Lua for keeps (a std::unique_ptr result); the box holds a
//            std::shared_ptr (stored after the box) and frees the object when collected.
//   Checked: a pooled host object; the box keeps a watch on its use counter and the count of
//            the use it was made for (stored after the box), so an object back in its pool, or
//            handed out again, or deleted, reads as null.
// A Pointer box may also designate the inside of another object (a field of a value, a
// reference returned by a method): `owner` is then that object's box, kept alive through the
// box's user value, and the inside reads as null once the owner does.
struct Box {
  static constexpr std::uint32_t kMagic = 0x564f424a;  // "VOBJ"
  enum Kind : std::uint8_t { Handle, Pointer, Owned, Weak, Shared, Checked };
  std::uint32_t magic = kMagic;
  Kind kind = Pointer;
  const ClassInfo* cls = nullptr;
  engine::ObjectId id;  // Handle: the engine object's weak handle
  // Pointer, Checked: the host object; Owned: the value after the box; Weak, Shared: the
  // weak_ptr or shared_ptr after the box.
  void* ptr = nullptr;
  const Box* owner = nullptr;  // Pointer into another object: that object's box
};

// Per-state data, reached from any lua_State of the environment through its extra space.
struct EnvCore {
  std::shared_ptr<EnvToken> token;
  std::vector<ClassInfo*> bySlot;                          // by ClassSlot<T>()
  std::unordered_map<std::type_index, ClassInfo*> byType;  // for dynamic (most-derived) types
  std::vector<std::unique_ptr<ClassInfo>> classes;
  std::vector<ModuleLoader> loaders;
  int eventProxyMetatable = LUA_NOREF;
  const ClassInfo* objectClass = nullptr;  // class registered for engine::Object, if any
  ApiCatalog* catalog = nullptr;           // where registrations record themselves, if attached
};

inline EnvCore* CoreOf(lua_State* L) { return *static_cast<EnvCore**>(lua_getextraspace(L)); }

std::size_t NextClassSlot();
template <typename T>
std::size_t ClassSlot() {
  static const std::size_t slot = NextClassSlot();
  return slot;
}

template <typename T>
const ClassInfo* FindClass(lua_State* L) {
  EnvCore* core = CoreOf(L);
  const std::size_t slot = ClassSlot<T>();
  return slot < core->bySlot.size() ? core->bySlot[slot] : nullptr;
}
[[noreturn]] void ThrowUnregistered(const char* cppName);

template <typename T>
const ClassInfo& ClassOf(lua_State* L) {
  const ClassInfo* cls = FindClass<T>(L);
  if (!cls) ThrowUnregistered(typeid(T).name());
  return *cls;
}

// The box at `index`, or null when the value is not one of the bridge's objects.
Box* ToBox(lua_State* L, int index);
// The object a box designates (typed as box->cls), or null when it is gone.
void* ResolveBox(const Box& box);
// Converts a pointer typed as `from` into one typed as `to`; false when `from` is not `to` or
// derived from it.
bool CastTo(const ClassInfo* from, void*& ptr, const ClassInfo* to);
// Pushes a new box. `ptr` is typed as `cls`.
void PushHandle(lua_State* L, const ClassInfo& cls, engine::ObjectId id);
void PushPointer(lua_State* L, const ClassInfo& cls, void* ptr);
// Pushes a Pointer box for `ptr`, which lies inside (or is owned by) the object of the box at
// `ownerIndex`: the new box keeps that box alive and reads as null when it does. A non-box
// owner gives a plain Pointer box.
void PushInterior(lua_State* L, const ClassInfo& cls, void* ptr, int ownerIndex);
// Pushes a Weak box for an object shared through std::shared_ptr; `object` points to the
// object typed as cls (an aliasing weak_ptr).
void PushWeak(lua_State* L, const ClassInfo& cls, std::weak_ptr<void> object);
// Pushes a Shared box: Lua holds `object` (typed as cls) and releases it when collected.
void PushShared(lua_State* L, const ClassInfo& cls, std::shared_ptr<void> object);
// Pushes a Checked box for a pooled object in its current use: `counter` is the object's use
// counter, `use` the count it shows now.
void PushChecked(lua_State* L, const ClassInfo& cls, void* object, std::weak_ptr<const std::uint64_t> counter);
// Makes the value at keptIndex live at least as long as the box at keeperIndex (through a table
// with weak keys, so neither keeps the other's box from being collected once both are
// unreachable). Nothing when keeperIndex holds no box or keptIndex holds nil.
void KeepAlive(lua_State* L, int keeperIndex, int keptIndex);
// Releases what a Weak, Shared or Checked box stores after itself (its finalizer); nothing for
// other kinds.
void DestroyWeak(Box& box);
// Pushes a box with room for an owned value of cls.ownedSize bytes and returns that storage.
// The box designates nothing until CommitOwned(), called once the value is constructed there.
void* PushOwnedStorage(lua_State* L, const ClassInfo& cls);
void CommitOwned(lua_State* L, void* storage);
// "number", "SceneObject", ... for messages.
std::string DescribeValue(lua_State* L, int index);

// Where a guarded body finds its own name for error messages.
enum class NameFrom { Upvalue, Key, None };
// Runs body; on a C++ exception keeps the message for RaisePending and returns -1.
int Protect(lua_State* L, lua_CFunction body, NameFrom nameFrom) noexcept;
// Raises the message kept by Protect as a Lua error. Never returns.
int RaisePending(lua_State* L);

template <lua_CFunction Body, NameFrom From = NameFrom::Upvalue>
int Guarded(lua_State* L) {
  const int results = Protect(L, Body, From);
  if (results >= 0) return results;
  return RaisePending(L);
}

// Message handler for protected calls: wraps the error as {message, traceback}.
int TracebackHandler(lua_State* L);
// Turns the error of a failed lua_pcall (on top of the stack) into a LuaError, after restoring
// the stack to `base`.
[[noreturn]] void ThrowCallError(lua_State* L, int base);
// Runs lua_pcall with TracebackHandler at `handlerIndex`; on error restores the stack to
// `base` and throws LuaError.
inline void PCallOrThrow(lua_State* L, int nargs, int nresults, int handlerIndex, int base) {
  if (lua_pcall(L, nargs, nresults, handlerIndex) != LUA_OK) [[unlikely]] ThrowCallError(L, base);
}

// Restores the stack top when a C++ exception leaves a scope.
struct StackGuard {
  lua_State* L;
  int top;
  explicit StackGuard(lua_State* state) : L(state), top(lua_gettop(state)) {}
  StackGuard(lua_State* state, int restoreTo) : L(state), top(restoreTo) {}
  ~StackGuard() { lua_settop(L, top); }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
};

}  // namespace detail
}  // namespace vorlan::lua
