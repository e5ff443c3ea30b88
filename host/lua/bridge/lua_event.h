#pragma once
// Events that scripts add Lua functions to and remove them from:
//   Lua:  obj.OnLogin:Add(fn)   obj.OnLogin:Remove(fn)   (or obj.OnLogin = obj.OnLogin + fn / - fn)
//   C++:  OnLogin.Invoke(userId, ok);
// Handlers run in the order they were added. A handler added during an Invoke runs from the
// next Invoke; one removed during an Invoke is not called any more. Main thread only.
#include <cstddef>
#include <vector>

#include "host/lua/bridge/lua_stack.h"

namespace vorlan::lua {

class EventBase {
 public:
  void Add(LuaFunction handler);
  // Removes the first handler that is the same Lua function; nothing when absent.
  void Remove(const LuaFunction& handler);
  void Clear();
  std::size_t size() const;

 protected:
  struct DispatchScope {
    EventBase& event;
    explicit DispatchScope(EventBase& e) : event(e) { ++event.dispatching_; }
    ~DispatchScope();
  };
  std::vector<LuaFunction> handlers_;
  int dispatching_ = 0;
  bool holes_ = false;
};

namespace detail {
// What an event hands its Lua handlers for one argument: engine objects and pointers cross as
// handles, plain host values (event payloads) as Lua-owned copies, since a handler may keep
// the value after the event has returned.
template <typename T>
decltype(auto) EventArgument(const T& value) {
  if constexpr (requires { Stack<T>::kClassBox; } && !kIsEngineObject<T> && std::is_copy_constructible_v<T>) {
    return T(value);
  } else {
    return (value);
  }
}
}  // namespace detail

template <typename... A>
class Event : public EventBase {
 public:
  // Calls every handler; the first Lua error stops the rest and is thrown as LuaError.
  void Invoke(const A&... args) {
    DispatchScope scope(*this);
    const std::size_t count = handlers_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (handlers_[i].valid()) handlers_[i].template Call<void>(detail::EventArgument(args)...);
    }
  }
};

}  // namespace vorlan::lua
