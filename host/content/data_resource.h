#pragma once
// The game's lookup tables by short name, loaded once per boot from the data configuration
// lists (during the vital-asset load) and replaced by a later load. Main thread only.
#include <array>
#include <memory>
#include <string_view>

#include "engine/core/task.h"
#include "host/content/data_config.h"

namespace vorlan {

class DataResource {
 public:
  // The resource config lists, in load order; each is "Assets/DataConfig/" + name + ".asset".
  static constexpr std::array<std::string_view, 6> kResourceConfigLists{
      "UIPrefabConfig", "SceneConfig", "IslandPrefabConfig", "ImageFileConfig", "AudioFileConfig", "ElementViewConfig"};

  // List name -> map. Read it with FindConfigMap (or find): a list not loaded has no entry.
  static inline StringMap<std::shared_ptr<ResConfigMap>> ConfigMap;
  // Null until a load has built them.
  static inline std::shared_ptr<TextResConfigMap> TextAssetMap;
  static inline std::shared_ptr<vorlan::ElementNameMap> ElementNameMap;
  static inline std::shared_ptr<vorlan::ElementUIConfigMap> ElementUIConfigMap;

  // True when every list was loaded; a missing list ends the load with false at once (the
  // lists after it stay as they were).
  static engine::Task<bool> LoadDataConfig();

  // The map of that list, or null when it was not loaded.
  static ResConfigMap* FindConfigMap(std::string_view listName) {
    auto it = ConfigMap.find(listName);
    return it == ConfigMap.end() ? nullptr : it->second.get();
  }

  static void ResetForTests();
};

}  // namespace vorlan
