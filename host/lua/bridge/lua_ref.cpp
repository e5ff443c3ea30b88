/*
 * Keeps Lua values alive for C++ by storing each in a registry slot, paired with a shared token
 * that leads to the environment's state. Copying takes a second slot for the same value, moving
 * hands the slot over, and Reset gives it back. Reads push the value from its slot, inspect it and
 * pop it.
 */
#include "host/lua/bridge/lua_ref.h"

#include "host/lua/bridge/lua_stack.h"

namespace vorlan::lua {

LuaRef::LuaRef(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return;
  token_ = detail::CoreOf(L)->token;
  // luaL_ref pops what it stores, so it gets a copy and the caller's stack stays as it was.
  lua_pushvalue(L, index);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRef::LuaRef(const LuaRef& other) {
  if (!other.valid()) return;
  lua_State* L = other.token_->L;
  token_ = other.token_;
  lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaRef::LuaRef(LuaRef&& other) noexcept : token_(std::move(other.token_)), ref_(other.ref_) {
  other.ref_ = LUA_NOREF;
}

LuaRef& LuaRef::operator=(const LuaRef& other) {
  if (this != &other) {
    LuaRef copy(other);
    *this = std::move(copy);
  }
  return *this;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
  if (this != &other) {
    Reset();
    token_ = std::move(other.token_);
    ref_ = other.ref_;
    other.ref_ = LUA_NOREF;
  }
  return *this;
}

LuaRef::~LuaRef() { Reset(); }

void LuaRef::Reset() {
  if (ref_ != LUA_NOREF && token_ && token_->L) luaL_unref(token_->L, LUA_REGISTRYINDEX, ref_);
  ref_ = LUA_NOREF;
  token_.reset();
}

int LuaRef::type() const {
  if (!valid()) return LUA_TNIL;
  lua_State* L = token_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  const int t = lua_type(L, -1);
  lua_pop(L, 1);
  return t;
}

bool LuaRef::RawEquals(const LuaRef& other) const {
  // Two references to one function hold different slot numbers, so the values themselves are
  // compared below.
  if (!valid() || !other.valid() || token_ != other.token_) return false;
  lua_State* L = token_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  lua_rawgeti(L, LUA_REGISTRYINDEX, other.ref_);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

void LuaRef::ThrowEmpty() { throw LuaError("attempt to use an empty Lua reference", {}); }
void LuaRef::ThrowOtherState() { throw LuaError("attempt to call a Lua function in a batch of another environment", {}); }

CallBatch::CallBatch(lua_State* L) : L_(L) {
  if (!L) throw LuaError("attempt to call into a disposed Lua environment", {});
  // With 3 values on the stack, base_ is 3, the handler sits at 4 and closing cuts back to 3.
  base_ = lua_gettop(L);
  lua_pushcfunction(L, &detail::TracebackHandler);
}

namespace detail {
int GetFieldThunk(lua_State* L) {
  // Runs inside a protected call, so a failing __index surfaces as a LuaError.
  lua_gettable(L, 1);
  return 1;
}
int SetFieldThunk(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}
}  // namespace detail

LuaTable LuaTable::Create(lua_State* L) {
  lua_newtable(L);
  LuaTable table(L, -1);
  lua_pop(L, 1);
  return table;
}

std::size_t LuaTable::Length() const {
  lua_State* L = StateOrThrow();
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  // Raw length: a __len metamethod is not consulted.
  const std::size_t n = lua_rawlen(L, -1);
  lua_pop(L, 1);
  return n;
}

}  // namespace vorlan::lua
