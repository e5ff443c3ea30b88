#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine {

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
      if (g->ignoreParentGroups) return;
    }
  }
}
}  // namespace

float CanvasGroup::AlphaAt(const SceneObject& object) {
  float alpha = 1.0f;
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
