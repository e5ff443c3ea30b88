#pragma once
// Script registrations of the engine kinds (objects, scene objects, components, transforms,
// scenes and the scene manager, the log, the preferences store, time, screen, application) and
// the value types through which scenes and assets reach scripts. Part of the host's one
// registration list.
#include <memory>
#include <string>

#include "engine/content/assets.h"
#include "engine/core/scene.h"

namespace vorlan {
namespace lua {
class LuaEnv;
}

// A scene as a script holds it: by handle, so an unloaded scene reads as invalid instead of
// dangling. Script name "Engine.Scene".
struct LuaScene {
  int handle = 0;
  static LuaScene Of(const engine::Scene* scene) { return LuaScene{scene ? scene->handle() : 0}; }
  // The scene while it is loaded, else null.
  engine::Scene* Resolve() const;
};

// A loaded asset as a script holds it: Lua owns one share of it. Script name "Engine.Asset".
struct LuaAsset {
  std::shared_ptr<engine::Asset> asset;
};

void RegisterEngineCoreClasses(lua::LuaEnv& env);

}  // namespace vorlan
