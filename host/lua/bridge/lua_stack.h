#pragma once
// Conversions between C++ values and the Lua stack: Stack<T>::Is (for overload choice),
// Stack<T>::Get (throws ArgError on a value of the wrong kind) and Stack<T>::Push.
//
// Numbers, booleans and strings convert without heap allocation (strings as std::string_view
// refer to the Lua string on the stack). Registered classes cross as boxes: engine objects as
// weak handles (a destroyed object reads as null), other host objects as plain pointers, and
// values returned by value as Lua-owned copies.
#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "host/lua/bridge/lua_core.h"
#include "host/lua/bridge/lua_ref.h"

namespace vorlan::lua {

namespace detail {

template <typename T>
inline constexpr bool kIsEngineObject = std::is_base_of_v<engine::Object, std::remove_cv_t<T>>;

const ClassInfo* FindDynamicClass(lua_State* L, const std::type_info& type);

// Pooled classes declare UseWatch(): a watch on their use counter (see Box::Checked).
template <typename T>
concept Pooled = requires(const T& object) {
  { object.UseWatch() } -> std::convertible_to<std::weak_ptr<const std::uint64_t>>;
};

template <typename T>
void PushObject(lua_State* L, T* object) {
  using U = std::remove_cv_t<T>;
  if (!object) {
    lua_pushnil(L);
    return;
  }
  U* p = const_cast<U*>(object);
  const ClassInfo* cls = nullptr;
  void* typed = p;
  if constexpr (std::is_polymorphic_v<U>) {
    if (typeid(*p) != typeid(U)) {
      cls = FindDynamicClass(L, typeid(*p));
      if (cls) typed = dynamic_cast<void*>(p);
    }
  }
  if (!cls) cls = FindClass<U>(L);
  if constexpr (kIsEngineObject<U>) {
    if (!cls) cls = CoreOf(L)->objectClass;
    if (!cls) ThrowUnregistered(typeid(U).name());
    PushHandle(L, *cls, p->Id());
  } else {
    if (!cls) ThrowUnregistered(typeid(U).name());
    if constexpr (Pooled<U>) {
      PushChecked(L, *cls, typed, p->UseWatch());
    } else {
      PushPointer(L, *cls, typed);
    }
  }
}

// The object at `index` as a T (null for nil or a destroyed object); throws ArgError when the
// value is not a T.
template <typename T>
T* GetObject(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return nullptr;
  const ClassInfo& target = ClassOf<std::remove_cv_t<T>>(L);
  Box* box = ToBox(L, index);
  if (!box) throw ArgError(index, target.name);
  void* p = ResolveBox(*box);
  if (!CastTo(box->cls, p, &target)) throw ArgError(index, target.name);
  return static_cast<T*>(p);
}

template <typename T>
bool IsObject(lua_State* L, int index, bool allowNil) {
  if (lua_isnoneornil(L, index)) return allowNil;
  const ClassInfo* target = FindClass<std::remove_cv_t<T>>(L);
  Box* box = ToBox(L, index);
  if (!box || !target) return false;
  void* p = nullptr;
  return CastTo(box->cls, p, target);
}

template <typename T>
void* NewOwned(lua_State* L, const ClassInfo& cls) {
  static_assert(alignof(T) <= alignof(lua_Number) || alignof(T) <= 8, "over-aligned value type");
  return PushOwnedStorage(L, cls);
}

}  // namespace detail

// Registered classes (by reference or value).
template <typename T>
struct Stack {
  static constexpr bool kClassBox = true;
  static bool Is(lua_State* L, int i) { return detail::IsObject<T>(L, i, false); }
  static T& Get(lua_State* L, int i) {
    T* p = detail::GetObject<T>(L, i);
    if (!p) throw ArgError(i, detail::ClassOf<T>(L).name);
    return *p;
  }
  static void Push(lua_State* L, const T& value) {
    if constexpr (std::is_copy_constructible_v<T>) {
      void* storage = detail::NewOwned<T>(L, detail::ClassOf<T>(L));
      new (storage) T(value);
      detail::CommitOwned(L, storage);
    } else {
      static_assert(sizeof(T) == 0, "a non-copyable class crosses by pointer");
    }
  }
  static void Push(lua_State* L, T&& value)
    requires(!std::is_lvalue_reference_v<T>)
  {
    void* storage = detail::NewOwned<T>(L, detail::ClassOf<T>(L));
    new (storage) T(std::move(value));
    detail::CommitOwned(L, storage);
  }
};

template <typename T>
struct Stack<T*> {
  static bool Is(lua_State* L, int i) { return detail::IsObject<T>(L, i, true); }
  static T* Get(lua_State* L, int i) { return detail::GetObject<T>(L, i); }
  static void Push(lua_State* L, T* p) { detail::PushObject(L, p); }
};

template <typename T>
struct Stack<engine::Ref<T>> {
  static bool Is(lua_State* L, int i) { return detail::IsObject<T>(L, i, true); }
  static engine::Ref<T> Get(lua_State* L, int i) { return engine::Ref<T>(detail::GetObject<T>(L, i)); }
  static void Push(lua_State* L, const engine::Ref<T>& r) { detail::PushObject(L, r.Get()); }
};

template <>
struct Stack<bool> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
};

