#pragma once
// The component that shows a skeleton: each frame it advances its animation state, poses the
// skeleton and builds one quad per visible region attachment, in draw order, for a renderer to
// draw. Regions are sprites of the sprite sheet (a sprite atlas) named by the skeleton data's
// "atlas" tag, or of the atlas given with SetAtlas. A steady frame allocates nothing.
// Main thread only.
#include <glm/glm.hpp>

#include <memory>
#include <vector>

#include "engine/content/assets.h"
#include "engine/render/renderer.h"
#include "engine/skeletal/animation_state.h"
#include "engine/skeletal/skeleton.h"

namespace engine::skeletal {

// One region attachment ready to draw. Corners run lower-left, upper-left, upper-right,
// lower-right; uvs are fractions of the texture from its top-left corner.
struct SkeletonQuad {
  glm::vec3 positions[4];
  glm::vec2 uvs[4];
  glm::vec4 color{1.0f};
  int slot = 0;
  const Texture2D* texture = nullptr;  // null when the sheet has no sprite of the region's name
};

class SkeletonRenderer : public Renderer {
 public:
  // Makes a new skeleton and animation state for the data (null clears both).
  void SetSkeletonData(std::shared_ptr<const SkeletonData> data);
  const std::shared_ptr<const SkeletonData>& skeletonData() const { return data_; }
  // The sprite sheet the regions come from; by default the atlas bound to the data's tag.
  void SetAtlas(std::shared_ptr<SpriteAtlas> atlas);
  const std::shared_ptr<SpriteAtlas>& atlas() const { return atlas_; }

  // Shared so that script handles read as gone once new data replaces them.
  const std::shared_ptr<Skeleton>& skeleton() const { return skeleton_; }
  const std::shared_ptr<AnimationState>& state() const { return state_; }

  // Multiplies every quad's colour.
  glm::vec4 color{1.0f};

  // One frame: advance the state by delta seconds, pose, build the quads, run the callbacks.
  void Pose(float delta);
  // Rebuilds the quads from the skeleton's current pose (after changing it by hand).
  void BuildQuads();
  const std::vector<SkeletonQuad>& quads() const { return quads_; }

  Bounds localBounds() const override;
  std::string_view TypeName() const override { return "SkeletonRenderer"; }

 private:
  void Update() override;
  void ResolveRegions();

  std::shared_ptr<const SkeletonData> data_;
  std::shared_ptr<SpriteAtlas> atlas_;
  std::shared_ptr<Skeleton> skeleton_;
  std::shared_ptr<AnimationState> state_;
  std::vector<std::vector<const Sprite*>> regions_;  // by slot, then attachment
  std::vector<SkeletonQuad> quads_;
};

// Registers the skeleton renderer for scene descriptions and skeleton data as an asset kind.
void RegisterSkeletalComponents();

}  // namespace engine::skeletal
