/*
 * Stores what registrations report and answers lookups by script name or C++ type. Classes and
 * enumerations are found by linear search. Class types stay as type_info until Spell resolves them
 * through NameOf, so a signature may mention a class registered later.
 */
#include "host/lua/bridge/lua_catalog.h"

namespace vorlan::lua {

ApiClass& ApiCatalog::ClassEntry(std::string_view fullName, const std::type_info& type) {
  for (ApiClass& cls : classes_) {
    // The first registration's type is kept; a repeated one under the same name ignores its type
    // argument.
    if (cls.name == fullName) return cls;
  }
  ApiClass& cls = classes_.emplace_back();
  cls.name = std::string(fullName);
  cls.type = &type;
  return cls;
}

void ApiCatalog::AddMember(ApiClass& cls, ApiMember member) {
  for (ApiMember& existing : cls.members) {
    // Replacing in place keeps the member's position; a static and an instance member may share a
    // name.
    if (existing.name == member.name && existing.isStatic == member.isStatic) {
      existing = std::move(member);
      return;
    }
  }
  cls.members.push_back(std::move(member));
}

void ApiCatalog::AddEnum(std::string_view fullName,
                         std::initializer_list<std::pair<const char*, lua_Integer>> entries) {
  ApiEnum e{std::string(fullName), {}};
  for (const auto& [name, value] : entries) e.entries.emplace_back(name, value);
  for (ApiEnum& existing : enums_) {
    if (existing.name == fullName) {
      existing = std::move(e);
      return;
    }
  }
  enums_.push_back(std::move(e));
}

const ApiClass* ApiCatalog::Find(std::string_view fullName) const {
  for (const ApiClass& cls : classes_) {
    if (cls.name == fullName) return &cls;
  }
  return nullptr;
}

std::string ApiCatalog::NameOf(const std::type_info& type) const {
  for (const ApiClass& cls : classes_) {
    if (*cls.type == type) return cls.name;
  }
  return {};
}

std::string ApiCatalog::Spell(const ApiType& type) const {
  std::string text = type.lua;
  if (type.cls) {
    text = NameOf(*type.cls);
    if (text.empty()) text = "userdata";  // a type handed over without a registration
  }
  // Array marks come before the nil mark: a nullable string of depth 1 gives "string[]?", while
  // "any" of depth 0 gets no mark since it already includes nil.
  for (int i = 0; i < type.arrayDepth; ++i) text += "[]";
  if (type.nullable && text != "any" && text != "nil") text += "?";
  return text;
}

namespace detail {
// Without a catalog a class can't be named, hence "table"; nullability is dropped.
std::string SpellPlain(const ApiType& type) {
  std::string text = type.cls ? "table" : type.lua;
  for (int i = 0; i < type.arrayDepth; ++i) text += "[]";
  return text;
}
}  // namespace detail

void SetCatalog(lua_State* L, ApiCatalog* catalog) { detail::CoreOf(L)->catalog = catalog; }
ApiCatalog* CatalogOf(lua_State* L) { return detail::CoreOf(L)->catalog; }

}  // namespace vorlan::lua
