#pragma once
// What the registrations of an environment put before scripts, recorded by the registrations
// themselves: ClassBuilder notes every class, member, constructor and enumeration it adds into
// the catalog attached to the environment (none by default, so a game environment records
// nothing). Parameter and result types are derived at compile time from the member pointers;
// class types are named by the script name they were registered under, resolved when the
// catalog is read. The API documents and editor annotations are written from this catalog.
#include <lua5.4/lua.hpp>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/lua/bridge/lua_core.h"
#include "host/lua/bridge/lua_ref.h"

namespace engine {
template <typename T>
class Ref;
}

namespace vorlan::lua {

class EventBase;
template <typename... A>
class Event;

// A value as a script sees it: a Lua type ("string", "integer", ...) or a registered class.
struct ApiType {
  std::string lua;                       // for non-class values
  const std::type_info* cls = nullptr;   // a registered class (named when the catalog is read)
  int arrayDepth = 0;                    // sequences of the type ("T[]")
  bool nullable = false;                 // may be nil
};

struct ApiSignature {
  std::vector<ApiType> params;
  std::vector<ApiType> results;  // none for void; several for tuple results
};

enum class ApiKind { Operation, Property, Event };

struct ApiMember {
  std::string name;
  ApiKind kind = ApiKind::Operation;
  bool isStatic = false;
  bool readOnly = false;
  std::vector<ApiSignature> overloads;  // operations: one per overload
  ApiType type;                         // properties; events: the handler's parameters below
  std::vector<ApiType> eventParams;
};

struct ApiEnum {
  std::string name;  // full script name
  std::vector<std::pair<std::string, lua_Integer>> entries;
};

struct ApiClass {
  std::string name;
  const std::type_info* type = nullptr;
  const std::type_info* base = nullptr;
  std::vector<ApiSignature> constructors;
  std::vector<ApiMember> members;
  std::string note;  // shown under the class in the documentation
};

class ApiCatalog {
 public:
  // The class registered under fullName, created on first use (a repeated registration
  // extends the same entry).
  ApiClass& ClassEntry(std::string_view fullName, const std::type_info& type);
  // Adds a member, replacing one of the same name and staticness.
  void AddMember(ApiClass& cls, ApiMember member);
  void AddEnum(std::string_view fullName, std::initializer_list<std::pair<const char*, lua_Integer>> entries);

  const std::deque<ApiClass>& classes() const { return classes_; }
  const std::vector<ApiEnum>& enums() const { return enums_; }
  const ApiClass* Find(std::string_view fullName) const;
  // The script name of a registered C++ type, or empty.
  std::string NameOf(const std::type_info& type) const;
  // "string", "Engine.SceneObject?", "integer[]": the type as the documents spell it.
  std::string Spell(const ApiType& type) const;

 private:
  std::deque<ApiClass> classes_;  // entries stay put while later classes are added
  std::vector<ApiEnum> enums_;
};

// Attaches a catalog to the environment of L (null detaches).
void SetCatalog(lua_State* L, ApiCatalog* catalog);
ApiCatalog* CatalogOf(lua_State* L);

template <typename T>
struct Weak;

namespace detail {

template <typename T>
struct ApiTypeOf;

template <typename T>
ApiType DescribeType() {
  return ApiTypeOf<std::remove_cv_t<std::remove_reference_t<T>>>::Get();
}

inline ApiType LuaType(const char* name, bool nullable = false) { return ApiType{name, nullptr, 0, nullable}; }

template <typename T>
struct IsStdVector : std::false_type {};
template <typename T, typename A>
struct IsStdVector<std::vector<T, A>> : std::true_type {
  using Item = T;
};

// Maps (and vectors of key-value pairs) are described as "table<K, V>".
template <typename T>
struct MapTypes : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct MapTypes<std::map<K, V, C, A>> : std::true_type {
  using Key = K;
  using Value = V;
};
template <typename K, typename V, typename H, typename E, typename A>
struct MapTypes<std::unordered_map<K, V, H, E, A>> : std::true_type {
  using Key = K;
  using Value = V;
};
template <typename K, typename V>
struct MapTypes<std::vector<std::pair<K, V>>> : std::true_type {
  using Key = K;
  using Value = V;
};
// The text of a non-class type as a table's key or value ("table" spells a class one).
std::string SpellPlain(const ApiType& type);

template <typename T>
struct ApiTypeOf {
  static ApiType Get() {
    if constexpr (std::is_same_v<T, bool>) {
      return LuaType("boolean");
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      return LuaType("integer");
    } else if constexpr (std::is_floating_point_v<T>) {
      return LuaType("number");
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
      return LuaType("string");
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
      return LuaType("string", true);
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
      return LuaType("nil");
    } else if constexpr (std::is_same_v<T, LuaFunction>) {
      return LuaType("function", true);
    } else if constexpr (std::is_same_v<T, LuaTable>) {
      return LuaType("table", true);
    } else if constexpr (std::is_same_v<T, LuaRef>) {
      return LuaType("any");
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
      return LuaType("string");  // byte arrays travel as Lua strings
    } else if constexpr (MapTypes<T>::value) {
      return LuaType(("table<" + SpellPlain(DescribeType<typename MapTypes<T>::Key>()) + ", " +
                      SpellPlain(DescribeType<typename MapTypes<T>::Value>()) + ">")
                         .c_str());
    } else if constexpr (IsStdVector<T>::value) {
      ApiType item = DescribeType<typename IsStdVector<T>::Item>();
      ++item.arrayDepth;
      item.nullable = false;
      return item;
    } else if constexpr (std::is_pointer_v<T>) {
      ApiType t = DescribeType<std::remove_pointer_t<T>>();
      t.nullable = true;
      return t;
    } else if constexpr (std::is_array_v<T>) {
      return LuaType("string");
    } else {
      return ApiType{{}, &typeid(T), 0, false};
    }
  }
};
template <typename T>
struct ApiTypeOf<engine::Ref<T>> {
  static ApiType Get() { return ApiType{{}, &typeid(T), 0, true}; }
};
// Shared objects cross as weak handles to their class.
template <typename T>
struct ApiTypeOf<std::shared_ptr<T>> {
  static ApiType Get() { return ApiType{{}, &typeid(std::remove_cv_t<T>), 0, true}; }
};
template <typename T>
struct ApiTypeOf<std::unique_ptr<T>> {
  static ApiType Get() { return ApiType{{}, &typeid(std::remove_cv_t<T>), 0, true}; }
};
template <typename T>
struct ApiTypeOf<Weak<T>> {
  static ApiType Get() { return ApiType{{}, &typeid(std::remove_cv_t<T>), 0, true}; }
};

template <typename T>
struct ResultTypes {
  static std::vector<ApiType> Get() {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return {DescribeType<T>()};
    }
  }
};
template <typename... T>
struct ResultTypes<std::tuple<T...>> {
  static std::vector<ApiType> Get() { return {DescribeType<T>()...}; }
};
template <typename A, typename B>
struct ResultTypes<std::pair<A, B>> {
  static std::vector<ApiType> Get() { return {DescribeType<A>(), DescribeType<B>()}; }
};

template <typename... A>
std::vector<ApiType> ParamTypes(std::tuple<A...>*) {
  return {DescribeType<A>()...};
}

template <typename... A>
std::vector<ApiType> EventParamTypes(const Event<A...>*) {
  return {DescribeType<A>()...};
}
inline std::vector<ApiType> EventParamTypes(const EventBase*) { return {}; }

}  // namespace detail
}  // namespace vorlan::lua
