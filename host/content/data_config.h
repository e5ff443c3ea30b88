#pragma once
// The game's data configuration tables: entries that name assets by short name, the list
// assets that carry them (data assets, read by the readers registered here) and the lookup
// maps built from the lists. Lookups take string views and allocate nothing when they hit.
// Main thread only.
#include <glm/glm.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/content/asset_reference.h"

namespace vorlan {

// Heterogeneous lookup: a map keyed by std::string is searched with a std::string_view.
// operator() is deliberately not noexcept: libstdc++ then keeps each node's hash, so a find
// compares hashes before strings and never hashes a stored key again while walking a bucket.
struct StringViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <typename V>
using StringMap = std::unordered_map<std::string, V, StringViewHash, std::equal_to<>>;

// One named asset. The reference object is shared: copies of an entry refer to the same one.
struct ResConfig {
  std::string shortName;
  std::shared_ptr<engine::AssetReference> assetReference;

  // Both absent, or both present with equal short names and the very same reference object.
  static bool Equals(const ResConfig* a, const ResConfig* b);
  friend bool operator==(const ResConfig& a, const ResConfig& b) { return Equals(&a, &b); }
};

// One named text file with its path.
struct ResPathConfig : ResConfig {
  std::string path;
};

struct ElementNameMapConfig {
  std::string elementName;
  std::string resourceName;
};

// How an element's image is placed when shown in the UI.
struct ElementUIConfig {
  std::string name;
  float scale = 1.0f;
  glm::vec2 offset{0.0f, 0.0f};
};

template <typename Entry>
struct ConfigList {
  std::vector<Entry> resConfigList;
};
using ResConfigList = ConfigList<ResConfig>;
using TextResConfigList = ConfigList<ResPathConfig>;

struct ElementNameMapConfigList {
  std::vector<ElementNameMapConfig> Configs;
};
struct ElementUIConfigList {
  std::vector<ElementUIConfig> Configs;
};

// Short name -> entry. A duplicate short name keeps the first entry and logs one error naming
// the list and the name.
// The warnings of a lookup that finds nothing.
void WarnNoConfig(std::string_view name);
void WarnNoUiConfig(std::string_view elementName);

template <typename Entry>
class ConfigMapOf {
 public:
  ConfigMapOf() = default;
  ConfigMapOf(const ConfigList<Entry>& list, std::string_view listName);

  // The entry, or null with the warning "no config for: " + name.
  Entry* GetConfig(std::string_view name) const { return GetShared(name).get(); }
  const std::shared_ptr<Entry>& GetShared(std::string_view name) const {
    auto it = map_.find(name);
    if (it != map_.end()) [[likely]]
      return it->second;
    WarnNoConfig(name);
    return kNone;
  }
  // Adds or replaces the entry under its short name.
  void Set(std::shared_ptr<Entry> entry);
  std::size_t Count() const { return map_.size(); }

 private:
  static inline const std::shared_ptr<Entry> kNone;
  StringMap<std::shared_ptr<Entry>> map_;
};

class ResConfigMap : public ConfigMapOf<ResConfig> {
 public:
  using ConfigMapOf::ConfigMapOf;
};
class TextResConfigMap : public ConfigMapOf<ResPathConfig> {
 public:
  using ConfigMapOf::ConfigMapOf;
};

// Board element name -> resource name.
class ElementNameMap {
 public:
  ElementNameMap() = default;
  ElementNameMap(const ElementNameMapConfigList& list, std::string_view listName);
  // The mapped resource name, or elementName itself when it has no mapping.
  std::string_view GetResourceName(std::string_view elementName) const {
    auto it = map_.find(elementName);
    return it == map_.end() ? elementName : std::string_view(it->second);
  }
  void Set(std::string elementName, std::string resourceName);
  std::size_t Count() const { return map_.size(); }

 private:
  StringMap<std::string> map_;
};

class ElementUIConfigMap {
 public:
  ElementUIConfigMap() = default;
  ElementUIConfigMap(const ElementUIConfigList& list, std::string_view listName);
  // The entry, or null with the warning "piece config in ui not found:" + name.
  ElementUIConfig* GetConfigByName(std::string_view elementName) const { return GetShared(elementName).get(); }
  const std::shared_ptr<ElementUIConfig>& GetShared(std::string_view elementName) const {
    auto it = map_.find(elementName);
    if (it != map_.end()) [[likely]]
      return it->second;
    WarnNoUiConfig(elementName);
    return kNone;
  }
  void Set(std::shared_ptr<ElementUIConfig> entry);
  std::size_t Count() const { return map_.size(); }

 private:
  static inline const std::shared_ptr<ElementUIConfig> kNone;
  StringMap<std::shared_ptr<ElementUIConfig>> map_;
};

// Registers the readers of the four list types with engine::DataAssetTypes ("ResConfigList",
// "TextResConfigList", "ElementNameMapConfigList", "ElementUIConfigList"). A reader refuses a
// malformed list whole, with the reason; it never throws. Repeating the call is harmless.
void RegisterDataConfigReaders();

}  // namespace vorlan
