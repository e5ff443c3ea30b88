#pragma once
// Registered types of data assets. A data asset file is {"type": name, "value": {...}}; the
// registered reader fills a new T from "value". Register at start-up, main thread.
#include <rapidjson/document.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "engine/content/assets.h"

namespace engine {

class DataAssetTypes {
 public:
  using Reader = std::function<std::shared_ptr<DataAsset>(const rapidjson::Value& value, std::string* error)>;

  // read(value, out, error) fills out; false rejects the asset.
  template <typename T>
  static void Register(const std::string& typeName,
                       std::function<bool(const rapidjson::Value&, T&, std::string*)> read) {
    Readers()[typeName] = [typeName, read = std::move(read)](const rapidjson::Value& v, std::string* error)
        -> std::shared_ptr<DataAsset> {
      auto value = std::make_shared<T>();
      if (!read(v, *value, error)) return nullptr;
      return std::make_shared<DataAsset>(typeName, std::type_index(typeid(T)), std::static_pointer_cast<void>(value));
    };
  }
  static bool IsRegistered(const std::string& typeName) { return Readers().contains(typeName); }
  // Reads a data asset file; null with the reason.
  static std::shared_ptr<DataAsset> Read(std::string_view json, std::string* error = nullptr);

 private:
  static std::map<std::string, Reader>& Readers() {
    static std::map<std::string, Reader> readers;
    return readers;
  }
};

}  // namespace engine
