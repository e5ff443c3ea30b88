#pragma once
#include <cstdint>
// Element pictures on the board (ElementSprite, a sprite in the world) and in UI windows
// (ElementInUI, a UI image), and the mesh-based FilledSpriteRenderer.
//
// Both element views resolve an element name through the element name map and the
// "ImageFileConfig" map (reward names shortened, "_pr" and "ep_" dropped, name-map chains followed
// until a name repeats), load the picture, place and scale it by the element's UI configuration
// and, with doColorAnim, fade it in from transparent over 0.1 s. When loads overlap, the picture
// of the latest request is shown. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/core/scene_object.h"
#include "engine/render/material_property_block.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/image.h"
#include "host/content/data_config.h"

namespace vorlan {

// The element name's picture configuration, or null; *resourceName is the name it was found
// under (the last name looked up when none). `tag` prefixes the error lines.
std::shared_ptr<ResConfig> ResolveElementConfig(std::string_view elementName, std::string_view tag,
                                                std::string* resourceName, bool* mapMissing = nullptr);

class ElementSprite : public engine::Behaviour {
 public:
  using Callback = std::function<void()>;
  static constexpr float ELEMENT_BASE_SIZE = 1.0f;
  static constexpr float ELEMENT_BASE_SCALE = 0.7f;

  engine::Ref<engine::SpriteRenderer> content;
  bool UseConfigScaleAll = false;

  void Init(std::string_view elementName, bool doColorAnim, Callback callback);
  void UpdateShow();
  const std::optional<ElementUIConfig>& config() const { return m_config; }
  std::string_view TypeName() const override { return "ElementSprite"; }

 private:
  std::optional<ElementUIConfig> m_config;
  std::string m_resGUID;  // the latest request's picture
  std::uint64_t m_request = 0;  // counts Init calls: only the latest one's answer is shown
};

class ElementInUI : public engine::Behaviour {
 public:
  using Callback = std::function<void()>;
  static constexpr float ELEMENT_BASE_SIZE = 100.0f;
  static constexpr float ELEMENT_BASE_SCALE = 0.7f;

  engine::Ref<engine::Image> content;
  bool UseConfigScaleAll = false;

  void Init(std::string_view elementName, bool doColorAnim, Callback callback);
  void UpdateShow();
  void SetUseConfigScaleAll(bool flag) { UseConfigScaleAll = flag; }
  bool bLoading() const { return m_loading; }
  std::string_view TypeName() const override { return "ElementInUI"; }

 private:
  bool m_loading = false;
  std::optional<ElementUIConfig> m_config;
  std::shared_ptr<ResConfig> currentConfig;
  std::string m_resGUID;
};

// A sprite drawn as a mesh with fill settings: Horizontal (origin 0 left, 1 right), Vertical
// (0 bottom, 1 top) and Radial360 (a fan from the centre starting at origin 0 bottom, 1 right,
// 2 top, 3 left). Fill 0 or nothing to show removes the filter's mesh. The mesh is rebuilt
// after the frame's updates when marked dirty.
class FilledSpriteRenderer : public engine::Behaviour {
 public:
  using FillMethod = engine::Image::FillMethod;
  glm::vec4 m_color{1.0f};
  FillMethod m_fillMethod = FillMethod::Horizontal;
  int m_fillOrigin = 0;
  bool m_fillClockwise = true;
  float m_fillAmount = 1.0f;

  const std::shared_ptr<engine::Sprite>& sprite() const { return m_sprite; }
  void SetSprite(std::shared_ptr<engine::Sprite> sprite);
  const std::shared_ptr<engine::Material>& material() const { return m_material; }
  void SetMaterial(std::shared_ptr<engine::Material> material);
  void SetVerticesDirty() { m_verticesDirty = true; }
  void SetColorDirty() { m_colorDirty = true; }
  // What LateUpdate does: rebuild when dirty, else rewrite the colours when those are dirty.
  void Refresh();
  const std::shared_ptr<engine::Mesh>& ownMesh() const { return m_mesh; }
  std::string_view TypeName() const override { return "FilledSpriteRenderer"; }

  // Set in descriptions.
  std::shared_ptr<engine::Sprite> m_sprite;
  std::shared_ptr<engine::Material> m_material;

 protected:
  void Awake() override;
  void LateUpdate() override { Refresh(); }

 private:
  engine::MeshFilter* filter();
  void ApplyTextures();
  void Rebuild();
  // Writes the fill's geometry into the scratch arrays; the number of vertices and indices.
  void BuildFill(const engine::Bounds& v, const engine::Bounds& uv, int& vertexCount, int& indexCount) const;

  bool m_verticesDirty = true;
  bool m_colorDirty = true;
  engine::Ref<engine::MeshFilter> m_filter;
  engine::Ref<engine::MeshRenderer> m_renderer;
  std::shared_ptr<engine::Mesh> m_mesh;
  engine::MaterialPropertyBlock m_block;

  // Shared scratch: a quad, or a fan of up to 8 triangles.
  static inline glm::vec3 s_positions[9];
  static inline glm::vec2 s_uvs[9];
  static inline int s_indices[24];
};

}  // namespace vorlan
