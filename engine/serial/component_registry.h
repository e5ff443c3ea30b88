#pragma once
// The registry of component types by name, with their serialised fields.
//
//   ComponentRegistry::Instance().Add<Spinner>("Spinner")
//       .Field("speed", &Spinner::speed)
//       .Field("target", &Spinner::target);   // Ref<SceneObject> or Ref<SomeComponent>
//
// Field values come from JSON: numbers, booleans, strings, arrays for vectors ([x, y, z]) and
// lists, and {"ref": "<id>"} for references to objects of the same file. A reference to any
// engine object (Ref<Object>) may name a component of that object by its type name:
// {"ref": "<id>", "component": "LuaComponent"} (the object's first component of that type).
// {"asset": "<address>"} names an asset that the loader brings in before instantiating
// (LoadContext::FindAsset; the content layer reads such fields). Main thread only.
#include <rapidjson/document.h>

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/scene_object.h"

namespace engine {

// Resolves file-local object ids while a scene or template is instantiated.
class LoadContext {
 public:
  SceneObject* FindObject(std::string_view id) const {
    auto it = objects_.find(std::string(id));
    return it == objects_.end() ? nullptr : it->second;
  }
  void AddObject(std::string id, SceneObject* object) { objects_[std::move(id)] = object; }
  const std::string& source() const { return source_; }
  void SetSource(std::string source) { source_ = std::move(source); }
  // Assets by address, loaded before instantiation (an engine::Asset behind each pointer).
  using AssetMap = std::unordered_map<std::string, std::shared_ptr<void>>;
  void SetAssets(const AssetMap* assets) { assets_ = assets; }
  std::shared_ptr<void> FindAsset(std::string_view address) const {
    if (!assets_) return nullptr;
    auto it = assets_->find(std::string(address));
    return it == assets_->end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string, SceneObject*> objects_;
  std::string source_;
  const AssetMap* assets_ = nullptr;
};

template <typename T, typename Enable = void>
struct FieldCodec;  // specialised below: static bool Read(const rapidjson::Value&, LoadContext&, T&)

template <>
struct FieldCodec<bool> {
  static bool Read(const rapidjson::Value& v, LoadContext&, bool& out) {
    if (!v.IsBool()) return false;
    out = v.GetBool();
    return true;
  }
};
template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static bool Read(const rapidjson::Value& v, LoadContext&, T& out) {
    if (!v.IsNumber()) return false;
    if constexpr (std::is_floating_point_v<T>) {
      out = static_cast<T>(v.GetDouble());
    } else {
      if (!v.IsInt64()) return false;
      out = static_cast<T>(v.GetInt64());
    }
    return true;
  }
};
template <typename T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
  static bool Read(const rapidjson::Value& v, LoadContext&, T& out) {
    if (!v.IsInt()) return false;
    out = static_cast<T>(v.GetInt());
    return true;
  }
};
template <>
struct FieldCodec<std::string> {
  static bool Read(const rapidjson::Value& v, LoadContext&, std::string& out) {
    if (!v.IsString()) return false;
    out.assign(v.GetString(), v.GetStringLength());
    return true;
  }
};
template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
  static bool Read(const rapidjson::Value& v, LoadContext&, glm::vec<N, float, glm::defaultp>& out) {
    if (!v.IsArray() || v.Size() != static_cast<rapidjson::SizeType>(N)) return false;
    for (int i = 0; i < N; ++i) {
      if (!v[i].IsNumber()) return false;
      out[i] = static_cast<float>(v[i].GetDouble());
    }
    return true;
  }
};
template <typename T>
struct FieldCodec<std::vector<T>> {
  static bool Read(const rapidjson::Value& v, LoadContext& ctx, std::vector<T>& out) {
    if (!v.IsArray()) return false;
    std::vector<T> items(v.Size());
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
      if (!FieldCodec<T>::Read(v[i], ctx, items[i])) return false;
    out = std::move(items);
    return true;
  }
};
template <typename T>
struct FieldCodec<Ref<T>> {
  static bool Read(const rapidjson::Value& v, LoadContext& ctx, Ref<T>& out) {
    if (v.IsNull()) {
      out = nullptr;
      return true;
    }
    if (!v.IsObject() || !v.HasMember("ref") || !v["ref"].IsString()) return false;
    SceneObject* object = ctx.FindObject(v["ref"].GetString());
    if (!object) return false;
    if constexpr (std::is_same_v<T, SceneObject>) {
      out = object;
    } else if constexpr (std::is_same_v<T, Transform>) {
      out = &object->transform();
    } else {
      out = object->GetComponent<T>();
    }
    return true;
  }
};

template <>
struct FieldCodec<Ref<Object>> {
  static bool Read(const rapidjson::Value& v, LoadContext& ctx, Ref<Object>& out) {
    if (v.IsNull()) {
      out = nullptr;
      return true;
    }
    if (!v.IsObject() || !v.HasMember("ref") || !v["ref"].IsString()) return false;
    SceneObject* object = ctx.FindObject(v["ref"].GetString());
    if (!object) return false;
    if (!v.HasMember("component")) {
      out = object;
      return true;
    }
    if (!v["component"].IsString()) return false;
    const std::string_view type(v["component"].GetString(), v["component"].GetStringLength());
    for (const auto& component : object->components()) {
      if (component->TypeName() == type) {
        out = component.get();
        return true;
      }
    }
    return false;
  }
};

struct FieldInfo {
  std::string name;
  std::function<bool(Component&, const rapidjson::Value&, LoadContext&)> read;
};

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  const FieldInfo* FindField(std::string_view field) const {
    for (const auto& f : fields)
      if (f.name == field) return &f;
    return nullptr;
  }
};

template <typename T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& type) : type_(type) {}
  template <typename F>
  TypeBuilder& Field(std::string name, F T::*member) {
    type_.fields.push_back(FieldInfo{std::move(name), [member](Component& c, const rapidjson::Value& v, LoadContext& ctx) {
                                       return FieldCodec<F>::Read(v, ctx, static_cast<T&>(c).*member);
                                     }});
    return *this;
  }
  // A field read by a custom function (for values kept in another form).
  TypeBuilder& Custom(std::string name, std::function<bool(T&, const rapidjson::Value&, LoadContext&)> read) {
    type_.fields.push_back(FieldInfo{std::move(name), [read = std::move(read)](Component& c, const rapidjson::Value& v,
                                                                               LoadContext& ctx) {
                                       return read(static_cast<T&>(c), v, ctx);
                                     }});
    return *this;
  }

 private:
  ComponentType& type_;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Instance();

  // Registers (or replaces) a component type; T must be default-constructible.
  template <typename T>
  TypeBuilder<T> Add(std::string name) {
    ComponentType& type = types_[name];
    type.name = name;
    type.create = [] { return std::unique_ptr<Component>(new T()); };
    type.fields.clear();
    return TypeBuilder<T>(type);
  }
  const ComponentType* Find(std::string_view name) const {
    auto it = types_.find(std::string(name));
    return it == types_.end() ? nullptr : &it->second;
  }
  std::vector<std::string> Names() const;

 private:
  std::unordered_map<std::string, ComponentType> types_;
};

}  // namespace engine
