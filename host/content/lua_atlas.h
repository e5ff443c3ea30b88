#pragma once
// Script registrations of sprites and sprite atlases, read-only (part of the host's
// one registration list).
#include <memory>

#include "engine/content/assets.h"

namespace vorlan {
namespace lua {
class LuaEnv;
}

// A sprite as a script holds it: Lua owns one share. Script name "Engine.Sprite".
struct LuaSprite {
  std::shared_ptr<engine::Sprite> sprite;
};
// A sprite atlas as a script holds it: Lua owns one share. Script name "Engine.SpriteAtlas".
struct LuaSpriteAtlas {
  std::shared_ptr<engine::SpriteAtlas> atlas;
};

void RegisterAtlasLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
