/*
 * Puts C++ objects into userdata boxes that scripts can hold, turns boxes back into pointers, and
 * carries errors across the C++ and Lua border in both directions. The Push functions build boxes
 * through NewBox or reuse one from a per-class cache; on the way back ToBox recognises a box,
 * ResolveBox tests whether its object is still there and CastTo moves the pointer to a base class.
 * Protect stores an exception's message in a thread-local string, which RaisePending must raise on
 * the same thread. For failed protected calls, TracebackHandler packs message and traceback into a
 * table that ThrowCallError unpacks into a LuaError.
 */
#include "host/lua/bridge/lua_core.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/core/log.h"
#include "host/lua/bridge/lua_class.h"
#include "host/lua/bridge/lua_stack.h"

namespace vorlan::lua {

// The base class is initialised first, so what() is built from both strings before they are moved
// into the members.
LuaError::LuaError(std::string message, std::string traceback)
    : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

ArgError::ArgError(int index, std::string expected)
    : std::runtime_error(expected + " expected"), index_(index), expected_(std::move(expected)) {}

namespace detail {

namespace {
// The message of the last C++ exception caught by Protect on this thread. It lives outside any
// C++ frame, so raising it as a Lua error (a longjmp) skips no destructor.
thread_local std::string t_pending;

// Rounds the box size up to a multiple of 16, which is where the value behind the box starts. A
// 40-byte Box would give 55 / 16 = 3, hence 48.
constexpr std::size_t kOwnedOffset = (sizeof(Box) + 15) / 16 * 16;

const char* NameOf(lua_State* L, NameFrom from) {
  // The type is tested first because lua_tostring would convert a number in place, and a numeric
  // key is not a name.
  if (from == NameFrom::Upvalue && lua_type(L, lua_upvalueindex(1)) == LUA_TSTRING)
    return lua_tostring(L, lua_upvalueindex(1));
  if (from == NameFrom::Key && lua_type(L, 2) == LUA_TSTRING) return lua_tostring(L, 2);
  return nullptr;
}

std::string DescribeArguments(lua_State* L) {
  std::string out = "(";
  const int top = lua_gettop(L);
  for (int i = 1; i <= top; ++i) {
    if (i > 1) out += ", ";
    out += DescribeValue(L, i);
  }
  return out + ")";
}

std::string FormatArgError(lua_State* L, const ArgError& e, NameFrom from) {
  const char* name = NameOf(L, from);
  const std::string got = DescribeValue(L, e.index());
  if (from == NameFrom::Key) {
    // A __newindex call has object, key and value on the stack, so index 3 is the assigned value:
    // "bad value for 'hp' (number expected, got string)".
    const char* what = e.index() == 3 ? "bad value for" : "bad object for";
    return std::string(what) + " '" + (name ? name : "?") + "' (" + e.expected() + " expected, got " + got + ")";
  }
  return "bad argument #" + std::to_string(e.index()) + " to '" + (name ? name : "?") + "' (" + e.expected() +
         " expected, got " + got + ")";
}
}  // namespace

// Slots are numbered for the whole process while each state has its own bySlot, so a slot can lie
// past the end of a state's vector; FindClass checks for that.
std::size_t NextClassSlot() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1);
}

void ThrowUnregistered(const char* cppName) {
  throw std::runtime_error(std::string("class is not registered with the Lua bridge: ") + cppName);
}

Box* ToBox(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
  // Userdata from another library may be shorter than a Box, so the length is tested before magic
  // is read.
  if (lua_rawlen(L, index) < sizeof(Box)) return nullptr;
  auto* box = static_cast<Box*>(lua_touserdata(L, index));
  return box->magic == Box::kMagic ? box : nullptr;
}

namespace {
struct CheckedUse {
  std::weak_ptr<const std::uint64_t> counter;
  std::uint64_t use = 0;
  // True while the counter exists and still shows the count copied at creation: a box made at 7 no
  // longer resolves once the counter reads 8.
  bool Current() const {
    const std::shared_ptr<const std::uint64_t> count = counter.lock();
    return count && *count == use;
  }
};
// Valid only for a Checked box whose ptr is set. DestroyWeak ends the life of this storage and
// clears ptr, so ResolveBox tests ptr first.
const CheckedUse& CheckedOf(const Box& box) {
  return *reinterpret_cast<const CheckedUse*>(reinterpret_cast<const char*>(&box) + kOwnedOffset);
}
}  // namespace

