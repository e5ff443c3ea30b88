#pragma once
// References from C++ to Lua values (functions, tables, anything): they keep the value alive
// in the registry and release it when destroyed. A reference that outlives its environment is
// empty. References are used on the thread that runs the environment (the main thread, or the
// worker that holds the environment's lock).
#include <memory>
#include <string_view>
#include <utility>

#include "host/lua/bridge/lua_core.h"

namespace vorlan::lua {

class LuaRef {
 public:
  LuaRef() = default;
  // References the value at `index` (nil gives an empty reference).
  LuaRef(lua_State* L, int index);
  LuaRef(const LuaRef& other);
  LuaRef(LuaRef&& other) noexcept;
  LuaRef& operator=(const LuaRef& other);
  LuaRef& operator=(LuaRef&& other) noexcept;
  ~LuaRef();

  // Holds a value of a live environment.
  bool valid() const { return ref_ != LUA_NOREF && token_ && token_->L; }
  explicit operator bool() const { return valid(); }
  // The environment's main state, or null.
  lua_State* state() const { return token_ ? token_->L : nullptr; }
  // Pushes the value (nil when empty) onto L, which must belong to the same environment.
  void Push(lua_State* L) const {
    if (ref_ != LUA_NOREF && token_ && token_->L && detail::CoreOf(L)->token.get() == token_.get()) [[likely]] {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    } else {
      lua_pushnil(L);
    }
  }
  int type() const;
  bool RawEquals(const LuaRef& other) const;
  void Reset();

 protected:
  lua_State* StateOrThrow() const {
    if (ref_ != LUA_NOREF && token_ && token_->L) [[likely]]
      return token_->L;
    ThrowEmpty();
  }
  [[noreturn]] static void ThrowEmpty();
  [[noreturn]] static void ThrowOtherState();
  std::shared_ptr<detail::EnvToken> token_;
  int ref_ = LUA_NOREF;
};

// A run of calls into Lua that share one traceback message handler: the handler is pushed when
// the batch opens and the stack is restored when it closes, so each call of the run
// (LuaFunction::CallIn) pushes only its function and arguments. A batch is used on its state in
// the C++ scope that opened it (not from inside a Lua call it made), on the environment's thread,
// and its calls find the stack as the batch left it: the handler on top.
class CallBatch {
 public:
  // Throws LuaError when L is null (a disposed environment).
  explicit CallBatch(lua_State* L);
  ~CallBatch() { lua_settop(L_, base_); }
  CallBatch(const CallBatch&) = delete;
  CallBatch& operator=(const CallBatch&) = delete;

  lua_State* state() const { return L_; }
  int handlerIndex() const { return base_ + 1; }

 private:
  lua_State* L_;
  int base_;
};

class LuaFunction : public LuaRef {
 public:
  LuaFunction() = default;
  LuaFunction(lua_State* L, int index) : LuaRef(L, index) {}

  // Calls the function; throws LuaError (message and traceback) when Lua raises, or when the
  // reference is empty. R may be void, a convertible type, or std::tuple<...> for several.
  template <typename R = void, typename... A>
  R Call(A&&... args) const;
  // Call() as one call of a batch, using the batch's message handler. The function must belong
  // to the batch's environment (LuaError otherwise, as for an empty reference).
  template <typename R = void, typename... A>
  R CallIn(const CallBatch& batch, A&&... args) const;

  // Calls the function and logs a Lua error as an exception line with its traceback instead of
  // throwing. Returns false on error or when empty. For host callbacks at a module's edge.
  template <typename... A>
  bool CallLogged(A&&... args) const;
};

class LuaTable : public LuaRef {
 public:
  LuaTable() = default;
  LuaTable(lua_State* L, int index) : LuaRef(L, index) {}
  // A new empty table in the environment of L.
  static LuaTable Create(lua_State* L);

  // Reads t[key] as Lua does (metatables apply, in a protected call: a failing __index throws
  // LuaError); T is any convertible type (LuaRef, LuaFunction, int, ...).
  template <typename T = LuaRef, typename K>
  T Get(const K& key) const;
  // Writes t[key] = value as Lua does (a __newindex applies; a failing one throws LuaError).
  template <typename K, typename V>
  void Set(const K& key, const V& value) const;
  // t[key] (as Get) when it is a function, else an empty reference.
  template <typename K>
  LuaFunction GetFunction(const K& key) const;
  // Raw access, no metatables.
  template <typename T = LuaRef, typename K>
  T RawGet(const K& key) const;
  template <typename K, typename V>
  void RawSet(const K& key, const V& value) const;
  std::size_t Length() const;
};

}  // namespace vorlan::lua
