/*
 * Builds the Lua side of bound C++ classes and dispatches script access to their members.
 * RegisterClass must come first: it creates the member tables, stores their registry references in
 * a ClassInfo and publishes the class table at its script path. AddMember, SetBase and
 * SetConstructor then fill and link those tables through the same references. When a script reads
 * or writes a member, the metatable's handlers look the key up in the tables they hold as upvalues
 * and call the C function found there.
 */
#include "host/lua/bridge/lua_class.h"

#include "host/lua/bridge/lua_env.h"

namespace vorlan::lua {

bool IsNullValue(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return true;
    case LUA_TLIGHTUSERDATA:
      return lua_touserdata(L, index) == nullptr;
    case LUA_TUSERDATA:
      // A box whose object no longer resolves counts as null, although the script still holds a
      // userdata. Userdata that ToBox does not recognise counts as non-null.
      if (detail::Box* box = detail::ToBox(L, index)) return detail::ResolveBox(*box) == nullptr;
      return false;
    default:
      return false;
  }
}

namespace detail {

namespace {

int IsNullFunction(lua_State* L) {
  lua_pushboolean(L, IsNullValue(L, 1));
  return 1;
}

// __index of objects: upvalues (getters, methods). Getters are called directly as (object, key).
int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  // The lookup must honour metatables, because ChainTo links a derived class's getters to its base
  // through __index. Getters are tried before methods, so a getter hides a method of the same
  // name.
  if (lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL) {
    lua_CFunction getter = lua_tocfunction(L, -1);
    // The getter runs as a plain C call in this same frame, so the looked-up function is dropped
    // first to leave exactly (object, key).
    lua_settop(L, 2);
    return getter(L);
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_gettable(L, lua_upvalueindex(2));
  return 1;
}

// __newindex of objects: upvalues (setters, class name). Setters are called as (object, key, value).
int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL) {
    lua_CFunction setter = lua_tocfunction(L, -1);
    lua_settop(L, 3);
    return setter(L);
  }
  // Reached when neither the class nor its chained bases have an entry for the key. luaL_tolstring
  // makes non-string keys printable too.
  return luaL_error(L, "%s has no member '%s' that can be set", lua_tostring(L, lua_upvalueindex(2)),
                    luaL_tolstring(L, 2, nullptr));
}

// Lua calls this only for keys absent from the class table itself, so static methods, which are
// stored there directly, never pass through it.
int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL) {
    lua_CFunction getter = lua_tocfunction(L, -1);
    lua_settop(L, 2);
    return getter(L);
  }
  lua_pushnil(L);
  return 1;
}

int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_gettable(L, lua_upvalueindex(1)) != LUA_TNIL) {
    lua_CFunction setter = lua_tocfunction(L, -1);
    lua_settop(L, 3);
    return setter(L);
  }
  lua_settop(L, 3);
  // A key without a static setter becomes an ordinary entry of the class table. The raw write
  // keeps __newindex from calling this function again.
  lua_rawset(L, 1);
  return 0;
}

int ObjectEq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  bool same = false;
  // Handles compare by id without resolving, so two handles to the same destroyed object remain
  // equal. Other kinds compare by address, and two distinct boxes that resolve to null are
  // unequal. A handle never equals a non-handle.
  if (a && b && a->kind == Box::Handle && b->kind == Box::Handle) {
    same = a->id == b->id;
  } else if (a && b && a->kind != Box::Handle && b->kind != Box::Handle) {
    void* pa = ResolveBox(*a);
    same = pa && pa == ResolveBox(*b);
  }
  lua_pushboolean(L, same);
  return 1;
}

int ObjectToString(lua_State* L) {
  Box* box = ToBox(L, 1);
  // Resolving here first is what allows the handle branch below to use the resolved object without
  // another null test.
  if (!box || !ResolveBox(*box)) {
    lua_pushliteral(L, "null");
  } else if (box->kind == Box::Handle) {
    engine::Object* object = engine::Object::Resolve(box->id);
    lua_pushfstring(L, "%s (%s)", object->name().c_str(), box->cls->name.c_str());
  } else {
    lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), ResolveBox(*box));
  }
  return 1;
}

