/*
 * Builds the outline in two places: material properties here, and geometry in ModifyMesh.
 * Initialise is the shared path of Start, SetWidth and SetColor; it puts material_ on the graphic,
 * writes colour and width to it and marks the mesh dirty, so that ModifyMesh runs again with the
 * new width. ModifyMesh passes the triangles through one scratch list and ProcessVertices. Between
 * OnEnable and OnDisable two listeners work as a pair: the atlas one only raises textureChanged_,
 * and the canvas one acts on it before the next render.
 */
#include "host/ui/ui_outline.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/shader.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/ui_fonts.h"

namespace vorlan {
namespace {

// Lengths below this count as zero, which keeps the divisions below from producing infinities or
// NaN.
constexpr float kTiny = 1e-5f;

glm::vec2 Normalised(glm::vec2 v) {
  const float length = glm::length(v);
  return length < kTiny ? glm::vec2(0.0f) : v / length;
}

// uv change per unit of a side, times the side's sign; a side too short to measure counts 0.
glm::vec2 UvPerUnit(glm::vec2 uvSide, glm::vec2 side) {
  const float length = glm::length(side);
  return length < kTiny ? glm::vec2(0.0f) : uvSide / length;
}

// The scratch triangle list every outline shares (main thread only).
std::vector<engine::UIVertex>& Scratch() {
  // Static, so its capacity is kept from mesh to mesh. A caller must be done with it before
  // another outline fills it.
  static std::vector<engine::UIVertex> list;
  return list;
}

}  // namespace

void UIOutline::SetWidth(int width) {
  if (width < 0 || width > kMaxWidth) return;
  OutlineWidth = width;
  Initialise();
}

void UIOutline::SetColor(const glm::vec4& color) {
  OutlineColor = color;
  Initialise();
}

void UIOutline::Start() { Initialise(); }

void UIOutline::OnEnable() {
  // An id of 0 means not registered, so enabling twice adds no second listener. The lambdas
  // capture this, which is why OnDisable has to remove them.
  if (!atlasListener_) atlasListener_ = engine::UiFonts::AddAtlasRebuiltListener([this] { OnAtlasRebuilt(); });
  if (!renderListener_)
    renderListener_ = engine::Canvas::AddWillRenderCanvasesListener([this] { OnWillRenderCanvases(); });
}

void UIOutline::OnDisable() {
  engine::UiFonts::RemoveAtlasRebuiltListener(atlasListener_);
  engine::Canvas::RemoveWillRenderCanvasesListener(renderListener_);
  atlasListener_ = renderListener_ = 0;
}

void UIOutline::Initialise() {
  auto* graphic = sceneObject().GetComponent<engine::Graphic>();
  if (!graphic) {
    engine::Log::Error("[Others][UIOutline]No Graphic Component!");
    return;
  }
  // Skipped when the graphic already renders with material_; a colour or width change then only
  // updates its properties. If the shader was not found, material_ stays null and the next call
  // tries again.
  if (graphic->material() != material_ || !material_) {
    // The first time: an instance of the graphic's own outline material, else a new one. Later
    // times (the graphic was given another material) reuse the one made then.
    if (!material_) {
      const auto& current = graphic->material();
      if (current && current->shader == engine::kUiOutlineShader)
        material_ = engine::InstantiateMaterial(*current);
      else if (auto shader = engine::Shader::Find(engine::kUiOutlineShader))
        material_ = engine::CreateMaterial(*shader);
    }
    graphic->SetMaterial(material_);
  }
  if (!graphic->material()) {
    engine::Log::Error("[Others][UIOutline]No Material!");
    return;
  }
  if (graphic->material()->shader != engine::kUiOutlineShader) {
    engine::Log::Error("[Others][UIOutline]Shader is Not UI/Outline");
    return;
  }
  // The canvas must send uv1 and uv2 for the shader to receive the texture rectangle. The flags
  // are OR-ed in so that channels others asked for stay on.
  if (engine::Canvas* canvas = graphic->canvas())
    canvas->additionalShaderChannels = canvas->additionalShaderChannels |
                                       engine::AdditionalCanvasShaderChannels::TexCoord1 |
                                       engine::AdditionalCanvasShaderChannels::TexCoord2;
  material_->SetVector("_OutlineColor", OutlineColor);
  material_->SetFloat("_OutlineWidth", static_cast<float>(OutlineWidth));
  graphic->SetVerticesDirty();
}

void UIOutline::OnWillRenderCanvases() {
  if (!textureChanged_) return;
  // Cleared before the layout, so a rebuild raised during it sets the flag again and is handled at
  // the next update.
  textureChanged_ = false;
  // The glyphs moved on the atlas: a label is laid out again, any graphic's mesh made again.
  if (auto* label = sceneObject().GetComponent<engine::RichTextLabel>())
    label->ForceMeshUpdate();
  else if (auto* graphic = sceneObject().GetComponent<engine::Graphic>())
    graphic->SetVerticesDirty();
}

void UIOutline::ModifyMesh(engine::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  auto& list = Scratch();
  vh.GetUIVertexStream(list);
  ProcessVertices(list, static_cast<float>(OutlineWidth));
  vh.AddUIVertexTriangleStream(list);
}

void UIOutline::ProcessVertices(std::vector<engine::UIVertex>& triangles, float w) {
  const std::size_t count = triangles.size();
  // One or two vertices left over at the end are not touched.
  for (std::size_t i = 0; i + 3 <= count; i += 3) {
    engine::UIVertex* v = &triangles[i];
    const glm::vec2 p1(v[0].position), p2(v[1].position), p3(v[2].position);
    const glm::vec2 t1(v[0].uv0), t2(v[1].uv0), t3(v[2].uv0);
    const glm::vec2 lo = glm::min(glm::min(p1, p2), p3), hi = glm::max(glm::max(p1, p2), p3);
    const glm::vec2 centre = (lo + hi) * 0.5f;

    glm::vec2 triX, triY, uvX, uvY;
    // The more horizontal of the first two sides serves as x, the other as y. The side p3 to p1 is
    // not used, so in a glyph's triangles it should be the diagonal.
    if (std::abs(Normalised(p2 - p1).x) > std::abs(Normalised(p3 - p2).x)) {
      triX = p2 - p1, triY = p3 - p2, uvX = t2 - t1, uvY = t3 - t2;
    } else {
      triX = p3 - p2, triY = p2 - p1, uvX = t3 - t2, uvY = t2 - t1;
    }
    // The sign turns the rate into uv change per unit rightwards (upwards for perY), whichever way
    // the side runs.
    const glm::vec2 perX = UvPerUnit(uvX, triX) * (triX.x > 0.0f ? 1.0f : -1.0f);
    const glm::vec2 perY = UvPerUnit(uvY, triY) * (triY.y > 0.0f ? 1.0f : -1.0f);
    // Taken before the loop stretches uv0, so the shader gets the original rectangle.
    const glm::vec2 uvMin = glm::min(glm::min(t1, t2), t3), uvMax = glm::max(glm::max(t1, t2), t3);

    for (int k = 0; k < 3; ++k) {
      engine::UIVertex& vertex = v[k];
      // Each vertex moves away from the centre of the bounds. With w = 2, a triangle (0,0),
      // (0,10), (10,10) with uv from 0 to 0.1 has perX.x = 0.01: its first corner goes to (-2,-2)
      // with uv -0.02, its last to (12,12) with uv 0.12.
      const float dx = vertex.position.x > centre.x ? w : -w;
      const float dy = vertex.position.y > centre.y ? w : -w;
      vertex.position.x += dx;
      vertex.position.y += dy;
      const glm::vec2 uv = glm::vec2(vertex.uv0) + perX * dx + perY * dy;
      vertex.uv0.x = uv.x;
      vertex.uv0.y = uv.y;
      vertex.uv1 = glm::vec4(uvMin, 0.0f, 0.0f);
      vertex.uv2 = glm::vec4(uvMax, 0.0f, 0.0f);
    }
  }
}

}  // namespace vorlan