template <typename T>
  requires(std::integral<T> && !std::same_as<T, bool>)
struct Stack<T> {
  static bool Is(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TNUMBER) return false;
    int ok = 0;
    lua_tointegerx(L, i, &ok);
    return ok != 0;
  }
  static T Get(lua_State* L, int i) {
    int ok = 0;
    const lua_Integer v = lua_tointegerx(L, i, &ok);
    if (!ok) throw ArgError(i, "integer");
    if constexpr (!std::is_same_v<T, lua_Integer>) {
      if (!std::in_range<T>(v)) [[unlikely]] ThrowOutOfRange(i);
    }
    return static_cast<T>(v);
  }
  [[noreturn]] static void ThrowOutOfRange(int i) {
    throw ArgError(i, "integer between " + std::to_string(std::numeric_limits<T>::min()) + " and " +
                          std::to_string(std::numeric_limits<T>::max()));
  }
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

template <std::floating_point T>
struct Stack<T> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i) {
    int ok = 0;
    const lua_Number v = lua_tonumberx(L, i, &ok);
    if (!ok) throw ArgError(i, "number");
    return static_cast<T>(v);
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
};

template <typename T>
  requires std::is_enum_v<T>
struct Stack<T> {
  static bool Is(lua_State* L, int i) { return Stack<lua_Integer>::Is(L, i); }
  static T Get(lua_State* L, int i) { return static_cast<T>(Stack<lua_Integer>::Get(L, i)); }
  static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
};

namespace detail {
inline bool IsStringLike(lua_State* L, int i) {
  const int t = lua_type(L, i);
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}
// nil reads as an empty string; other non-strings are refused.
inline std::string_view GetStringView(lua_State* L, int i) {
  if (lua_isnoneornil(L, i)) return {};
  if (!IsStringLike(L, i)) throw ArgError(i, "string");
  std::size_t len = 0;
  const char* s = lua_tolstring(L, i, &len);
  return {s, len};
}
}  // namespace detail

template <>
struct Stack<std::string_view> {
  static bool Is(lua_State* L, int i) { return detail::IsStringLike(L, i); }
  static std::string_view Get(lua_State* L, int i) { return detail::GetStringView(L, i); }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<std::string> {
  static bool Is(lua_State* L, int i) { return detail::IsStringLike(L, i); }
  static std::string Get(lua_State* L, int i) { return std::string(detail::GetStringView(L, i)); }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
};

template <>
struct Stack<const char*> {
  static bool Is(lua_State* L, int i) { return detail::IsStringLike(L, i) || lua_isnil(L, i); }
  static const char* Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return nullptr;
    if (!detail::IsStringLike(L, i)) throw ArgError(i, "string");
    return lua_tostring(L, i);
  }
  static void Push(lua_State* L, const char* v) {
    if (v) {
      lua_pushstring(L, v);
    } else {
      lua_pushnil(L);
    }
  }
};

template <>
struct Stack<std::nullptr_t> {
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i); }
  static std::nullptr_t Get(lua_State*, int) { return nullptr; }
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

// Byte arrays travel as Lua strings.
template <>
struct Stack<std::vector<std::uint8_t>> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_isnil(L, i); }
  static std::vector<std::uint8_t> Get(lua_State* L, int i) {
    const std::string_view s = detail::GetStringView(L, i);
    return {s.begin(), s.end()};
  }
  static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
};

