/*
 * Builds UI meshes, picks render materials and combines canvas group settings. Rebuild empties the
 * mesh, has the virtual OnPopulateMesh fill it and passes that same helper through the mesh
 * modifiers, while materialForRendering chains material modifiers in a similar way. Both skip
 * disabled behaviours but accept a modifier that is no Behaviour. The group queries share one
 * upward walk and are worked out anew on each call.
 */
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/render/shader.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine {

glm::u8vec4 ToColor32(const glm::vec4& color) {
  // Adding 0.5 makes the truncating cast below round: 0.5 becomes 127.5 + 0.5 = 128, and 1.0
  // becomes 255.5, which still fits as 255.
  const glm::vec4 c = glm::clamp(color, glm::vec4(0.0f), glm::vec4(1.0f)) * 255.0f + 0.5f;
  return glm::u8vec4(c);
}

void Graphic::SetMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }

const std::shared_ptr<Material>& Graphic::defaultMaterial() {
  // Created on the first call and shared from then on, so a change to it shows on each graphic
  // without a material of its own.
  static const std::shared_ptr<Material> material = CreateMaterial(*Shader::Find(kUiDefaultShader));
  return material;
}

std::shared_ptr<Material> Graphic::materialForRendering() const {
  std::shared_ptr<Material> current = material_ ? material_ : defaultMaterial();
  for (const auto& component : sceneObject().components()) {
    auto* modifier = dynamic_cast<IMaterialModifier*>(component.get());
    auto* behaviour = dynamic_cast<Behaviour*>(component.get());
    // Each modifier gets the previous one's result, so component order decides the outcome.
    if (modifier && (!behaviour || behaviour->isActiveAndEnabled())) current = modifier->GetModifiedMaterial(current);
  }
  return current;
}

void Graphic::Rebuild() {
  // Cleared before the mesh is filled, so a SetVerticesDirty call made by OnPopulateMesh or a
  // modifier survives and asks for another rebuild.
  verticesDirty_ = false;
  mesh_.Clear();
  OnPopulateMesh(mesh_);
  // By index: a modifier may add components to the object.
  const auto& components = sceneObject().components();
  for (std::size_t i = 0; i < components.size(); ++i) {
    auto* modifier = dynamic_cast<IMeshModifier*>(components[i].get());
    auto* behaviour = dynamic_cast<Behaviour*>(components[i].get());
    if (modifier && (!behaviour || behaviour->isActiveAndEnabled())) modifier->ModifyMesh(mesh_);
  }
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  const RectTransform* rect = rectTransform();
  if (!rect) return;
  const UiRect r = rect->localRect();
  const glm::u8vec4 c = ToColor32(color);
  const glm::vec2 lo = r.min, hi = r.max();
  vh.AddVert({lo.x, lo.y, 0.0f}, c, {0.0f, 0.0f, 0.0f, 0.0f});
  vh.AddVert({lo.x, hi.y, 0.0f}, c, {0.0f, 1.0f, 0.0f, 0.0f});
  vh.AddVert({hi.x, hi.y, 0.0f}, c, {1.0f, 1.0f, 0.0f, 0.0f});
  vh.AddVert({hi.x, lo.y, 0.0f}, c, {1.0f, 0.0f, 0.0f, 0.0f});
  // Both triangles share the diagonal from vertex 0 to vertex 2. The fixed indices count on an
  // empty helper, which Rebuild provides; an override must call this before adding vertices of its
  // own.
  vh.AddTriangle(0, 1, 2);
  vh.AddTriangle(2, 3, 0);
}

float Graphic::inheritedAlpha() const { return CanvasGroup::AlphaAt(sceneObject()); }

RectTransform* Graphic::rectTransform() const { return sceneObject().GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const {
  for (const SceneObject* at = &sceneObject(); at; at = at->parent())
    if (auto* c = at->GetComponent<Canvas>()) return c;
  return nullptr;
}

namespace {
// Walks the enabled groups from the object up, stopping after one that ignores its parents.
template <typename Fn>
void ForEachGroup(const SceneObject& object, Fn fn) {
  for (const SceneObject* at = &object; at; at = at->parent()) {
    for (CanvasGroup* g : at->GetComponents<CanvasGroup>()) {
      if (!g->isActiveAndEnabled()) continue;
      fn(*g);
      // The group itself has already been counted; later groups on the same object are skipped
      // along with those above.
      if (g->ignoreParentGroups) return;
    }
  }
}
}  // namespace

float CanvasGroup::AlphaAt(const SceneObject& object) {
  float alpha = 1.0f;
  // Alphas of 0.5 on the object and 0.5 on its parent give 0.25, or 0.5 if the object's group
  // ignores its parents. Clamping each factor keeps an alpha above 1 from cancelling another
  // group's fade.
  ForEachGroup(object, [&](const CanvasGroup& g) { alpha *= std::clamp(g.alpha, 0.0f, 1.0f); });
  return alpha;
}

bool CanvasGroup::InteractableAt(const SceneObject& object) {
  bool interactable = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { interactable = interactable && g.interactable; });
  return interactable;
}

bool Mask::MaskEnabled() const {
  if (!isActiveAndEnabled()) return false;
  const Graphic* g = sceneObject().GetComponent<Graphic>();
  return g && g->isActiveAndEnabled() && sceneObject().GetComponent<RectTransform>();
}

}  // namespace engine
