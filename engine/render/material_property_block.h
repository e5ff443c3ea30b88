/*
 * Stores named floats, vectors and textures in three separate maps, all written through one Set
 * template and looked up through one Find template. The maps know nothing of each other, so the
 * same name can hold a float and a texture at once.
 */
#pragma once
// Per-renderer shader values laid over its material's. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/content/assets.h"

namespace engine {

class MaterialPropertyBlock {
 public:
  void SetFloat(std::string_view name, float value) { Set(floats_, name, value); }
  void SetVector(std::string_view name, glm::vec4 value) { Set(vectors_, name, value); }
  void SetTexture(std::string_view name, std::shared_ptr<Texture2D> texture) { Set(textures_, name, std::move(texture)); }
  // Null when the block has no such value.
  const float* FindFloat(std::string_view name) const { return Find(floats_, name); }
  // The pointer aims into the map's own node: setting other names leaves it valid, Clear does not.
  const glm::vec4* FindVector(std::string_view name) const { return Find(vectors_, name); }
  const std::shared_ptr<Texture2D>* FindTexture(std::string_view name) const { return Find(textures_, name); }
  float GetFloat(std::string_view name) const { return FindFloat(name) ? *FindFloat(name) : 0.0f; }
  glm::vec4 GetVector(std::string_view name) const { return FindVector(name) ? *FindVector(name) : glm::vec4(0.0f); }
  // Null means either no entry or an entry holding a null texture; FindTexture tells the two
  // apart.
  std::shared_ptr<Texture2D> GetTexture(std::string_view name) const {
    return FindTexture(name) ? *FindTexture(name) : nullptr;
  }
  bool isEmpty() const { return floats_.empty() && vectors_.empty() && textures_.empty(); }
  void Clear() {
    floats_.clear();
    vectors_.clear();
    textures_.clear();
  }

 private:
  // Setting a name already present assigns in place (no allocation).
  template <typename Map, typename V>
  static void Set(Map& map, std::string_view name, V&& value) {
    // The maps compare with std::less<>, so this lookup takes the string_view as it is; a
    // std::string is built only for a new name.
    if (auto it = map.find(name); it != map.end()) {
      it->second = std::forward<V>(value);
      return;
    }
    map.emplace(std::string(name), std::forward<V>(value));
  }
  template <typename Map>
  static const typename Map::mapped_type* Find(const Map& map, std::string_view name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
  }
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, glm::vec4, std::less<>> vectors_;
  std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> textures_;
};

}  // namespace engine