int ObjectGc(lua_State* L) {
  Box* box = ToBox(L, 1);
  if (box && box->kind == Box::Owned && box->ptr) {
    box->cls->destroyOwned(box->ptr);
    // Clearing the pointer keeps a repeated finalizer call from running the destructor twice.
    box->ptr = nullptr;
  }
  if (box) DestroyWeak(*box);
  return 0;
}

int NewTableRef(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushClosureWithUpvalueRefs(lua_State* L, lua_CFunction fn, int ref1, int ref2) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref2);
  lua_pushcclosure(L, fn, 2);
}

// Sets the value on top of the stack at a dotted script path, creating the tables on the way.
void SetAtPath(lua_State* L, std::string_view fullName) {
  // The value's index is remembered because the tables walked below are pushed above it; the final
  // settop removes both them and the value.
  const int value = lua_gettop(L);
  lua_pushglobaltable(L);
  std::size_t start = 0;
  // For "NetLib.HttpRequest" the dot is at 6: the loop enters or creates table NetLib and sets
  // start to 7, leaving "HttpRequest" as the key written after the loop. A name without a dot
  // skips the loop and becomes a global.
  for (std::size_t dot = fullName.find('.'); dot != std::string_view::npos; dot = fullName.find('.', start)) {
    lua_pushlstring(L, fullName.data() + start, dot - start);
    // Raw access matters when the path runs through a class table, as for nested enums: its
    // __index and __newindex handlers are bypassed.
    if (lua_rawget(L, -2) == LUA_TNIL) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, fullName.data() + start, dot - start);
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    // Dropping the parent leaves just the current table above the value, so the relative indexes
    // hold on each pass.
    lua_remove(L, -2);
    start = dot + 1;
  }
  lua_pushlstring(L, fullName.data() + start, fullName.size() - start);
  lua_pushvalue(L, value);
  lua_rawset(L, -3);
  lua_settop(L, value - 1);
}

// Links rather than copies, so members added to the base later are also found, and a derived entry
// hides the base's.
void ChainTo(lua_State* L, int tableRef, int baseRef) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_createtable(L, 0, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, baseRef);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

}  // namespace

void InstallEventProxyMetatable(lua_State* L);

void InstallBridgeBasics(lua_State* L) {
  InstallEventProxyMetatable(L);
  lua_pushcfunction(L, &IsNullFunction);
  lua_setglobal(L, "IsNull");
}

ClassInfo* RegisterClass(lua_State* L, std::string_view fullName, const ClassSetup& setup) {
  EnvCore* core = CoreOf(L);
  // Registering a type again returns the existing description; the new name and setup are ignored.
  if (setup.slot < core->bySlot.size() && core->bySlot[setup.slot]) return core->bySlot[setup.slot];

  auto owned = std::make_unique<ClassInfo>();
  ClassInfo* info = owned.get();
  info->name = std::string(fullName);
  info->fromObject = setup.fromObject;
  info->destroyOwned = setup.destroyOwned;
  info->ownedSize = setup.ownedSize;
  info->getters = NewTableRef(L);
  info->setters = NewTableRef(L);
  info->methods = NewTableRef(L);
  info->staticGetters = NewTableRef(L);
  info->staticSetters = NewTableRef(L);

  lua_createtable(L, 0, 6);
  lua_pushstring(L, info->name.c_str());
  lua_setfield(L, -2, "__name");
  PushClosureWithUpvalueRefs(L, &InstanceIndex, info->getters, info->methods);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->setters);
  lua_pushstring(L, info->name.c_str());
  lua_pushcclosure(L, &InstanceNewIndex, 2);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, &ObjectEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, &ObjectToString);
  lua_setfield(L, -2, "__tostring");
  if (!info->isEngineObject()) {  // owned values and weak handles have something to release
    lua_pushcfunction(L, &ObjectGc);
    lua_setfield(L, -2, "__gc");
  }
  info->metatable = luaL_ref(L, LUA_REGISTRYINDEX);

  // The boxes of handles and plain pointers are kept while a script holds them, so pushing the
  // same object again hands out the same box instead of a new userdata.
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  // Weak values let the collector reclaim a box once no script holds it, despite its cache entry.
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  info->boxCache = luaL_ref(L, LUA_REGISTRYINDEX);

  // Every object answers IsNull; derived classes reach it through their base.
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->methods);
  lua_pushcfunction(L, &IsNullFunction);
  lua_setfield(L, -2, "IsNull");
  lua_pop(L, 1);

  lua_newtable(L);
  lua_createtable(L, 0, 3);
  lua_pushfstring(L, "class %s", info->name.c_str());
  lua_setfield(L, -2, "__name");
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->staticGetters);
  lua_pushcclosure(L, &StaticIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->staticSetters);
  lua_pushcclosure(L, &StaticNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  // Two copies are needed: luaL_ref pops one and SetAtPath consumes the other.
  lua_pushvalue(L, -1);
  info->classTable = luaL_ref(L, LUA_REGISTRYINDEX);
  SetAtPath(L, fullName);

  // Slots may arrive out of order: with size 3 and slot 5 the vector grows to 6, leaving 3 and 4
  // null. That is why the check at the top tests the entry as well as the size.
  if (core->bySlot.size() <= setup.slot) core->bySlot.resize(setup.slot + 1, nullptr);
  core->bySlot[setup.slot] = info;
  core->byType[std::type_index(*setup.type)] = info;
  if (*setup.type == typeid(engine::Object)) core->objectClass = info;
  core->classes.push_back(std::move(owned));
  return info;
}

