/*
 * Owns a Lua state from creation to closing, runs and compiles chunks in it, and feeds require
 * from host loaders. The constructor links the state to its EnvCore through the extra space, which
 * bridge functions rely on to find classes, loaders and the environment. Methods that touch the
 * stack restore it with a StackGuard, also when they throw. AddLoader stores a loader in the core
 * and puts a SearcherBody closure into package.searchers that finds it again by index.
 */
#include "host/lua/bridge/lua_env.h"

#include <new>

namespace vorlan::lua {

namespace detail {
void InstallBridgeBasics(lua_State* L);

namespace {

// A package.searchers entry that asks one host loader. Upvalue 1: the loader's index.
int SearcherBody(lua_State* L) {
  std::size_t len = 0;
  const char* name = lua_tolstring(L, 1, &len);
  if (!name) throw ArgError(1, "string");
  const std::string_view moduleName(name, len);
  EnvCore* core = CoreOf(L);
  const auto index = static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(1)));
  ModuleSource source;
  // Not having the module is no error: the returned string tells require to go on to the next
  // searcher and is added to its final message. A chunk that fails to compile throws below
  // instead, which ends the search.
  if (!core->loaders.at(index)(moduleName, source)) {
    lua_pushfstring(L, "no module '%s' in host loader %d", name, static_cast<int>(index + 1));
    return 1;
  }
  // Lua takes a chunk name starting with '@' as a file name, so an error in module ui.menu reads
  // "ui.menu:3: ...".
  std::string chunkName(1, '@');
  chunkName += moduleName;
  const std::string_view bytes = source.bytes();
  if (luaL_loadbufferx(L, bytes.data(), bytes.size(), chunkName.c_str(), nullptr) != LUA_OK) {
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    throw std::runtime_error("error loading module '" + std::string(moduleName) + "':\n\t" + message);
  }
  // require calls the compiled chunk with the module name and this second result, here the name
  // again.
  lua_pushvalue(L, 1);
  return 2;
}

}  // namespace
}  // namespace detail

LuaEnv::LuaEnv(lua_Alloc allocator, void* allocatorData) {
  L_ = allocator ? lua_newstate(allocator, allocatorData) : luaL_newstate();
  if (!L_) throw std::bad_alloc();
  // The extra space must be filled before InstallBridgeBasics, because CoreOf reads it. New
  // coroutines copy it from the main thread, so CoreOf works on them too.
  core_ = std::make_unique<detail::EnvCore>();
  core_->token = std::make_shared<detail::EnvToken>();
  core_->token->L = L_;
  core_->token->env = this;
  *static_cast<detail::EnvCore**>(lua_getextraspace(L_)) = core_.get();
  luaL_openlibs(L_);
  detail::InstallBridgeBasics(L_);
}

LuaEnv::~LuaEnv() { Dispose(); }

void LuaEnv::Dispose() {
  if (!L_) return;
  // Cleared before lua_close so that finalizers and references see the environment as gone while
  // it closes; From returns null from here on.
  core_->token->L = nullptr;
  core_->token->env = nullptr;
  lua_close(L_);  // runs the finalizers of Lua-owned values, which still need the classes
  L_ = nullptr;
  core_.reset();
}

LuaEnv* LuaEnv::From(lua_State* L) { return detail::CoreOf(L)->token->env; }

void LuaEnv::DoString(std::string_view code, std::string_view chunkName) {
  detail::StackGuard guard(L_);
  lua_pushcfunction(L_, &detail::TracebackHandler);
  const std::string name(chunkName);
  if (luaL_loadbufferx(L_, code.data(), code.size(), name.c_str(), nullptr) != LUA_OK) {
    std::string message = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?";
    throw LuaError(std::move(message), {});
  }
  // The handler was pushed first, so it sits at guard.top + 1, below the chunk.
  detail::PCallOrThrow(L_, 0, 0, guard.top + 1, guard.top);
}

LuaFunction LuaEnv::Load(std::string_view code, std::string_view chunkName) {
  detail::StackGuard guard(L_);
  const std::string name(chunkName);
  if (luaL_loadbufferx(L_, code.data(), code.size(), name.c_str(), nullptr) != LUA_OK) {
    std::string message = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?";
    throw LuaError(std::move(message), {});
  }
  // The result is constructed before guard restores the stack, so -1 still names the compiled
  // function.
  return LuaFunction(L_, -1);
}

