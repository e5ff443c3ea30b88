// Sprites reach the callbacks as Engine.Sprite values (nil when there is none).
#include "host/url_image/lua_url_image.h"

#include "host/content/lua_atlas.h"
#include "host/lua/bridge/bridge.h"
#include "host/url_image/load_url_image.h"

namespace vorlan {
namespace {

using lua::LuaFunction;

std::optional<LuaSprite> SpriteOrNil(std::shared_ptr<engine::Sprite> sprite) {
  if (!sprite) return std::nullopt;
  return LuaSprite{std::move(sprite)};
}

LoadUrlImage* Instance() { return LoadUrlImage::Instance(); }

void LoadWith(LoadUrlImage& self, std::string url, LuaFunction callback, bool save, std::string defFileKey,
              std::optional<LuaFunction> defCallback) {
  LoadUrlImage::SpriteCallback placeholder;
  // With no defCallback the placeholder stays empty, and LoadUrlImage then skips the packaged
  // picture even if defFileKey is given.
  if (defCallback)
    placeholder = [fn = std::move(*defCallback)](std::shared_ptr<engine::Sprite> s) { fn.CallLogged(SpriteOrNil(s)); };
  self.LoadSprite(
      url,
      [fn = std::move(callback)](bool ok, std::shared_ptr<engine::Sprite> sprite, std::int64_t code) {
        fn.CallLogged(ok, SpriteOrNil(std::move(sprite)), code);
      },
      save, defFileKey, std::move(placeholder));
}
void LoadSaved(LoadUrlImage& self, std::string url, LuaFunction callback, bool save) {
  LoadWith(self, std::move(url), std::move(callback), save, {}, std::nullopt);
}
// Without the save argument the picture is kept in memory only, and a disk copy made earlier is
// not used.
void Load(LoadUrlImage& self, std::string url, LuaFunction callback) {
  LoadWith(self, std::move(url), std::move(callback), false, {}, std::nullopt);
}

}  // namespace

// Scripts see one LoadSprite in three shapes: address and callback; the same plus the save flag;
// or all of these plus defFileKey and an optional placeholder callback. All three end in LoadWith,
// so the Lua functions are wrapped in one place.
void RegisterUrlImageLuaClasses(lua::LuaEnv& env) {
  env.Class<LoadUrlImage>("LoadUrlImage")
      .Base<engine::Behaviour>()
      .StaticProperty<&Instance>("Instance")
      .Method<&Load, &LoadSaved, &LoadWith>("LoadSprite");
}

}  // namespace vorlan
