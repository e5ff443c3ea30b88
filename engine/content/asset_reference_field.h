#pragma once
// Asset references in scene and template descriptions: {"guid": "<GUID>"} (null or an empty
// GUID: no reference). Assets themselves: {"asset": "<address>"} into a std::shared_ptr<const T>
// field, T an asset class or the value type of a data asset; the content system loads them before
// it instantiates the template (a missing one, or one of another type, is a bad value).
#include <memory>

#include "engine/content/asset_reference.h"
#include "engine/content/assets.h"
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

template <typename T>
struct FieldCodec<std::shared_ptr<const T>> {
  static bool Read(const rapidjson::Value& v, LoadContext& ctx, std::shared_ptr<const T>& out) {
    if (v.IsNull()) {
      out = nullptr;
      return true;
    }
    if (!v.IsObject() || !v.HasMember("asset") || !v["asset"].IsString()) return false;
    auto asset = std::static_pointer_cast<Asset>(ctx.FindAsset(v["asset"].GetString()));
    if (!asset) return false;
    if constexpr (std::is_base_of_v<Asset, T>) {
      out = std::dynamic_pointer_cast<const T>(asset);
    } else {
      auto data = std::dynamic_pointer_cast<const DataAsset>(asset);
      const T* value = data ? data->template As<T>() : nullptr;
      out = value ? std::shared_ptr<const T>(data, value) : nullptr;  // shares the asset's life
    }
    return out != nullptr;
  }
};

// The same for a field of a non-const asset pointer (a texture a component writes into blocks).
template <typename T>
struct FieldCodec<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T> && !std::is_const_v<T>>> {
  static bool Read(const rapidjson::Value& v, LoadContext& ctx, std::shared_ptr<T>& out) {
    std::shared_ptr<const T> asset;
    if (!FieldCodec<std::shared_ptr<const T>>::Read(v, ctx, asset)) return false;
    out = std::const_pointer_cast<T>(asset);  // assets are shared, not copied
    return true;
  }
};

}  // namespace engine