// Other vectors travel as sequences (tables indexed from 1).
template <typename T>
struct Stack<std::vector<T>> {
  static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnil(L, i); }
  static std::vector<T> Get(lua_State* L, int i) {
    std::vector<T> out;
    if (lua_isnoneornil(L, i)) return out;
    if (!lua_istable(L, i)) throw ArgError(i, "table");
    const int abs = lua_absindex(L, i);
    const lua_Unsigned n = lua_rawlen(L, abs);
    out.reserve(n);
    for (lua_Unsigned k = 1; k <= n; ++k) {
      detail::StackGuard guard(L);
      lua_rawgeti(L, abs, static_cast<lua_Integer>(k));
      out.push_back(Stack<T>::Get(L, -1));
    }
    return out;
  }
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer k = 1;
    for (const T& item : v) {
      Stack<T>::Push(L, item);
      lua_rawseti(L, -2, k++);
    }
  }
};

// Maps travel as tables keyed by the map's keys (std::map, std::unordered_map, and a vector of
// (key, value) pairs, which reads back in key order). Keys and values read as their Stack<T>
// does (a number key of a string map reads as its text); other kinds are refused.
namespace detail {
template <typename K, typename V, typename Add>
void ReadTable(lua_State* L, int i, Add add) {
  if (lua_isnoneornil(L, i)) return;
  if (!lua_istable(L, i)) throw ArgError(i, "table");
  const int abs = lua_absindex(L, i);
  StackGuard guard(L);
  lua_pushnil(L);
  while (lua_next(L, abs) != 0) {
    // Copies of key and value are converted, so lua_next still sees the key as it was.
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -2);
    if (!Stack<K>::Is(L, -2) || lua_isnil(L, -2)) throw ArgError(i, "table with keys of another kind");
    if (!Stack<V>::Is(L, -1)) throw ArgError(i, "table with values of another kind");
    add(Stack<K>::Get(L, -2), Stack<V>::Get(L, -1));
    lua_pop(L, 3);
  }
}
template <typename M>
void PushTable(lua_State* L, const M& map) {
  lua_createtable(L, 0, static_cast<int>(map.size()));
  for (const auto& [key, value] : map) {
    Stack<std::remove_cvref_t<decltype(key)>>::Push(L, key);
    Stack<std::remove_cvref_t<decltype(value)>>::Push(L, value);
    lua_rawset(L, -3);
  }
}
template <typename M>
struct MapStack {
  static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnil(L, i); }
  static M Get(lua_State* L, int i) {
    M out;
    ReadTable<typename M::key_type, typename M::mapped_type>(
        L, i, [&out](auto key, auto value) { out.insert_or_assign(std::move(key), std::move(value)); });
    return out;
  }
  static void Push(lua_State* L, const M& map) { PushTable(L, map); }
};
}  // namespace detail

template <typename K, typename V, typename C, typename A>
struct Stack<std::map<K, V, C, A>> : detail::MapStack<std::map<K, V, C, A>> {};
template <typename K, typename V, typename H, typename E, typename A>
struct Stack<std::unordered_map<K, V, H, E, A>> : detail::MapStack<std::unordered_map<K, V, H, E, A>> {};
template <typename K, typename V>
struct Stack<std::vector<std::pair<K, V>>> {
  static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnil(L, i); }
  static std::vector<std::pair<K, V>> Get(lua_State* L, int i) {
    std::vector<std::pair<K, V>> out;
    detail::ReadTable<K, V>(L, i, [&out](K key, V value) { out.emplace_back(std::move(key), std::move(value)); });
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  }
  static void Push(lua_State* L, const std::vector<std::pair<K, V>>& pairs) { detail::PushTable(L, pairs); }
};

template <>
struct Stack<LuaRef> {
  static bool Is(lua_State*, int) { return true; }
  static LuaRef Get(lua_State* L, int i) { return LuaRef(L, i); }
  static void Push(lua_State* L, const LuaRef& r) { r.Push(L); }
};

template <>
struct Stack<LuaFunction> {
  static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnoneornil(L, i); }
  static LuaFunction Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (!lua_isfunction(L, i)) throw ArgError(i, "function");
    return LuaFunction(L, i);
  }
  static void Push(lua_State* L, const LuaFunction& r) { r.Push(L); }
};

