#pragma once
// A UI image: the sprite it shows and its colour. The sprite is either set directly or named
// by a late-bound atlas reference ({"atlas": "ui", "sprite": "button"}); a referenced sprite is
// looked up on each read, so the image shows it as soon as its atlas is bound and shows nothing
// again once the atlas is released. Headless: inspected, not rendered. Main thread only.
#include <glm/glm.hpp>

#include <memory>
#include <string_view>

#include "engine/content/assets.h"
#include "engine/content/sprite_atlas_manager.h"
#include "engine/core/scene_object.h"
#include "engine/serial/component_registry.h"


namespace engine {

class Image : public Behaviour {
 public:
  glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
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

 private:
  std::shared_ptr<Sprite> sprite_;
  AtlasSpriteRef atlasSprite_;
};

// The "sprite" field of a description: {"atlas": tag, "sprite": name}, or null for none.
bool ReadImageSprite(Image& image, const rapidjson::Value& value, LoadContext& ctx);

}  // namespace engine
