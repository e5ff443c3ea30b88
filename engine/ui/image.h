#pragma once
// A UI image: the sprite it shows, its colour and how the sprite fills the rectangle.
//
// The sprite is either set directly or named by a late-bound atlas reference ({"atlas": "ui",
// "sprite": "button"}); a referenced sprite is looked up on each read, so the image shows it as
// soon as its atlas is bound and shows nothing again once the atlas is released.
// Kinds: Simple (the whole rectangle, or the largest centred part of the sprite's aspect with
// preserveAspect), Sliced (nine-slice: the sprite's border at its pixel size, shrunk evenly when
// the rectangle is too small), Tiled, Filled (a fillAmount share along fillMethod from
// fillOrigin). UI units per sprite pixel: the canvas's reference pixels per unit over the
// sprite's pixels per unit. Headless: inspected, not rendered. Main thread only.
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/content/assets.h"
#include "engine/content/sprite_atlas_manager.h"
#include "engine/serial/component_registry.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Image : public Graphic, public ILayoutElement {
 public:
  enum class Type : std::int32_t { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  enum class FillMethod : std::int32_t { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
  // Horizontal fills start Left (0) or Right (1); vertical ones Bottom (0) or Top (1).
  Type type = Type::Simple;
  bool preserveAspect = false;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool fillCenter = true;
  std::string_view TypeName() const override { return "Image"; }

  // The sprite shown: the one set directly, else the referenced atlas sprite (null while its
  // atlas is not bound).
  std::shared_ptr<Sprite> sprite() const { return sprite_ ? sprite_ : atlasSprite_.Resolve(); }
  void SetSprite(std::shared_ptr<Sprite> sprite) {
    sprite_ = std::move(sprite);
    atlasSprite_ = {};
  }
  const AtlasSpriteRef& atlasSprite() const { return atlasSprite_; }
  void SetAtlasSprite(AtlasSpriteRef ref) {
    sprite_ = nullptr;
    atlasSprite_ = std::move(ref);
  }

  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);

  // UI units per sprite pixel (1 for a 100 pixels-per-unit sprite on a default canvas).
  float unitsPerPixel() const;
  // Sizes the rectangle to the sprite's pixel size in UI units (anchors collapsed to anchorMin);
  // nothing without a sprite.
  void SetNativeSize();

  // The part of the own rectangle (around the pivot) the sprite covers: the whole rectangle,
  // the aspect-fitted one for a simple image with preserveAspect, or the filled share of a
  // horizontal or vertical fill.
  UiRect drawingRect() const;
  // For a sliced image, the border in UI units (left, bottom, right, top) as drawn.
  glm::vec4 slicedBorder() const;

  float preferredWidth() const override;
  float preferredHeight() const override;
  float minWidth() const override { return 0.0f; }
  float minHeight() const override { return 0.0f; }

 private:
  std::shared_ptr<Sprite> sprite_;
  AtlasSpriteRef atlasSprite_;
  float fillAmount_ = 1.0f;
};

// The "sprite" field of a description: {"atlas": tag, "sprite": name}, or null for none.
bool ReadImageSprite(Image& image, const rapidjson::Value& value, LoadContext& ctx);

}  // namespace engine
