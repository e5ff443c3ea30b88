#pragma once
// std::optional<T> crosses as T or nil: nil (or nothing) reads as an empty optional, an empty
// result pushes nil.
#include <optional>

#include "host/lua/bridge/lua_catalog.h"
#include "host/lua/bridge/lua_stack.h"

namespace vorlan::lua {

template <typename T>
struct Stack<std::optional<T>> {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Stack<T>::Is(L, i); }
  static std::optional<T> Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Stack<T>::Get(L, i);
  }
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) {
      detail::PushValue(L, T(*v));  // a copy: an optional's value never crosses by reference
    } else {
      lua_pushnil(L);
    }
  }
};

namespace detail {
template <typename T>
struct ApiTypeOf<std::optional<T>> {
  static ApiType Get() {
    ApiType t = DescribeType<T>();
    t.nullable = true;
    return t;
  }
};
}  // namespace detail

}  // namespace vorlan::lua
