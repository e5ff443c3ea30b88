#pragma once
// Scenes and object templates described in JSON.
//
// Object: {"id": "a", "name": "A", "active": true, "tag": "MainCamera",
//          "position": [x, y, z], "rotation": [x, y, z, w], "scale": [x, y, z],
//          "components": [{"type": "Name", "enabled": true, "fields": {...}}],
//          "children": [ ...objects ]}
// Template: {"name": "T", "root": object}.  Scene: {"name": "S", "objects": [ ...objects ]}.
// Fields are set before the objects wake (Awake sees them). Main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/scene.h"

namespace engine {

class SceneObject;
class Transform;
struct DescriptionDoc;

class ObjectTemplate {
 public:
  // Parses a template; nothing (and *error set) when the text is not a valid template.
  static std::shared_ptr<const ObjectTemplate> Parse(std::string_view json, std::string_view name,
                                                     std::string* error = nullptr);
  static std::shared_ptr<const ObjectTemplate> LoadFile(const std::filesystem::path& file,
                                                        std::string* error = nullptr);
  ~ObjectTemplate();
  const std::string& name() const { return name_; }

  // Creates the object tree under parent (a root of the given or active scene when null).
  // Fields of the form {"asset": "<address>"} find their assets in `assets`.
  SceneObject* Instantiate(Transform* parent = nullptr, Scene* scene = nullptr,
                           const std::unordered_map<std::string, std::shared_ptr<void>>* assets = nullptr) const;
  // The addresses of every {"asset": "<address>"} field value, each once, in order of appearance.
  const std::vector<std::string>& AssetAddresses() const { return assetAddresses_; }

 private:
  ObjectTemplate() = default;
  std::string name_;
  std::unique_ptr<DescriptionDoc> doc_;
  std::vector<std::string> assetAddresses_;
};

class SceneDescription {
 public:
  static std::shared_ptr<const SceneDescription> Parse(std::string_view json, std::string_view name,
                                                       std::string* error = nullptr);
  static std::shared_ptr<const SceneDescription> LoadFile(const std::filesystem::path& file,
                                                          std::string* error = nullptr);
  ~SceneDescription();
  const std::string& name() const { return name_; }

  // Fills a scene with the described objects.
  void Build(Scene& scene) const;
  // A builder for SceneManager loads; keeps the description alive.
  static SceneBuilder Builder(std::shared_ptr<const SceneDescription> description);

 private:
  SceneDescription() = default;
  std::string name_;
  std::unique_ptr<DescriptionDoc> doc_;
};

// Loads a described scene through the scene manager (at the next frame's scene step).
void LoadSceneAsync(std::shared_ptr<const SceneDescription> description, LoadSceneMode mode,
                    SceneCallback done = {});

// Built-in resources: "<resources dir>/<path>.json" templates and scenes, loaded on demand.
class Resources {
 public:
  static std::shared_ptr<const ObjectTemplate> LoadTemplate(std::string_view path);
  static std::shared_ptr<const SceneDescription> LoadScene(std::string_view path);
  static std::filesystem::path PathOf(std::string_view path, std::string_view extension);
};

}  // namespace engine
