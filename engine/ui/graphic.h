#pragma once
// What UI elements that show something share (Graphic), the groups that fade and lock whole
// subtrees (CanvasGroup), and the masks that clip their children: Mask by the rectangle of the
// graphic on its object, RectMask2D by its own rectangle. The canvas update marks a graphic
// culled when its box lies wholly outside the clip of the masks above it. Headless: nothing is
// drawn; these are the facts a renderer would read. Main thread only.
#include <glm/glm.hpp>

#include <string_view>

#include "engine/core/scene_object.h"

namespace engine {

class RectTransform;
class Canvas;

class Graphic : public Behaviour {
 public:
  glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  bool raycastTarget = true;
  std::string_view TypeName() const override { return "Graphic"; }

  // Outside every mask's clip at the last canvas update (not drawn, not hit).
  bool culled() const { return culled_; }
  void SetCulled(bool culled) { culled_ = culled; }  // the canvas update's mark
  // The alpha of the canvas groups above (and on) this object, times each other.
  float inheritedAlpha() const;
  RectTransform* rectTransform() const;
  // The nearest canvas above (or on) this object; null outside a canvas.
  Canvas* canvas() const;

 private:
  bool culled_ = false;
};

class CanvasGroup : public Behaviour {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;  // groups above this one stop counting
  std::string_view TypeName() const override { return "CanvasGroup"; }

  // The combined alpha of the enabled groups on the object and above it.
  static float AlphaAt(const SceneObject& object);
  // False when an enabled group on the object or above it is not interactable.
  static bool InteractableAt(const SceneObject& object);
};

// Clips the children to the rectangle of the graphic on the same object (no graphic: no clip).
class Mask : public Behaviour {
 public:
  bool showMaskGraphic = true;
  std::string_view TypeName() const override { return "Mask"; }
  // Enabled, live and with a graphic to clip by.
  bool MaskEnabled() const;
};

// Clips the children to its own rectangle.
class RectMask2D : public Behaviour {
 public:
  std::string_view TypeName() const override { return "RectMask2D"; }
};

}  // namespace engine