void* ResolveBox(const Box& box) {
  switch (box.kind) {
    case Box::Handle: {
      engine::Object* object = engine::Object::Resolve(box.id);
      return object ? box.cls->fromObject(object) : nullptr;
    }
    case Box::Weak:
      return box.ptr ? static_cast<std::weak_ptr<void>*>(box.ptr)->lock().get() : nullptr;
    case Box::Shared:
      return box.ptr ? static_cast<std::shared_ptr<void>*>(box.ptr)->get() : nullptr;
    case Box::Checked:
      return box.ptr && CheckedOf(box).Current() ? box.ptr : nullptr;
    case Box::Pointer:
      // The owner may itself be an interior box, so this recursion climbs to the outermost object,
      // and a dead link anywhere makes the result null.
      if (box.owner && !ResolveBox(*box.owner)) return nullptr;
      return box.ptr;
    case Box::Owned:
      return box.ptr;
  }
  return nullptr;
}

// Follows the base links and adjusts ptr at each step: from C to A over C, B, A it applies C's
// upcast, then B's. When the result is false, ptr may already have been moved, so the caller must
// not use it as the original pointer. A null ptr stays null.
bool CastTo(const ClassInfo* from, void*& ptr, const ClassInfo* to) {
  for (const ClassInfo* c = from; c; c = c->base) {
    if (c == to) return true;
    if (c->base && ptr) ptr = c->upcast(ptr);
  }
  return false;
}

namespace {
// Leaves the userdata on top of the stack. The Box is constructed before the metatable is
// attached, so no metamethod meets raw memory.
Box* NewBox(lua_State* L, const ClassInfo& cls, std::size_t extra, int userValues = 0) {
  void* memory = lua_newuserdatauv(L, kOwnedOffset + extra, userValues);
  auto* box = new (memory) Box();
  box->cls = &cls;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
  lua_setmetatable(L, -2);
  return box;
}
}  // namespace

namespace {
// Pushes the cached box under the key on top of the stack and returns it, or pops the key,
// leaves the cache table on the stack under nothing and returns null. Callers pass the key
// pushed by `pushKey` twice (lookup, then store).
template <typename PushKey>
Box* CachedBox(lua_State* L, const ClassInfo& cls, PushKey pushKey) {
  if (cls.boxCache == LUA_NOREF) return nullptr;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.boxCache);
  pushKey();
  if (lua_rawget(L, -2) == LUA_TUSERDATA) {
    lua_remove(L, -2);  // the cache table
    return static_cast<Box*>(lua_touserdata(L, -1));
  }
  // Drops the failed lookup and the cache table, so a miss leaves the stack as it was before the
  // call.
  lua_pop(L, 2);
  return nullptr;
}
// Stores the box on top of the stack in the cache under the key.
template <typename PushKey>
void RememberBox(lua_State* L, const ClassInfo& cls, PushKey pushKey) {
  if (cls.boxCache == LUA_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.boxCache);
  pushKey();
  // The stack holds box, cache table and key here, so -3 is the box.
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}
}  // namespace

void PushHandle(lua_State* L, const ClassInfo& cls, engine::ObjectId id) {
  // The generation fills the high half, so slot 5 in generation 2 gives 2 * 2^32 + 5 = 8589934597
  // and does not share a key with slot 5 in generation 3.
  const auto key = static_cast<lua_Integer>((static_cast<std::uint64_t>(id.generation) << 32) | id.slot);
  auto pushKey = [&] { lua_pushinteger(L, key); };
  if (CachedBox(L, cls, pushKey)) return;
  Box* box = NewBox(L, cls, 0);
  box->kind = Box::Handle;
  box->id = id;
  RememberBox(L, cls, pushKey);
}

