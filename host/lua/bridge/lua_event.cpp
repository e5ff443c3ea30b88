/*
 * Keeps an event's list of Lua handlers and gives scripts a proxy userdata to change it with Add,
 * Remove, + and -. While a dispatch runs, removed handlers are only emptied, and the end of the
 * outermost DispatchScope takes them out of the list. A proxy stores its owner's box and an access
 * function, so each operation looks the event up again through EventOf.
 */
#include "host/lua/bridge/lua_event.h"

#include <algorithm>
#include <new>

#include "host/lua/bridge/lua_class.h"

namespace vorlan::lua {

void EventBase::Add(LuaFunction handler) {
  if (handler.valid()) handlers_.push_back(std::move(handler));
}

// Removes the first match only, so a handler added twice needs two calls. An unknown handler
// changes nothing.
void EventBase::Remove(const LuaFunction& handler) {
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (!it->RawEquals(handler)) continue;
    if (dispatching_ > 0) {
      // Erasing here would shift the entries under the running dispatch, so the slot stays and is
      // marked for later.
      it->Reset();
      holes_ = true;
    } else {
      handlers_.erase(it);
    }
    return;
  }
}

void EventBase::Clear() {
  if (dispatching_ > 0) {
    for (auto& h : handlers_) h.Reset();
    holes_ = true;
  } else {
    handlers_.clear();
  }
}

std::size_t EventBase::size() const {
  return static_cast<std::size_t>(
      std::count_if(handlers_.begin(), handlers_.end(), [](const LuaFunction& f) { return f.valid(); }));
}

EventBase::DispatchScope::~DispatchScope() {
  // With nested dispatches the count goes from 2 to 1 first and the holes stay, because the outer
  // dispatch is still going through the list.
  if (--event.dispatching_ == 0 && event.holes_) {
    std::erase_if(event.handlers_, [](const LuaFunction& f) { return !f.valid(); });
    event.holes_ = false;
  }
}

namespace detail {

namespace {
struct EventProxy {
  static constexpr std::uint32_t kMagic = 0x56455654;  // "VEVT"
  std::uint32_t magic = kMagic;
  Box owner;
  const ClassInfo* ownerClass = nullptr;
  EventBase* (*access)(void*) = nullptr;
};

EventProxy* ToProxy(lua_State* L, int index) {
  // A proxy has exactly this size, and its magic differs from a Box's, so ToBox and ToProxy do not
  // accept each other's userdata.
  if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != sizeof(EventProxy)) return nullptr;
  auto* proxy = static_cast<EventProxy*>(lua_touserdata(L, index));
  return proxy->magic == EventProxy::kMagic ? proxy : nullptr;
}

EventBase& EventOf(lua_State* L, int index) {
  EventProxy* proxy = ToProxy(L, index);
  if (!proxy) throw ArgError(index, "event");
  void* owner = ResolveBox(proxy->owner);
  // CastTo leaves a null owner null, so one test after both steps is enough.
  CastTo(proxy->owner.cls, owner, proxy->ownerClass);
  if (!owner) throw std::runtime_error("the event's object is destroyed");
  return *proxy->access(owner);
}

int AddBody(lua_State* L) {
  LuaFunction handler = Stack<LuaFunction>::Get(L, 2);
  if (!handler.valid()) throw ArgError(2, "function");
  EventOf(L, 1).Add(std::move(handler));
  // Returns the proxy itself, which allows e:Add(f):Add(g) and gives "obj.E = obj.E + fn" a value
  // to assign back. The event has to be the left operand, as it is read from index 1.
  lua_settop(L, 1);
  return 1;
}

int RemoveBody(lua_State* L) {
  EventOf(L, 1).Remove(Stack<LuaFunction>::Get(L, 2));
  lua_settop(L, 1);
  return 1;
}
}  // namespace

// ownerIndex must hold a bridge box. It is made absolute because the new userdata would shift a
// relative index.
void PushEventProxy(lua_State* L, int ownerIndex, const ClassInfo* ownerClass, EventBase* (*access)(void*)) {
  ownerIndex = lua_absindex(L, ownerIndex);
  auto* proxy = new (lua_newuserdatauv(L, sizeof(EventProxy), 1)) EventProxy();
  proxy->owner = *ToBox(L, ownerIndex);
  proxy->ownerClass = ownerClass;
  proxy->access = access;
  lua_pushvalue(L, ownerIndex);  // keeps a Lua-owned object alive as long as its event proxy
  lua_setiuservalue(L, -2, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, CoreOf(L)->eventProxyMetatable);
  lua_setmetatable(L, -2);
}

// The value is at index 3, as in any __newindex call. AddBody or RemoveBody has already changed
// the list, so nothing is stored here.
int EventSetBody(lua_State* L) {
  // `obj.E = obj.E + fn` assigns the proxy back after the change; anything else is refused.
  if (!ToProxy(L, 3)) throw std::runtime_error("an event is changed with :Add(fn) and :Remove(fn)");
  return 0;
}

// Has to run before PushEventProxy, which reads the reference saved at the end. There is no __gc
// because a proxy's fields own nothing.
void InstallEventProxyMetatable(lua_State* L) {
  lua_createtable(L, 0, 4);
  lua_pushstring(L, "event");
  lua_setfield(L, -2, "__name");
  lua_createtable(L, 0, 2);
  lua_pushstring(L, "Add");
  lua_pushcclosure(L, &Guarded<&AddBody>, 1);
  lua_setfield(L, -2, "Add");
  lua_pushstring(L, "Remove");
  lua_pushcclosure(L, &Guarded<&RemoveBody>, 1);
  lua_setfield(L, -2, "Remove");
  lua_setfield(L, -2, "__index");
  // Upvalue 1 is the name Protect puts into messages, as in "bad argument #2 to '+'".
  lua_pushstring(L, "+");
  lua_pushcclosure(L, &Guarded<&AddBody>, 1);
  lua_setfield(L, -2, "__add");
  lua_pushstring(L, "-");
  lua_pushcclosure(L, &Guarded<&RemoveBody>, 1);
  lua_setfield(L, -2, "__sub");
  CoreOf(L)->eventProxyMetatable = luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace detail
}  // namespace vorlan::lua
