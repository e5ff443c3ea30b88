#pragma once
// Renderers: what draws an object (world bounds, material, per-renderer values, sorting).
// Headless: the data is kept for kernels and audits; drawing is not done here. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/content/assets.h"
#include "engine/core/scene_object.h"
#include "engine/render/geometry.h"
#include "engine/render/material_property_block.h"

namespace engine {

class Renderer : public Behaviour {
 public:
  std::shared_ptr<Material> sharedMaterial;
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;

  // The box around what the renderer shows, in world coordinates.
  virtual Bounds bounds() const;
  // The same in the object's local coordinates.
  virtual Bounds localBounds() const { return {}; }

  bool HasPropertyBlock() const { return !block_.isEmpty(); }
  // Copies the renderer's values into block (which is cleared first).
  void GetPropertyBlock(MaterialPropertyBlock& block) const { block = block_; }
  void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
  const MaterialPropertyBlock& propertyBlock() const { return block_; }
  std::string_view TypeName() const override { return "Renderer"; }

 private:
  MaterialPropertyBlock block_;
};

// How a sprite renderer meets the sprite masks of the scene.
enum class SpriteMaskInteraction : std::int32_t { None = 0, VisibleInsideMask = 1, VisibleOutsideMask = 2 };

class SpriteRenderer : public Renderer {
 public:
  std::shared_ptr<Sprite> sprite;
  glm::vec4 color{1.0f};
  bool flipX = false;
  bool flipY = false;
  SpriteMaskInteraction maskInteraction = SpriteMaskInteraction::None;

  // The sprite's rectangle in world units (pixels over its pixels per unit) around its pivot.
  Bounds localBounds() const override;
  std::string_view TypeName() const override { return "SpriteRenderer"; }
};

// A mask shape for sprite renderers that interact with masks: its sprite's rectangle (drawn as
// the box of that rectangle on the screen; the mask itself is not shown).
class SpriteMask : public Renderer {
 public:
  std::shared_ptr<Sprite> sprite;
  Bounds localBounds() const override;
  std::string_view TypeName() const override { return "SpriteMask"; }
};

// Sorts the renderers below it as one unit: they take the group's sorting layer and order (and
// its distance from the camera) among the other renderers, and keep their own sorting among
// themselves, so nothing outside the group is drawn between them. The outermost active group
// of a renderer applies.
class SortingGroup : public Behaviour {
 public:
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;
  std::string_view TypeName() const override { return "SortingGroup"; }
};

class MeshRenderer : public Renderer {
 public:
  // The bounds of the mesh of the object's mesh filter (none: zero at the object).
  Bounds localBounds() const override;
  std::string_view TypeName() const override { return "MeshRenderer"; }
};

// The world box around a local box under a transform.
Bounds TransformBounds(const glm::mat4& localToWorld, const Bounds& local);

}  // namespace engine
