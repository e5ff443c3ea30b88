#pragma once
// UIOutline: outlines the graphic on its object in one pass of the "UI/Outline" shader. As a
// mesh modifier it grows every triangle by OutlineWidth on each side, stretches uv0 to match
// (the picture keeps its size on screen) and passes the triangle's texture rectangle in uv1
// (minimum) and uv2 (maximum), so the shader samples around a glyph without reaching its
// neighbours on the atlas.
//
// The graphic renders with one material the outline owns, made once (from the graphic's own
// "UI/Outline" material, else from the shader) and reused by every SetWidth and SetColor, so
// labels that shared a material keep their own colours. A rebuild of the UI glyph atlas marks
// the graphic's mesh to be made again at the next canvas update (a label is laid out again),
// with no disable or enable of anything. Main thread only.
#include <glm/glm.hpp>

#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/graphic.h"

namespace vorlan {

class UIOutline : public engine::Behaviour, public engine::IMeshModifier {
 public:
  static constexpr int kMaxWidth = 8;

  glm::vec4 OutlineColor{1.0f, 1.0f, 1.0f, 1.0f};
  int OutlineWidth = 0;
  std::string_view TypeName() const override { return "UIOutline"; }

  // Widths outside 0..kMaxWidth change nothing.
  void SetWidth(int width);
  void SetColor(const glm::vec4& color);
  const glm::vec4& color() const { return OutlineColor; }

  void ModifyMesh(engine::VertexHelper& vh) override;
  // The atlas was rebuilt since the last canvas update.
  bool textureChanged() const { return textureChanged_; }
  // The material the outline gave its graphic (null before the first initialisation).
  const std::shared_ptr<engine::Material>& outlineMaterial() const { return material_; }

  // Grows a triangle list (three vertices a triangle) by the width; exposed for the benchmark.
  static void ProcessVertices(std::vector<engine::UIVertex>& triangles, float width);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Initialise();
  void OnAtlasRebuilt() { textureChanged_ = true; }
  void OnWillRenderCanvases();

  std::shared_ptr<engine::Material> material_;
  bool textureChanged_ = false;
  int atlasListener_ = 0;
  int renderListener_ = 0;
};

}  // namespace vorlan
