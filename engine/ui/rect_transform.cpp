/*
 * Resolves anchors, pivot, offset and size delta into rectangles, and rectangles into Transform
 * positions. Nothing is cached: rect() asks the nearest ancestor rectangle for its size, which
 * asks its own, until a Canvas or the screen size ends the chain. After changing the fields,
 * UpdateTransform must run before world corners reflect them.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>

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

// The result is measured from the parent's lower left corner. In a parent 200 wide, with both
// anchors and the pivot at 0.5, size delta 50 and offset 10, the reference is 100 and min is 100 +
// 10 - 25 = 85.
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

glm::vec2 RectTransform::ParentSize() const {
  if (RectTransform* parent = parentRect()) return parent->rect().size;
  return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

UiRect RectTransform::rect() const {
  // A canvas ignores its own anchors and ends the recursion.
  if (auto* canvas = sceneObject().GetComponent<Canvas>()) return UiRect{glm::vec2(0.0f), canvas->size()};
  return RectIn(ParentSize());
}

UiRect RectTransform::localRect() const {
  const glm::vec2 size = rect().size;
  return UiRect{-pivot * size, size};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const int i = static_cast<int>(axis);
  // Stretched anchors already supply part of the size: in a parent of 400, anchors 0.25 to 0.75
  // span 200, so a size of 300 needs a delta of 100.
  sizeDelta[i] = size - ParentSize()[i] * (anchorMax[i] - anchorMin[i]);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  const int i = (edge == Edge::Left || edge == Edge::Right) ? 0 : 1;
  // Left and bottom measure from 0; right and top from the far edge.
  const bool far = edge == Edge::Right || edge == Edge::Top;
  anchorMin[i] = anchorMax[i] = far ? 1.0f : 0.0f;
  sizeDelta[i] = size;
  // The offset places the pivot, not the edge: inset 10, size 50 and pivot 0.5 give 35 from a near
  // edge and -35 from a far one.
  anchoredPosition[i] = far ? -inset - size * (1.0f - pivot[i]) : inset + size * pivot[i];
}

void RectTransform::UpdateTransform() {
  if (sceneObject().GetComponent<Canvas>()) return;  // the canvas places itself
  glm::vec2 parentPivotOffset{0.0f};
  glm::vec2 parentSize;
  if (RectTransform* parent = parentRect()) {
    const UiRect parentRect = parent->rect();
    parentSize = parentRect.size;
    parentPivotOffset = parent->pivot * parentSize;
  } else {
    parentSize = ParentSize();
  }
  const UiRect r = RectIn(parentSize);
  // Moves the pivot point from corner-based to pivot-based coordinates, since the parent's
  // Transform sits at its own pivot.
  const glm::vec2 local = r.min + pivot * r.size - parentPivotOffset;
  Transform& t = transform();
  t.SetLocalPosition({local.x, local.y, t.localPosition().z});
}

void RectTransform::GetWorldCorners(glm::vec3 corners[4]) const {
  const UiRect r = localRect();
  const glm::mat4 m = transform().localToWorldMatrix();
  // Order: bottom left, top left, top right, bottom right.
  const glm::vec2 points[4] = {r.min, {r.min.x, r.max().y}, r.max(), {r.max().x, r.min.y}};
  for (int i = 0; i < 4; ++i) corners[i] = glm::vec3(m * glm::vec4(points[i], 0.0f, 1.0f));
}

UiRect RectTransform::worldRect() const {
  glm::vec3 c[4];
  GetWorldCorners(c);
  // All four corners are compared because rotation can make any of them the extreme; the result is
  // the axis-aligned bounds.
  glm::vec2 lo(c[0]), hi(c[0]);
  for (int i = 1; i < 4; ++i) {
    lo = glm::min(lo, glm::vec2(c[i]));
    hi = glm::max(hi, glm::vec2(c[i]));
  }
  return UiRect{lo, hi - lo};
}

}  // namespace engine
