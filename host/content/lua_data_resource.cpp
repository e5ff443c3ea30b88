// Map entries and maps are shared by their owner (the table that holds them), so scripts hold
// them as weak handles: a table replaced by a later load reads as null. Maps a script assigns
// are copied into the table; their entries stay shared with the script's copy.
#include "host/content/lua_data_resource.h"

#include <algorithm>

#include "host/content/data_resource.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_engine.h"

namespace vorlan {
namespace {

using lua::LuaFunction;
using lua::Weak;

// An empty share gives an empty handle, so a lookup that finds nothing needs no branch of its own
// in the getters below.
template <typename T>
Weak<T> WeakOf(const std::shared_ptr<T>& p) {
  return Weak<T>{p};
}
// Gives each map type a free function whose address can be registered as its Count property.
template <typename M>
std::size_t CountOf(const M& m) {
  return m.Count();
}
// Null in, null out: this is how assigning nil from a script clears a table in the setters below.
template <typename T>
std::shared_ptr<T> CopyOrNull(const T* value) {
  return value ? std::make_shared<T>(*value) : nullptr;
}

// --- engine::AssetReference ---
const std::string& ReferenceGuid(const engine::AssetReference& r) { return r.AssetGUID(); }
bool ReferenceKeyIsValid(const engine::AssetReference& r) { return r.RuntimeKeyIsValid(); }
std::string ReferenceText(const engine::AssetReference& r) { return r.ToString(); }
bool ReferenceIsValid(const engine::AssetReference& r) { return r.IsValid(); }
bool ReferenceIsDone(const engine::AssetReference& r) { return r.IsDone(); }

// --- entries ---
Weak<engine::AssetReference> EntryReference(const ResConfig& c) { return WeakOf(c.assetReference); }
// The other entry may be nil; it is passed on as a null pointer and ResConfig::Equals decides the
// answer.
bool EntryEquals(const ResConfig& self, const ResConfig* other) { return ResConfig::Equals(&self, other); }
// Returns a fresh {x, y} each time, so changing an element of it in a script leaves the config as
// it was; the whole table has to be assigned back.
std::vector<float> UiOffset(const ElementUIConfig& c) { return {c.offset.x, c.offset.y}; }
void SetUiOffset(ElementUIConfig& c, std::vector<float> offset) {
  // Checked before anything is written, so a bad table leaves the old offset in place: {12, 8}
  // sets x to 12 and y to 8, {12} raises the error. A Lua property assignment passes object, key
  // and value, hence argument 3.
  if (offset.size() != 2) throw lua::ArgError(3, "{x, y}");
  c.offset = {offset[0], offset[1]};
}

// --- lists ---
std::size_t ListCount(const ResConfigList& l) { return l.resConfigList.size(); }
// The list stores a copy, so later changes to the script's shortName don't reach it; the asset
// reference is a shared pointer and stays common to both.
void ListAdd(ResConfigList& l, const ResConfig& c) { l.resConfigList.push_back(c); }
// Two tests can end in nil: the asset is not a DataAsset, or its data is not a ResConfigList.
// Otherwise the script gets its own copy, and adding to it leaves the asset's list unchanged.
std::optional<ResConfigList> ListFromAsset(const LuaAsset& asset) {
  auto data = std::dynamic_pointer_cast<engine::DataAsset>(asset.asset);
  const ResConfigList* list = data ? data->As<ResConfigList>() : nullptr;
  if (!list) return std::nullopt;
  return *list;
}

// --- maps ---
Weak<ResConfig> ResGetConfig(const ResConfigMap& m, std::string_view name) { return WeakOf(m.GetShared(name)); }
// The map receives a new entry of its own. To change an entry already in the map, a script edits
// the handle from GetConfig, not the object it passed here.
void ResSet(ResConfigMap& m, const ResConfig& c) { m.Set(std::make_shared<ResConfig>(c)); }
Weak<ResPathConfig> TextGetConfig(const TextResConfigMap& m, std::string_view name) {
  return WeakOf(m.GetShared(name));
}
// Copied into a string, so the result doesn't depend on the map's storage.
std::string ResourceName(const ElementNameMap& m, std::string_view elementName) {
  return std::string(m.GetResourceName(elementName));
}
Weak<ElementUIConfig> UiGetConfig(const ElementUIConfigMap& m, std::string_view name) {
  return WeakOf(m.GetShared(name));
}

// --- DataResource ---
void LoadDataConfig(LuaFunction callback) {
  engine::Task<bool> load = DataResource::LoadDataConfig();
  // The continuation holds a copy of the task because it reads the outcome after this function has
  // returned. Failed is asked first, so a failed load gives false without its Result being read.
  load.Then([load, fn = std::move(callback)] { fn.CallLogged(!load.Failed() && load.Result()); });
}
// Nil when the list was not loaded; reading never adds an entry.
Weak<ResConfigMap> GetConfigMap(std::string_view listName) {
  // find is given the string_view directly, so ConfigMap has to keep a lookup that accepts one
  // without building a string.
  auto it = DataResource::ConfigMap.find(listName);
  return it == DataResource::ConfigMap.end() ? Weak<ResConfigMap>{} : WeakOf(it->second);
}
// Nil removes the list's map.
void SetConfigMap(std::string listName, const ResConfigMap* map) {
  if (map) {
    // The copy is made before the old map is replaced, so a script may pass back the very map it
    // read under this name.
    DataResource::ConfigMap.insert_or_assign(std::move(listName), CopyOrNull(map));
  } else if (auto it = DataResource::ConfigMap.find(listName); it != DataResource::ConfigMap.end()) {
    // Erased, not set to null, because ConfigMapNames would go on listing a name with a null map.
    DataResource::ConfigMap.erase(it);
  }
}
// Names from kResourceConfigLists come first, in that array's order and only when present; other
// names follow in the map's own order. With A, B, C in the array and A, C, X in the map the result
// is A, C, X.
std::vector<std::string> ConfigMapNames() {
  std::vector<std::string> names;
  for (std::string_view n : DataResource::kResourceConfigLists)
    if (DataResource::ConfigMap.contains(n)) names.emplace_back(n);
  for (const auto& [n, map] : DataResource::ConfigMap)
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  return names;
}
Weak<TextResConfigMap> TextAssetMap() { return WeakOf(DataResource::TextAssetMap); }
// Replaces the whole table with a copy, or clears it on nil; the two setters below work the same
// way.
void SetTextAssetMap(const TextResConfigMap* m) { DataResource::TextAssetMap = CopyOrNull(m); }
// The unqualified ElementNameMap is the type, while DataResource::ElementNameMap is the static
// share of the loaded map.
Weak<ElementNameMap> ElementNames() { return WeakOf(DataResource::ElementNameMap); }
void SetElementNames(const ElementNameMap* m) { DataResource::ElementNameMap = CopyOrNull(m); }
Weak<ElementUIConfigMap> ElementUi() { return WeakOf(DataResource::ElementUIConfigMap); }
void SetElementUi(const ElementUIConfigMap* m) { DataResource::ElementUIConfigMap = CopyOrNull(m); }

}  // namespace

// A property given one function is read-only, as assetReference is; a second function is its
// setter, as with offset. TextResConfigMap and ElementUIConfigMap are registered without a
// constructor, so a script assigns a map it was handed, or nil.
void RegisterDataResourceLuaClasses(lua::LuaEnv& env) {
  env.Class<engine::AssetReference>("Engine.AssetReference")
      .Property<&ReferenceGuid>("AssetGUID")
      .Method<&ReferenceKeyIsValid>("RuntimeKeyIsValid")
      .Method<&ReferenceIsValid>("IsValid")
      .Property<&ReferenceIsDone>("IsDone")
      .Method<&ReferenceText>("ToString");
  env.Class<ResConfig>("ResConfig")
      .Constructor<>()
      .Field<&ResConfig::shortName>("shortName")
      .Property<&EntryReference>("assetReference")
      .Method<&EntryEquals>("Equals");
  env.Class<ResPathConfig>("ResPathConfig")
      .Base<ResConfig>()
      .Constructor<>()
      .Field<&ResPathConfig::path>("path");
  env.Class<ElementUIConfig>("ElementUIConfig")
      .Constructor<>()
      .Field<&ElementUIConfig::name>("name")
      .Field<&ElementUIConfig::scale>("scale")
      .Property<&UiOffset, &SetUiOffset>("offset");
  env.Class<ResConfigList>("ResConfigList")
      .Constructor<>()
      .StaticMethod<&ListFromAsset>("FromAsset")
      .Property<&ListCount>("Count")
      .Field<&ResConfigList::resConfigList>("resConfigList")
      .Method<&ListAdd>("Add");
  env.Class<ResConfigMap>("ResConfigMap")
      .Constructor<const ResConfigList&, std::string_view>()
      .Method<&ResGetConfig>("GetConfig")
      .Method<&ResSet>("Set")
      .Property<&CountOf<ResConfigMap>>("Count");
  env.Class<TextResConfigMap>("TextResConfigMap")
      .Method<&TextGetConfig>("GetConfig")
      .Property<&CountOf<TextResConfigMap>>("Count");
  env.Class<ElementNameMap>("ElementNameMap")
      .Constructor<>()
      .Method<&ResourceName>("GetResourceName")
      .Method<&ElementNameMap::Set>("Set")
      .Property<&CountOf<ElementNameMap>>("Count");
  env.Class<ElementUIConfigMap>("ElementUIConfigMap")
      .Method<&UiGetConfig>("GetConfigByName")
      .Property<&CountOf<ElementUIConfigMap>>("Count");
  // The three single tables are properties, while the maps by list name need an argument and so
  // use the GetConfigMap and SetConfigMap pair.
  env.Class<DataResource>("DataResource")
      .StaticMethod<&LoadDataConfig>("LoadDataConfig")
      .StaticMethod<&GetConfigMap>("GetConfigMap")
      .StaticMethod<&SetConfigMap>("SetConfigMap")
      .StaticProperty<&ConfigMapNames>("ConfigMapNames")
      .StaticProperty<&TextAssetMap, &SetTextAssetMap>("TextAssetMap")
      .StaticProperty<&ElementNames, &SetElementNames>("ElementNameMap")
      .StaticProperty<&ElementUi, &SetElementUi>("ElementUIConfigMap");
}

}  // namespace vorlan
