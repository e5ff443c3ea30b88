/*
 * Turns JSON data assets into typed config lists and the lists into lookup maps.
 * RegisterDataConfigReaders hands one reader per list type to the engine and has to run before
 * such a list can be read through these readers. A reader passes through ReadArray to the
 * ReadEntry overload for its element type, and the first error travels back as text naming the
 * element. The map constructors keep the first of duplicate names, while Set replaces an entry.
 */
#include "host/content/data_config.h"

#include <rapidjson/document.h>

#include <utility>

#include "engine/content/data_asset_types.h"
#include "engine/core/log.h"

namespace vorlan {

bool ResConfig::Equals(const ResConfig* a, const ResConfig* b) {
  // Two null pointers are equal, and a null never equals an entry.
  if (!a || !b) return a == b;
  // The asset references are compared as shared pointers, so both entries must hold the same
  // reference object. Equal GUIDs in separate objects do not match.
  return a->shortName == b->shortName && a->assetReference == b->assetReference;
}

namespace {

void DuplicateError(std::string_view listName, std::string_view key) {
  engine::Log::Error("DataResource duplicate name in " + std::string(listName) + ": " + std::string(key) +
                     " (the first entry is kept)");
}

template <typename V>
void AddFirst(StringMap<V>& map, std::string_view listName, const std::string& key, V value) {
  // try_emplace leaves an existing entry as it is and reports false, so the later value is dropped
  // and only logged.
  if (!map.try_emplace(key, std::move(value)).second) DuplicateError(listName, key);
}

// ---- readers ----

using Json = rapidjson::Value;

// Always returns false, so a reader can record the reason and refuse in one statement. The error
// pointer may be null.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// The value must already be known to be a JSON object, because FindMember requires one. Callers
// check that first.
const Json* Member(const Json& object, const char* name) {
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// Reads a string member; "what" names the element for the error.
bool ReadString(const Json& object, const char* name, std::string& out, const std::string& what, std::string* error) {
  const Json* v = Member(object, name);
  if (!v || !v->IsString()) return Fail(error, what + ": " + name + " is not a string");
  // Copying by length keeps a string whole even if it contains a zero character.
  out.assign(v->GetString(), v->GetStringLength());
  return true;
}

bool ReadFloat(const Json& object, const char* name, float& out, const std::string& what, std::string* error) {
  const Json* v = Member(object, name);
  // Whole numbers pass as well, so 1 and 1.0 read the same.
  if (!v || !v->IsNumber()) return Fail(error, what + ": " + name + " is not a number");
  out = static_cast<float>(v->GetDouble());
  return true;
}

// An asset reference is {"guid": "<GUID>"}; an empty or missing GUID is an unset reference.
bool ReadReference(const Json& object, std::shared_ptr<engine::AssetReference>& out, const std::string& what,
                   std::string* error) {
  const Json* v = Member(object, "assetReference");
  if (!v || !v->IsObject()) return Fail(error, what + ": assetReference is not an object");
  std::string guid;
  if (const Json* g = Member(*v, "guid")) {
    if (!g->IsString()) return Fail(error, what + ": assetReference.guid is not a string");
    guid.assign(g->GetString(), g->GetStringLength());
  }
  // A reference object is made even when the GUID is empty, so an entry that was read successfully
  // never holds a null assetReference.
  out = std::make_shared<engine::AssetReference>(std::move(guid));
  return true;
}

bool ReadEntry(const Json& v, ResConfig& out, const std::string& what, std::string* error) {
  // The && stops at the first failure, so the error describes that member and is not overwritten
  // by a later one.
  return ReadString(v, "shortName", out.shortName, what, error) && ReadReference(v, out.assetReference, what, error);
}
bool ReadEntry(const Json& v, ResPathConfig& out, const std::string& what, std::string* error) {
  // The cast selects the ResConfig overload for the shared members. Without it the call would pick
  // this same overload and recurse without end.
  return ReadEntry(v, static_cast<ResConfig&>(out), what, error) && ReadString(v, "path", out.path, what, error);
}
bool ReadEntry(const Json& v, ElementNameMapConfig& out, const std::string& what, std::string* error) {
  return ReadString(v, "elementName", out.elementName, what, error) &&
         ReadString(v, "resourceName", out.resourceName, what, error);
}
bool ReadEntry(const Json& v, ElementUIConfig& out, const std::string& what, std::string* error) {
  if (!ReadString(v, "name", out.name, what, error) || !ReadFloat(v, "scale", out.scale, what, error)) return false;
  const Json* offset = Member(v, "offset");
  // The size is tested before the elements are indexed, since RapidJSON does not allow an index
  // past the end. An array of three numbers is refused, not cut short.
  if (!offset || !offset->IsArray() || offset->Size() != 2 || !(*offset)[0].IsNumber() || !(*offset)[1].IsNumber())
    return Fail(error, what + ": offset is not an array of two numbers");
  out.offset = {static_cast<float>((*offset)[0].GetDouble()), static_cast<float>((*offset)[1].GetDouble())};
  return true;
}

// Reads value[arrayName] into out; any malformed element refuses the whole list.
template <typename Entry>
bool ReadArray(const Json& value, const char* typeName, const char* arrayName, std::vector<Entry>& out,
               std::string* error) {
  const std::string list = std::string(typeName) + "." + arrayName;
  if (!value.IsObject()) return Fail(error, std::string(typeName) + ": value is not an object");
  const Json* array = Member(value, arrayName);
  if (!array || !array->IsArray()) return Fail(error, list + " is not an array");
  out.clear();
  out.reserve(array->Size());
  for (rapidjson::SizeType i = 0; i < array->Size(); ++i) {
    // Errors carry the position, for example "ResConfigList.resConfigList[3]: shortName is not a
    // string".
    const std::string what = list + "[" + std::to_string(i) + "]";
    const Json& element = (*array)[i];
    if (!element.IsObject()) return Fail(error, what + " is not an object");
    Entry entry;
    // The type of entry selects the ReadEntry overload, so a new list type needs an overload of
    // its own. Entries before the bad one are already in out, so a caller must not use out after
    // false.
    if (!ReadEntry(element, entry, what, error)) return false;
    out.push_back(std::move(entry));
  }
  return true;
}

// Readers must not throw (an exception would end the caller's load); an allocation failure
// refuses the list instead.
template <typename T, typename F>
void RegisterReader(const char* typeName, F read) {
  // The lambda keeps the typeName pointer and not a copy of the text, so the name must outlive the
  // registration. String literals do.
  engine::DataAssetTypes::Register<T>(typeName, [typeName, read](const Json& v, T& out, std::string* error) {
    try {
      return read(v, out, error);
    } catch (const std::exception& e) {
      return Fail(error, std::string(typeName) + ": " + e.what());
    }
  });
}

}  // namespace

// ---- maps ----

template <typename Entry>
ConfigMapOf<Entry>::ConfigMapOf(const ConfigList<Entry>& list, std::string_view listName) {
  map_.reserve(list.resConfigList.size());
  // Each map entry is a new copy, so the list can be destroyed afterwards. The copy still shares
  // its asset reference object with the list's entry.
  for (const Entry& e : list.resConfigList) AddFirst(map_, listName, e.shortName, std::make_shared<Entry>(e));
}

void WarnNoConfig(std::string_view name) { engine::Log::Warning("no config for: " + std::string(name)); }
void WarnNoUiConfig(std::string_view elementName) {
  engine::Log::Warning("piece config in ui not found:" + std::string(elementName));
}

template <typename Entry>
void ConfigMapOf<Entry>::Set(std::shared_ptr<Entry> entry) {
  if (!entry) return;
  // The key is copied out first because the next statement moves entry into the map. Changing
  // shortName on the stored entry later does not move it to another key.
  std::string key = entry->shortName;
  map_.insert_or_assign(std::move(key), std::move(entry));
}

// The member definitions are in this source file, so each entry type used elsewhere has to be
// instantiated here. A new type without such a line fails at link time.
template class ConfigMapOf<ResConfig>;
template class ConfigMapOf<ResPathConfig>;

ElementNameMap::ElementNameMap(const ElementNameMapConfigList& list, std::string_view listName) {
  map_.reserve(list.Configs.size());
  for (const auto& c : list.Configs) AddFirst(map_, listName, c.elementName, c.resourceName);
}

// Replaces an existing name without logging, unlike the constructor, which reports duplicates and
// keeps the first.
void ElementNameMap::Set(std::string elementName, std::string resourceName) {
  map_.insert_or_assign(std::move(elementName), std::move(resourceName));
}

ElementUIConfigMap::ElementUIConfigMap(const ElementUIConfigList& list, std::string_view listName) {
  map_.reserve(list.Configs.size());
  for (const auto& c : list.Configs) AddFirst(map_, listName, c.name, std::make_shared<ElementUIConfig>(c));
}

void ElementUIConfigMap::Set(std::shared_ptr<ElementUIConfig> entry) {
  // A null entry is ignored, so Set cannot be used to remove a name.
  if (!entry) return;
  std::string key = entry->name;
  map_.insert_or_assign(std::move(key), std::move(entry));
}

void RegisterDataConfigReaders() {
  // The first name is the one the reader is registered under, and the one given to ReadArray
  // appears only in error texts. The array name must match the JSON member exactly, case included:
  // "resConfigList" for the two resource lists and "Configs" for the two element lists.
  RegisterReader<ResConfigList>("ResConfigList", [](const Json& v, ResConfigList& out, std::string* error) {
    return ReadArray(v, "ResConfigList", "resConfigList", out.resConfigList, error);
  });
  RegisterReader<TextResConfigList>("TextResConfigList", [](const Json& v, TextResConfigList& out, std::string* error) {
    return ReadArray(v, "TextResConfigList", "resConfigList", out.resConfigList, error);
  });
  RegisterReader<ElementNameMapConfigList>(
      "ElementNameMapConfigList", [](const Json& v, ElementNameMapConfigList& out, std::string* error) {
        return ReadArray(v, "ElementNameMapConfigList", "Configs", out.Configs, error);
      });
  RegisterReader<ElementUIConfigList>("ElementUIConfigList",
                                      [](const Json& v, ElementUIConfigList& out, std::string* error) {
                                        return ReadArray(v, "ElementUIConfigList", "Configs", out.Configs, error);
                                      });
}

}  // namespace vorlan