void AddMember(lua_State* L, const ClassInfo& cls, MemberKind kind, const char* name, lua_CFunction fn) {
  int table = LUA_NOREF;
  switch (kind) {
    case MemberKind::Method: table = cls.methods; break;
    case MemberKind::StaticMethod: table = cls.classTable; break;
    case MemberKind::Getter: table = cls.getters; break;
    case MemberKind::Setter: table = cls.setters; break;
    case MemberKind::StaticGetter: table = cls.staticGetters; break;
    case MemberKind::StaticSetter: table = cls.staticSetters; break;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, table);
  if (kind == MemberKind::Method || kind == MemberKind::StaticMethod) {
    lua_pushstring(L, name);
    lua_pushcclosure(L, fn, 1);
  } else {
    // Accessors carry no upvalues because the index handlers extract the bare function and call it
    // directly, which would lose them.
    lua_pushcfunction(L, fn);
  }
  // For a new static method this assignment goes through StaticNewIndex, which stores it in the
  // class table unless a static setter has that name.
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

// Only instance tables are chained; static members of the base are not reachable through the
// derived class table. The base is kept by address, so it must outlive the derived description.
void SetBase(lua_State* L, ClassInfo& cls, const ClassInfo& base, void* (*upcast)(void*)) {
  cls.base = &base;
  cls.upcast = upcast;
  ChainTo(L, cls.getters, base.getters);
  ChainTo(L, cls.setters, base.setters);
  ChainTo(L, cls.methods, base.methods);
}

void SetConstructor(lua_State* L, const ClassInfo& cls, lua_CFunction create, lua_CFunction call) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.classTable);
  lua_pushliteral(L, "New");
  // The first "New" is the table key, the second becomes the closure's upvalue.
  lua_pushliteral(L, "New");
  lua_pushcclosure(L, create, 1);
  lua_rawset(L, -3);
  lua_getmetatable(L, -1);
  lua_pushstring(L, cls.name.c_str());
  // Lua passes the class table itself as argument 1 of __call, so this function reads constructor
  // arguments from index 2, whereas create reads them from 1.
  lua_pushcclosure(L, call, 1);
  lua_setfield(L, -2, "__call");
  lua_pop(L, 2);
}

void RegisterEnum(lua_State* L, std::string_view fullName,
                  std::initializer_list<std::pair<const char*, lua_Integer>> entries) {
  lua_createtable(L, 0, static_cast<int>(entries.size()));
  for (const auto& [name, value] : entries) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
  }
  // For an enum nested in a class, the class must already be registered; otherwise a plain table
  // is created at its path and later replaced by the class table.
  SetAtPath(L, fullName);
}

// Installed as the setter of read-only members, so assigning to one reports this message instead
// of "has no member", and a base's setter of the same name stays hidden.
int ReadOnlyBody(lua_State*) { throw std::runtime_error("the property is read-only"); }

}  // namespace detail
}  // namespace vorlan::lua