template <>
struct Stack<LuaTable> {
  static bool Is(lua_State* L, int i) { return lua_istable(L, i) || lua_isnoneornil(L, i); }
  static LuaTable Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return {};
    if (!lua_istable(L, i)) throw ArgError(i, "table");
    return LuaTable(L, i);
  }
  static void Push(lua_State* L, const LuaTable& r) { r.Push(L); }
};

// A host object shared through std::shared_ptr by its owner (an event source, say), handed to
// Lua without a share in it: the script holds a weak handle, and once the owner drops the
// object every read of it gives null (IsNull is true, members are refused).
template <typename T>
struct Weak {
  std::weak_ptr<T> object;
};

template <typename T>
struct Stack<Weak<T>> {
  static bool Is(lua_State* L, int i) { return detail::IsObject<T>(L, i, true); }
  static void Push(lua_State* L, const Weak<T>& value) {
    const std::shared_ptr<T> object = value.object.lock();
    if (!object) {
      lua_pushnil(L);
      return;
    }
    using U = std::remove_cv_t<T>;
    U* p = const_cast<U*>(object.get());
    void* typed = p;
    const detail::ClassInfo* cls = nullptr;
    if constexpr (std::is_polymorphic_v<U>) {
      if (typeid(*p) != typeid(U)) {  // a registered derived kind shows its own members
        cls = detail::FindDynamicClass(L, typeid(*p));
        if (cls) typed = dynamic_cast<void*>(p);
      }
    }
    if (!cls) cls = &detail::ClassOf<U>(L);
    detail::PushWeak(L, *cls, std::shared_ptr<void>(object, typed));
  }
};

// A host object handed over for keeps: Lua holds it and deletes it when the handle is collected.
template <typename T>
struct Stack<std::unique_ptr<T>> {
  static void Push(lua_State* L, std::unique_ptr<T> value) {
    if (!value) {
      lua_pushnil(L);
      return;
    }
    void* typed = value.get();
    detail::PushShared(L, detail::ClassOf<T>(L), std::shared_ptr<void>(std::shared_ptr<T>(std::move(value)), typed));
  }
};

// Argument view of a parameter type: `const std::string&` reads as std::string, `T&` of a
// registered class as the object itself.
template <typename A>
using Arg = Stack<std::remove_cv_t<std::remove_reference_t<A>>>;

// How a parameter of a bound function reads its argument: as Stack<T>, except that a bool
// parameter takes only booleans (a result or table value of Lua reads as its truth instead).
template <typename T>
struct ParamStack : Stack<T> {};
template <>
struct ParamStack<bool> {
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TBOOLEAN) throw ArgError(i, "boolean");
    return lua_toboolean(L, i) != 0;
  }
};
template <typename A>
using Param = ParamStack<std::remove_cv_t<std::remove_reference_t<A>>>;

namespace detail {

template <typename T>
struct IsTuple : std::false_type {};
template <typename... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};
template <typename A, typename B>
struct IsTuple<std::pair<A, B>> : std::true_type {};

// Pushes a value, returning how many stack slots it took (tuples spread out).
template <typename V>
int PushValue(lua_State* L, V&& value) {
  using D = std::remove_cvref_t<V>;
  if constexpr (IsTuple<D>::value) {
    // Items of a returned tuple are pushed as values (never as references into the temporary),
    // left to right.
    return std::apply(
        [L](auto&&... items) {
          int n = 0;
          ((n += PushValue(L, std::forward<decltype(items)>(items))), ...);
          return n;
        },
        std::forward<V>(value));
  } else if constexpr (std::is_array_v<D>) {
    lua_pushstring(L, value);
    return 1;
  } else if constexpr (requires { Stack<D>::kClassBox; } && std::is_lvalue_reference_v<V>) {
    // An existing object crosses by reference (handle or pointer), never as a copy.
    PushObject(L, &value);
    return 1;
  } else {
    Stack<D>::Push(L, std::forward<V>(value));
    return 1;
  }
}

template <typename T>
constexpr int ResultCount() {
  if constexpr (std::is_void_v<T>) {
    return 0;
  } else if constexpr (IsTuple<T>::value) {
    return static_cast<int>(std::tuple_size_v<T>);
  } else {
    return 1;
  }
}

template <typename R, std::size_t... I>
R GetTuple(lua_State* L, int first, std::index_sequence<I...>) {
  return R(Stack<std::tuple_element_t<I, R>>::Get(L, first + static_cast<int>(I))...);
}