void PushPointer(lua_State* L, const ClassInfo& cls, void* ptr) {
  auto pushKey = [&] { lua_pushlightuserdata(L, ptr); };
  if (Box* cached = CachedBox(L, cls, pushKey)) {
    if (cached->kind == Box::Pointer && !cached->owner && cached->ptr == ptr) return;
    lua_pop(L, 1);
  }
  Box* box = NewBox(L, cls, 0);
  box->kind = Box::Pointer;
  box->ptr = ptr;
  RememberBox(L, cls, pushKey);
}

// Interior boxes with a tracked owner bypass the cache: its key is the bare address, which says
// nothing about the owner the box has to follow.
void PushInterior(lua_State* L, const ClassInfo& cls, void* ptr, int ownerIndex) {
  ownerIndex = lua_absindex(L, ownerIndex);
  Box* owner = ToBox(L, ownerIndex);
  if (!owner || (owner->kind == Box::Pointer && !owner->owner)) {
    PushPointer(L, cls, ptr);  // the owner outlives script use: nothing to keep
    return;
  }
  Box* box = NewBox(L, cls, 0, 1);
  box->kind = Box::Pointer;
  box->ptr = ptr;
  // A raw pointer into the owner's userdata. It holds because Lua does not move userdata and the
  // user value set below keeps the owner from being collected.
  box->owner = owner;
  lua_pushvalue(L, ownerIndex);
  lua_setiuservalue(L, -2, 1);
}

void PushWeak(lua_State* L, const ClassInfo& cls, std::weak_ptr<void> object) {
  Box* box = NewBox(L, cls, sizeof(std::weak_ptr<void>));
  box->kind = Box::Weak;
  box->ptr = new (reinterpret_cast<char*>(box) + kOwnedOffset) std::weak_ptr<void>(std::move(object));
}

void PushShared(lua_State* L, const ClassInfo& cls, std::shared_ptr<void> object) {
  Box* box = NewBox(L, cls, sizeof(std::shared_ptr<void>));
  box->kind = Box::Shared;
  box->ptr = new (reinterpret_cast<char*>(box) + kOwnedOffset) std::shared_ptr<void>(std::move(object));
}

void PushChecked(lua_State* L, const ClassInfo& cls, void* object, std::weak_ptr<const std::uint64_t> counter) {
  const std::shared_ptr<const std::uint64_t> count = counter.lock();
  // An expired counter means there is no current use to record, so the script gets nil instead of
  // a box.
  if (!object || !count) {
    lua_pushnil(L);
    return;
  }
  Box* box = NewBox(L, cls, sizeof(CheckedUse));
  box->kind = Box::Checked;
  new (reinterpret_cast<char*>(box) + kOwnedOffset) CheckedUse{std::move(counter), *count};
  box->ptr = object;
}

void KeepAlive(lua_State* L, int keeperIndex, int keptIndex) {
  keeperIndex = lua_absindex(L, keeperIndex);
  keptIndex = lua_absindex(L, keptIndex);
  if (!ToBox(L, keeperIndex) || lua_isnoneornil(L, keptIndex)) return;
  // The address serves as the registry key, not the value, so it cannot clash with string keys and
  // finds the same table at every call.
  static const char kKeptKey = 0;
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kKeptKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);  // an ephemeron table: a value lives while its key does
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kKeptKey);
  }
  lua_pushvalue(L, keeperIndex);
  lua_pushvalue(L, keptIndex);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Clearing ptr at the end makes a second call do nothing, so the stored smart pointer is not
// destroyed twice.
void DestroyWeak(Box& box) {
  if (!box.ptr) return;
  if (box.kind == Box::Weak) {
    static_cast<std::weak_ptr<void>*>(box.ptr)->~weak_ptr();
  } else if (box.kind == Box::Shared) {
    static_cast<std::shared_ptr<void>*>(box.ptr)->~shared_ptr();
  } else if (box.kind == Box::Checked) {
    reinterpret_cast<CheckedUse*>(reinterpret_cast<char*>(&box) + kOwnedOffset)->~CheckedUse();
  } else {
    return;
  }
  box.ptr = nullptr;
}

