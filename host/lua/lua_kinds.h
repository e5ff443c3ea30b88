#pragma once
// Script registrations of the skeletal animation kinds (skeleton data, skeletons, bones,
// animations, animation states, track entries, skeleton renderers) and of the recycling list
// and grid views with their items, under "Engine.". Part of the host's one registration list.
#include <memory>

#include "engine/skeletal/skeleton_data.h"

namespace vorlan {
namespace lua {
class LuaEnv;
}

// Skeleton data as a script holds it: Lua owns one share. Script name "Engine.SkeletonData".
struct LuaSkeletonData {
  std::shared_ptr<const engine::skeletal::SkeletonData> data;
};

// An animation of skeleton data; holds the data. Script name "Engine.SkeletonAnimation".
struct LuaSkeletonAnimation {
  std::shared_ptr<const engine::skeletal::SkeletonData> data;
  const engine::skeletal::Animation* animation = nullptr;
};

void RegisterSkeletalLuaClasses(lua::LuaEnv& env);
void RegisterRecyclingViewLuaClasses(lua::LuaEnv& env);

}  // namespace vorlan
