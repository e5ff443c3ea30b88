/*
 * Loads the data configuration lists one after another and publishes each as a lookup map in
 * DataResource's static members. Every list goes through the same helper, which awaits the asset
 * and yields null unless it is a data asset holding the wanted list type. The first null ends the
 * load with false. Maps published before that point stay in place, so after a failed load new and
 * older tables can stand side by side.
 */
#include "host/content/data_resource.h"

#include <string>

#include "engine/content/assets.h"
#include "engine/core/log.h"
#include "host/content/addressable_loader.h"

namespace vorlan {
namespace {

std::string ListPath(std::string_view name) { return "Assets/DataConfig/" + std::string(name) + ".asset"; }

// The list held by the data asset at that address, or null when there is none (no asset, or
// one of another type). The loader keeps the asset loaded until its clean-up.
template <typename List>
engine::Task<std::shared_ptr<const List>> LoadList(std::string path) {
  engine::Task<AddressableLoader::AssetPtr> load = AddressableLoader::LoadAsset(std::move(path), engine::AssetType::DataAsset);
  AddressableLoader::AssetPtr asset = co_await load;
  auto data = std::dynamic_pointer_cast<engine::DataAsset>(asset);
  const List* list = data ? data->As<List>() : nullptr;
  if (!list) co_return nullptr;
  // The aliasing constructor makes a pointer that addresses the list inside the asset but shares
  // ownership of the whole asset, so the list stays valid for as long as the caller holds the
  // result.
  co_return std::shared_ptr<const List>(data, list);
}

}  // namespace

engine::Task<bool> DataResource::LoadDataConfig() {
  RegisterDataConfigReaders();
  const std::string elementNames = ListPath("ElementNameMapConfig");
  engine::Log::Info("DataResource loading " + elementNames);
  engine::Task<std::shared_ptr<const ElementNameMapConfigList>> names = LoadList<ElementNameMapConfigList>(elementNames);
  std::shared_ptr<const ElementNameMapConfigList> nameList = co_await names;
  if (!nameList) co_return false;
  // The map is built completely before the static pointer is assigned, so other code that runs
  // between two awaits sees the old map or the finished new one. The type needs its namespace here
  // because the member of the same name hides it inside the class.
  ElementNameMap = std::make_shared<vorlan::ElementNameMap>(*nameList, "ElementNameMapConfig");

  engine::Task<std::shared_ptr<const ElementUIConfigList>> ui = LoadList<ElementUIConfigList>(ListPath("ElementUIConfigList"));
  std::shared_ptr<const ElementUIConfigList> uiList = co_await ui;
  if (!uiList) co_return false;
  ElementUIConfigMap = std::make_shared<vorlan::ElementUIConfigMap>(*uiList, "ElementUIConfigList");

  for (std::string_view name : kResourceConfigLists) {
    const std::string path = ListPath(name);
    engine::Log::Info("DataResource loading " + path);
    engine::Task<std::shared_ptr<const ResConfigList>> load = LoadList<ResConfigList>(path);
    std::shared_ptr<const ResConfigList> list = co_await load;
    if (!list) co_return false;
    // A repeated load replaces the map under this name, so a raw pointer from FindConfigMap must
    // not be kept across a load.
    ConfigMap.insert_or_assign(std::string(name), std::make_shared<ResConfigMap>(*list, name));
  }

  engine::Task<std::shared_ptr<const TextResConfigList>> text = LoadList<TextResConfigList>(ListPath("TextAssetConfig"));
  std::shared_ptr<const TextResConfigList> textList = co_await text;
  if (!textList) co_return false;
  TextAssetMap = std::make_shared<TextResConfigMap>(*textList, "TextAssetConfig");
  co_return true;
}

void DataResource::ResetForTests() {
  ConfigMap.clear();
  TextAssetMap.reset();
  ElementNameMap.reset();
  ElementUIConfigMap.reset();
}

}  // namespace vorlan