template <typename R>
R GetResult(lua_State* L, int first) {
  if constexpr (IsTuple<R>::value) {
    return GetTuple<R>(L, first, std::make_index_sequence<std::tuple_size_v<R>>{});
  } else {
    return Stack<R>::Get(L, first);
  }
}

// Pushes the arguments of a call; when one cannot be pushed, restores the stack to `base` first.
template <typename... A>
void PushArguments(lua_State* L, int base, A&&... args) {
  try {
    (PushValue(L, std::forward<A>(args)), ...);
  } catch (...) {
    lua_settop(L, base);
    throw;
  }
}

void LogLuaError(const LuaError& error);

}  // namespace detail

template <typename R, typename... A>
R LuaFunction::Call(A&&... args) const {
  CallBatch batch(StateOrThrow());
  return CallIn<R>(batch, std::forward<A>(args)...);
}

template <typename R, typename... A>
R LuaFunction::CallIn(const CallBatch& batch, A&&... args) const {
  lua_State* L = batch.state();
  if (StateOrThrow() != L) ThrowOtherState();
  // The handler is on top; a successful call leaves the stack so, a failed one restores it.
  const int base = batch.handlerIndex();
  assert(lua_gettop(L) == base && lua_tocfunction(L, base) == &detail::TracebackHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  detail::PushArguments(L, base, std::forward<A>(args)...);
  detail::PCallOrThrow(L, static_cast<int>(sizeof...(A)), detail::ResultCount<R>(), base, base);
  if constexpr (!std::is_void_v<R>) {
    detail::StackGuard guard(L, base);
    return detail::GetResult<R>(L, base + 1);
  }
}

template <typename... A>
bool LuaFunction::CallLogged(A&&... args) const {
  if (!valid()) return false;
  try {
    Call<void>(std::forward<A>(args)...);
    return true;
  } catch (const LuaError& e) {
    detail::LogLuaError(e);
  } catch (const std::exception& e) {
    detail::LogLuaError(LuaError(e.what(), {}));
  }
  return false;
}

namespace detail {
int GetFieldThunk(lua_State* L);  // (t, k) -> t[k]
int SetFieldThunk(lua_State* L);  // (t, k, v) -> t[k] = v
}  // namespace detail

template <typename T, typename K>
T LuaTable::Get(const K& key) const {
  lua_State* L = StateOrThrow();
  detail::StackGuard guard(L);
  lua_pushcfunction(L, &detail::TracebackHandler);
  lua_pushcfunction(L, &detail::GetFieldThunk);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  detail::PushValue(L, key);
  detail::PCallOrThrow(L, 2, 1, guard.top + 1, guard.top);
  return Stack<T>::Get(L, -1);
}

template <typename K, typename V>
void LuaTable::Set(const K& key, const V& value) const {
  lua_State* L = StateOrThrow();
  detail::StackGuard guard(L);
  lua_pushcfunction(L, &detail::TracebackHandler);
  lua_pushcfunction(L, &detail::SetFieldThunk);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  detail::PushValue(L, key);
  detail::PushValue(L, value);
  detail::PCallOrThrow(L, 3, 0, guard.top + 1, guard.top);
}

template <typename K>
LuaFunction LuaTable::GetFunction(const K& key) const {
  lua_State* L = StateOrThrow();
  detail::StackGuard guard(L);
  lua_pushcfunction(L, &detail::TracebackHandler);
  lua_pushcfunction(L, &detail::GetFieldThunk);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  detail::PushValue(L, key);
  detail::PCallOrThrow(L, 2, 1, guard.top + 1, guard.top);
  if (!lua_isfunction(L, -1)) return {};
  return LuaFunction(L, -1);
}

template <typename T, typename K>
T LuaTable::RawGet(const K& key) const {
  lua_State* L = StateOrThrow();
  detail::StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  detail::PushValue(L, key);
  lua_rawget(L, -2);
  return Stack<T>::Get(L, -1);
}

template <typename K, typename V>
void LuaTable::RawSet(const K& key, const V& value) const {
  lua_State* L = StateOrThrow();
  detail::StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  detail::PushValue(L, key);
  detail::PushValue(L, value);
  lua_rawset(L, -3);
}

}  // namespace vorlan::lua
