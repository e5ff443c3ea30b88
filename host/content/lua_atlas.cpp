// Sprites and atlases reach scripts as Lua-owned shares; an Engine.Asset that holds one turns
// into it through FromAsset (nil for an asset of another type).
#include "host/content/lua_atlas.h"

#include <optional>

#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_engine.h"

namespace vorlan {
namespace {

// Turns a null share into nil, so a script doesn't receive an Engine.Sprite around nothing; the
// getters below dereference the share without a test and rely on this.
std::optional<LuaSprite> SpriteOrNil(std::shared_ptr<engine::Sprite> sprite) {
  if (!sprite) return std::nullopt;
  return LuaSprite{std::move(sprite)};
}

const std::string& SpriteName(const LuaSprite& s) { return s.sprite->name(); }
engine::Rect SpriteRect(const LuaSprite& s) { return s.sprite->rect(); }
float SpritePivotX(const LuaSprite& s) { return s.sprite->pivot().x; }
float SpritePivotY(const LuaSprite& s) { return s.sprite->pivot().y; }
std::optional<LuaSprite> SpriteFromAsset(const LuaAsset& a) {
  // The cast shares ownership with the asset, so the sprite stays alive after the script lets go
  // of the Engine.Asset it came from.
  return SpriteOrNil(std::dynamic_pointer_cast<engine::Sprite>(a.asset));
}

const std::string& AtlasName(const LuaSpriteAtlas& a) { return a.atlas->name(); }
const std::string& AtlasTag(const LuaSpriteAtlas& a) { return a.atlas->tag(); }
int AtlasSpriteCount(const LuaSpriteAtlas& a) { return static_cast<int>(a.atlas->spriteCount()); }
std::optional<LuaSprite> AtlasGetSprite(const LuaSpriteAtlas& a, std::string_view name) {
  // A name for which the atlas returns null reaches the script as nil, through the same check as
  // FromAsset.
  return SpriteOrNil(a.atlas->GetSprite(name));
}
// Same contract as SpriteFromAsset: the null test comes before wrapping, because the atlas getters
// dereference the share directly.
std::optional<LuaSpriteAtlas> AtlasFromAsset(const LuaAsset& a) {
  auto atlas = std::dynamic_pointer_cast<engine::SpriteAtlas>(a.asset);
  if (!atlas) return std::nullopt;
  return LuaSpriteAtlas{std::move(atlas)};
}

}  // namespace

// Engine.Rect gets no constructor here; a script obtains one by reading a sprite's rect. The pivot
// is split into pivotX and pivotY, so it arrives as two plain numbers.
void RegisterAtlasLuaClasses(lua::LuaEnv& env) {
  env.Class<engine::Rect>("Engine.Rect")
      .ReadOnlyField<&engine::Rect::x>("x")
      .ReadOnlyField<&engine::Rect::y>("y")
      .ReadOnlyField<&engine::Rect::width>("width")
      .ReadOnlyField<&engine::Rect::height>("height");
  env.Class<LuaSprite>("Engine.Sprite")
      .Property<&SpriteName>("name")
      .Property<&SpriteRect>("rect")
      .Property<&SpritePivotX>("pivotX")
      .Property<&SpritePivotY>("pivotY")
      .StaticMethod<&SpriteFromAsset>("FromAsset");
  env.Class<LuaSpriteAtlas>("Engine.SpriteAtlas")
      .Property<&AtlasName>("name")
      .Property<&AtlasTag>("tag")
      .Property<&AtlasSpriteCount>("spriteCount")
      .Method<&AtlasGetSprite>("GetSprite")
      .StaticMethod<&AtlasFromAsset>("FromAsset");
}

}  // namespace vorlan