void* PushOwnedStorage(lua_State* L, const ClassInfo& cls) {
  // Refused before anything is pushed, since Lua would have no way to destroy the value.
  if (!cls.destroyOwned) throw std::runtime_error(cls.name + " cannot be held by value in Lua");
  Box* box = NewBox(L, cls, cls.ownedSize);
  box->kind = Box::Owned;
  return reinterpret_cast<char*>(box) + kOwnedOffset;
}

// Expects the box on top of the stack. As ptr is set only now, ResolveBox gives null for a box
// whose value was never fully constructed.
void CommitOwned(lua_State* L, void* storage) {
  static_cast<Box*>(lua_touserdata(L, -1))->ptr = storage;
}

// Looks up the exact type only; an unregistered class derived from a registered one gives null.
const ClassInfo* FindDynamicClass(lua_State* L, const std::type_info& type) {
  const auto& byType = CoreOf(L)->byType;
  auto it = byType.find(std::type_index(type));
  return it == byType.end() ? nullptr : it->second;
}

std::string DescribeValue(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNONE) return "no value";
  if (Box* box = ToBox(L, index)) {
    if (ResolveBox(*box)) return box->cls->name;
    return (box->kind == Box::Handle ? "destroyed " : "null ") + box->cls->name;
  }
  return luaL_typename(L, index);
}

// Must be noexcept in effect, as an exception leaving it would cross Lua's C frames. The specific
// exception types are caught before std::exception so that they keep their own message format, and
// the text is built here while the arguments are still on the stack.
int Protect(lua_State* L, lua_CFunction body, NameFrom nameFrom) noexcept {
  try {
    return body(L);
  } catch (const ArgError& e) {
    t_pending = FormatArgError(L, e, nameFrom);
  } catch (const NoOverloadError& e) {
    const char* name = NameOf(L, nameFrom);
    t_pending = std::string(e.what()) + " of '" + (name ? name : "?") + "' " + DescribeArguments(L);
  } catch (const LuaError& e) {
    t_pending = e.what();
  } catch (const std::exception& e) {
    const char* name = NameOf(L, nameFrom);
    t_pending = name ? std::string(name) + ": " + e.what() : std::string(e.what());
  } catch (...) {
    t_pending = "unknown C++ exception";
  }
  return -1;
}

int RaisePending(lua_State* L) {
  // Level 1 is the caller of the running C function, so the message starts with the script's
  // position when that caller is Lua code.
  luaL_where(L, 1);
  lua_pushlstring(L, t_pending.data(), t_pending.size());
  lua_concat(L, 2);
  return lua_error(L);
}

int TracebackHandler(lua_State* L) {
  luaL_tolstring(L, 1, nullptr);
  luaL_traceback(L, L, nullptr, 1);
  lua_createtable(L, 2, 0);
  // Slides the table under the two strings, giving error, table, message, traceback. The traceback
  // is then popped into field 2 and the message into field 1.
  lua_insert(L, -3);
  lua_rawseti(L, -3, 2);
  lua_rawseti(L, -2, 1);
  return 1;
}

void ThrowCallError(lua_State* L, int base) {
  std::string message;
  std::string traceback;
  auto take = [L](std::string& out) {
    std::size_t len = 0;
    if (const char* s = lua_tolstring(L, -1, &len)) out.assign(s, len);
    lua_pop(L, 1);
  };
  if (lua_istable(L, -1)) {
    lua_rawgeti(L, -1, 1);
    take(message);
    lua_rawgeti(L, -1, 2);
    take(traceback);
  } else if (lua_type(L, -1) == LUA_TSTRING) {
    // Some failures, such as running out of memory, do not go through the handler and leave a
    // plain string, so the traceback stays empty.
    take(message);
  } else {
    message = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
  }
  lua_settop(L, base);
  throw LuaError(std::move(message), std::move(traceback));
}

void LogLuaError(const LuaError& error) { engine::Log::Exception(error.message(), error.traceback()); }

}  // namespace detail
}  // namespace vorlan::lua