bool LuaEnv::Compile(std::string_view code, std::string_view chunkName, std::string* error) {
  detail::StackGuard guard(L_);
  const std::string name(chunkName);
  if (luaL_loadbufferx(L_, code.data(), code.size(), name.c_str(), nullptr) == LUA_OK) return true;
  if (error) *error = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?";
  return false;
}

LuaTable LuaEnv::Globals() const {
  if (!L_) throw LuaError("attempt to use a disposed Lua environment", {});
  detail::StackGuard guard(L_);
  lua_pushglobaltable(L_);
  return LuaTable(L_, -1);
}

LuaFunction LuaEnv::GetGlobalFunction(std::string_view name) const {
  if (!L_) throw LuaError("attempt to read a global of a disposed Lua environment", {});
  detail::StackGuard guard(L_);
  lua_pushglobaltable(L_);
  lua_pushlstring(L_, name.data(), name.size());
  // Only an absent global in a table with a metatable takes the protected path. Without a
  // metatable the nil stays on top and the result is an empty reference.
  if (lua_rawget(L_, -2) == LUA_TNIL && lua_getmetatable(L_, -2)) {
    lua_settop(L_, guard.top);
    return Globals().GetFunction(name);
  }
  if (!lua_isfunction(L_, -1)) return {};
  return LuaFunction(L_, -1);
}

void LuaEnv::AddBuiltinModule(std::string_view name, lua_CFunction open) {
  detail::StackGuard guard(L_);
  luaL_getsubtable(L_, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L_, open);
  lua_setfield(L_, -2, std::string(name).c_str());
}

void LuaEnv::AddLoader(ModuleLoader loader) {
  detail::StackGuard guard(L_);
  core_->loaders.push_back(std::move(loader));
  const auto index = static_cast<lua_Integer>(core_->loaders.size() - 1);
  // Raw reads: no metamethod of the globals may run here.
  lua_pushglobaltable(L_);
  lua_pushliteral(L_, "package");
  if (lua_rawget(L_, -2) != LUA_TTABLE) throw LuaError("the Lua environment has no package table", {});
  lua_pushliteral(L_, "searchers");
  if (lua_rawget(L_, -2) != LUA_TTABLE) throw LuaError("the Lua environment has no package.searchers", {});
  const int searchers = lua_gettop(L_);
  // After package.preload (1) and the loaders added before this one.
  const lua_Integer position = 2 + index;
  // Moves entries up from the end so that none is overwritten before it is copied. With four
  // searchers, the first loader has position 2: entries 4, 3 and 2 go to 5, 4 and 3. The second
  // loader then gets position 3.
  for (auto i = static_cast<lua_Integer>(lua_rawlen(L_, searchers)); i >= position; --i) {
    lua_rawgeti(L_, searchers, i);
    lua_rawseti(L_, searchers, i + 1);
  }
  lua_pushinteger(L_, index);
  // The closure carries the index rather than a pointer, since loaders may reallocate as it grows.
  // NameFrom::None fits because upvalue 1 is that number and not a name.
  lua_pushcclosure(L_, &detail::Guarded<&detail::SearcherBody, detail::NameFrom::None>, 1);
  lua_rawseti(L_, searchers, position);
}

// Lua reports whole kilobytes and the remainder separately: 23 and 512 give 23 * 1024 + 512 =
// 24064.
std::size_t LuaEnv::MemoryBytes() const {
  if (!L_) return 0;
  return static_cast<std::size_t>(lua_gc(L_, LUA_GCCOUNT, 0)) * 1024 +
         static_cast<std::size_t>(lua_gc(L_, LUA_GCCOUNTB, 0));
}

int LuaEnv::MemoryKb() const { return L_ ? lua_gc(L_, LUA_GCCOUNT, 0) : 0; }

void LuaEnv::FullGc() {
  if (L_) lua_gc(L_, LUA_GCCOLLECT, 0);
}

void LuaEnv::Tick() {
  if (L_) lua_gc(L_, LUA_GCSTEP, 0);
}

}  // namespace vorlan::lua
