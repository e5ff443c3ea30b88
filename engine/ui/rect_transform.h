#pragma once
// The layout rectangle of a UI element, relative to its parent's rectangle.
//
// Anchors are fractions of the parent rectangle (0..1); sizeDelta is the size added to the
// anchored span; pivot is the point (fraction of the own rectangle) that anchoredPosition
// places. It sits beside the object's Transform. Main thread only.
#include <glm/glm.hpp>

#include <string_view>

#include "engine/core/scene_object.h"

namespace engine {

struct UiRect {
  glm::vec2 min{0.0f};  // lower-left corner in the parent rectangle's space
  glm::vec2 size{0.0f};
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

class RectTransform : public Component {
 public:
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
  // The nearest RectTransform above this one; null at the top of a UI tree.
  RectTransform* parentRect() const;
};

}  // namespace engine
