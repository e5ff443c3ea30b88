#include "engine/ui/image.h"

#include <rapidjson/document.h>

#include "engine/serial/component_registry.h"

namespace engine {

bool ReadImageSprite(Image& image, const rapidjson::Value& value, LoadContext&) {
  if (value.IsNull()) {
    image.SetSprite(nullptr);
    return true;
  }
  if (!value.IsObject()) return false;
  auto atlas = value.FindMember("atlas");
  auto sprite = value.FindMember("sprite");
  if (atlas == value.MemberEnd() || sprite == value.MemberEnd() || !atlas->value.IsString() ||
      !sprite->value.IsString() || atlas->value.GetStringLength() == 0) {
    return false;
  }
  image.SetAtlasSprite(AtlasSpriteRef{std::string(atlas->value.GetString(), atlas->value.GetStringLength()),
                                      std::string(sprite->value.GetString(), sprite->value.GetStringLength())});
  return true;
}

}  // namespace engine
