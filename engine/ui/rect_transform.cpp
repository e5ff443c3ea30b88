#include "engine/ui/rect_transform.h"

#include "engine/ui/canvas.h"
#include "engine/ui/screen.h"

namespace engine {

void RectTransform::StretchToParent() {
  anchorMin = glm::vec2(0.0f);
  anchorMax = glm::vec2(1.0f);
  pivot = glm::vec2(0.5f);
  anchoredPosition = glm::vec2(0.0f);
  sizeDelta = glm::vec2(0.0f);
}

UiRect RectTransform::RectIn(glm::vec2 parentSize) const {
  const glm::vec2 spanMin = parentSize * anchorMin;
  const glm::vec2 spanMax = parentSize * anchorMax;
  UiRect r;
  r.size = spanMax - spanMin + sizeDelta;
  // The pivot sits at the anchors' reference point (interpolated by the pivot) plus the offset.
  const glm::vec2 reference = spanMin + (spanMax - spanMin) * pivot;
  r.min = reference + anchoredPosition - r.size * pivot;
  return r;
}

RectTransform* RectTransform::parentRect() const {
  for (SceneObject* at = sceneObject().parent(); at; at = at->parent())
    if (auto* rt = at->GetComponent<RectTransform>()) return rt;
  return nullptr;
}

UiRect RectTransform::rect() const {
  if (auto* canvas = sceneObject().GetComponent<Canvas>()) return UiRect{glm::vec2(0.0f), canvas->size()};
  if (RectTransform* parent = parentRect()) return RectIn(parent->rect().size);
  return RectIn(glm::vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())));
}

}  // namespace engine
