#pragma once
// What UI elements that show something share (Graphic), the groups that fade and lock whole
// subtrees (CanvasGroup), and the masks that clip their children: Mask by the rectangle of the
// graphic on its object, RectMask2D by its own rectangle. The canvas update marks a graphic
// culled when its box lies wholly outside the clip of the masks above it. Headless: nothing is
// drawn; these are the facts a renderer would read. Main thread only.
#include <glm/glm.hpp>

#include <memory>
#include <string_view>

#include "engine/content/assets.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui_vertex.h"

namespace engine {

class RectTransform;
class Canvas;

// A component on a graphic's object that changes the graphic's mesh after it is made.
class IMeshModifier {
 public:
  virtual ~IMeshModifier() = default;
  virtual void ModifyMesh(VertexHelper& vh) = 0;
};

// A component on a graphic's object that picks the material the graphic renders with.
class IMaterialModifier {
 public:
  virtual ~IMaterialModifier() = default;
  virtual std::shared_ptr<Material> GetModifiedMaterial(const std::shared_ptr<Material>& baseMaterial) = 0;
};

// A graphic's mesh is made when its vertices are dirty, at the canvas update after the
// pre-render listeners ran (or by Rebuild): OnPopulateMesh fills a vertex helper, then the
// enabled mesh modifiers on the object change it in component order.
class Graphic : public Behaviour {
 public:
  glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
  bool raycastTarget = true;
  std::string_view TypeName() const override { return "Graphic"; }

  // The material set on the graphic; null when none is (it renders with defaultMaterial()).
  const std::shared_ptr<Material>& material() const { return material_; }
  void SetMaterial(std::shared_ptr<Material> material);
  // The built-in "UI/Default" material shared by graphics without their own.
  static const std::shared_ptr<Material>& defaultMaterial();
  // The material set (or the default) as the enabled material modifiers on the object change it.
  std::shared_ptr<Material> materialForRendering() const;

  void SetVerticesDirty() { verticesDirty_ = true; }
  bool verticesDirty() const { return verticesDirty_; }
  // Makes the mesh now (whether dirty or not) and clears the mark.
  void Rebuild();
  // The mesh as last made.
  const VertexHelper& mesh() const { return mesh_; }

  // Outside every mask's clip at the last canvas update (not drawn, not hit).
  bool culled() const { return culled_; }
  void SetCulled(bool culled) { culled_ = culled; }  // the canvas update's mark
  // The alpha of the canvas groups above (and on) this object, times each other.
  float inheritedAlpha() const;
  RectTransform* rectTransform() const;
  // The nearest canvas above (or on) this object; null outside a canvas.
  Canvas* canvas() const;

 protected:
  // Fills the mesh: by default a quad over the rectangle in the graphic's colour.
  virtual void OnPopulateMesh(VertexHelper& vh);
  void OnEnable() override { SetVerticesDirty(); }

 private:
  bool culled_ = false;
  bool verticesDirty_ = true;
  std::shared_ptr<Material> material_;
  VertexHelper mesh_;
};

// The colour as vertex bytes (each channel clamped to 0..1, rounded).
glm::u8vec4 ToColor32(const glm::vec4& color);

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
