#pragma once
// The layout rectangle of a UI element, relative to its parent's rectangle.
//
// Anchors are fractions of the parent rectangle (0..1); sizeDelta is the size added to the
// anchored span; pivot is the point (fraction of the own rectangle) that anchoredPosition
// places. UI space is y-up. The rectangle drives the object's Transform: UpdateTransform puts
// the local position at the pivot, measured from the parent's pivot (the canvas update does
// this for every element each frame). Main thread only.
#include <glm/glm.hpp>

#include <string_view>

#include "engine/core/scene_object.h"

namespace engine {

struct UiRect {
  glm::vec2 min{0.0f};  // lower-left corner
  glm::vec2 size{0.0f};
  glm::vec2 max() const { return min + size; }
  glm::vec2 center() const { return min + size * 0.5f; }
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

class RectTransform : public Component {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left, Right, Top, Bottom };

  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f, 100.0f};
  std::string_view TypeName() const override { return "RectTransform"; }

  // Stretches to the whole parent rectangle (anchors 0..1, no size delta, centred).
  void StretchToParent();
  // This rectangle inside a parent rectangle of the given size (origin at its lower-left corner).
  UiRect RectIn(glm::vec2 parentSize) const;
  // The rectangle in the nearest parent RectTransform (or a canvas-sized parent at the top).
  UiRect rect() const;
  // The rectangle around the own pivot: min = -pivot * size.
  UiRect localRect() const;
  glm::vec2 size() const { return rect().size; }
  // The nearest RectTransform above this one; null at the top of a UI tree.
  RectTransform* parentRect() const;

  // Gives the rectangle this size along an axis, keeping its anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors the rectangle to one parent edge, `inset` away from it, `size` long along that axis.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // Places the Transform at the pivot (x and y; z is kept), relative to the parent's pivot.
  void UpdateTransform();
  // The world-space corners (lower-left, upper-left, upper-right, lower-right) from the Transform.
  void GetWorldCorners(glm::vec3 corners[4]) const;
  // The axis-aligned world box around those corners.
  UiRect worldRect() const;

 private:
  glm::vec2 ParentSize() const;
};

}  // namespace engine
