#pragma once
// Asset references in scene and template descriptions: {"guid": "<GUID>"} (null or an empty
// GUID: no reference).
#include <memory>

#include "engine/content/asset_reference.h"
#include "engine/serial/component_registry.h"

namespace engine {

template <>
struct FieldCodec<std::shared_ptr<AssetReference>> {
  static bool Read(const rapidjson::Value& v, LoadContext&, std::shared_ptr<AssetReference>& out) {
    if (v.IsNull()) {
      out = nullptr;
      return true;
    }
    if (!v.IsObject()) return false;
    auto guid = v.FindMember("guid");
    if (guid == v.MemberEnd() || !guid->value.IsString()) return false;
    out = guid->value.GetStringLength() ? std::make_shared<AssetReference>(guid->value.GetString()) : nullptr;
    return true;
  }
};

}  // namespace engine
