/*
 * Poses a skeleton each frame and turns its visible attachments into textured, coloured quads in
 * world space. Setting data makes a new skeleton and animation state, then looks up a sprite for
 * every attachment once, so building quads only indexes a table. Pose runs in a fixed order:
 * advance time, reset to the setup pose, apply the animation, compute bone transforms, build
 * quads, then dispatch events. The sprite table has to be rebuilt whenever the data or the atlas
 * changes.
 */
#include "engine/skeletal/skeleton_renderer.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/content/sprite_atlas_manager.h"
#include "engine/core/player.h"
#include "engine/serial/component_registry.h"

namespace engine::skeletal {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// The attachment's corners in its bone's space: lower-left, upper-left, upper-right, lower-right.
void AttachmentCorners(const RegionAttachment& a, glm::vec2 out[4]) {
  // Scale acts first, then rotation, then the offset. With width 4, height 2, rotation 90 and
  // offset (10, 0), the lower-left corner (-2, -1) turns to (1, -2) and ends at (11, -2).
  const float r = a.rotation * kDegToRad;
  const float cos = std::cos(r), sin = std::sin(r);
  const float hw = a.width * 0.5f * a.scaleX, hh = a.height * 0.5f * a.scaleY;
  const glm::vec2 local[4] = {{-hw, -hh}, {-hw, hh}, {hw, hh}, {hw, -hh}};
  for (int i = 0; i < 4; ++i)
    out[i] = {a.x + local[i].x * cos - local[i].y * sin, a.y + local[i].x * sin + local[i].y * cos};
}

}  // namespace

void SkeletonRenderer::SetSkeletonData(std::shared_ptr<const SkeletonData> data) {
  data_ = std::move(data);
  quads_.clear();
  if (!data_) {
    skeleton_.reset();
    state_.reset();
    regions_.clear();
    return;
  }
  skeleton_ = std::make_shared<Skeleton>(data_);
  state_ = std::make_shared<AnimationState>(data_);
  // A slot shows at most one attachment, so room for one quad per slot is enough, and clearing the
  // vector keeps that room.
  quads_.reserve(data_->slots.size());
  // An atlas already held is kept, so one given before the data wins over the data's tag.
  if (!atlas_ && !data_->atlas.empty()) atlas_ = SpriteAtlasManager::Request(data_->atlas);
  ResolveRegions();
  BuildQuads();
}

void SkeletonRenderer::SetAtlas(std::shared_ptr<SpriteAtlas> atlas) {
  atlas_ = std::move(atlas);
  ResolveRegions();
  if (skeleton_) BuildQuads();
}

void SkeletonRenderer::ResolveRegions() {
  regions_.clear();
  if (!data_) return;
  regions_.resize(data_->slots.size());
  for (std::size_t s = 0; s < data_->slots.size(); ++s)
    for (const RegionAttachment& a : data_->slots[s].attachments) {
      // A missing sprite still gets a null entry, so positions here stay equal to attachment
      // indices.
      std::shared_ptr<Sprite> sprite = atlas_ ? atlas_->GetSprite(a.region) : nullptr;
      regions_[s].push_back(sprite.get());  // the atlas keeps its sprites alive
    }
}

void SkeletonRenderer::Update() { Pose(static_cast<float>(Time::deltaTime())); }

void SkeletonRenderer::Pose(float delta) {
  if (!skeleton_) return;
  state_->Update(delta);
  // Starting again from the setup pose keeps values set in the last frame from lingering where no
  // animation sets them now.
  skeleton_->SetToSetupPose();
  state_->Apply(*skeleton_);
  skeleton_->UpdateWorldTransform();
  BuildQuads();
  // Callbacks run last, when the pose and its quads are complete.
  state_->DispatchEvents();
}

void SkeletonRenderer::BuildQuads() {
  quads_.clear();
  if (!skeleton_) return;
  const glm::mat4 toWorld = transform().localToWorldMatrix();
  for (int slotIndex : skeleton_->drawOrder()) {
    const Slot& slot = skeleton_->slots()[static_cast<std::size_t>(slotIndex)];
    const RegionAttachment* a = slot.currentAttachment();
    if (!a) continue;
    const Bone& bone = skeleton_->bones()[static_cast<std::size_t>(slot.data->bone)];
    SkeletonQuad& q = quads_.emplace_back();
    glm::vec2 corners[4];
    AttachmentCorners(*a, corners);
    for (int i = 0; i < 4; ++i) {
      const glm::vec2 p = bone.LocalToWorld(corners[i]);
      q.positions[i] = glm::vec3(toWorld * glm::vec4(p, 0.0f, 1.0f));
    }
    q.color = color * slot.color * a->color;
    q.slot = slotIndex;
    const Sprite* sprite = regions_[static_cast<std::size_t>(slotIndex)][static_cast<std::size_t>(slot.attachment)];
    q.texture = sprite ? sprite->texture().get() : nullptr;
    if (q.texture && q.texture->width() > 0 && q.texture->height() > 0) {
      // The rectangle counts from the texture's top, so lower corners take v1. A 64x32 rectangle
      // at (64, 32) in a 256x128 texture gives u 0.25 to 0.5 and v 0.25 to 0.5.
      const Rect& r = sprite->rect();
      const float w = static_cast<float>(q.texture->width()), h = static_cast<float>(q.texture->height());
      const float u0 = r.x / w, u1 = (r.x + r.width) / w, v0 = r.y / h, v1 = (r.y + r.height) / h;
      q.uvs[0] = {u0, v1};
      q.uvs[1] = {u0, v0};
      q.uvs[2] = {u1, v0};
      q.uvs[3] = {u1, v1};
    } else {
      q.uvs[0] = {0, 1};
      q.uvs[1] = {0, 0};
      q.uvs[2] = {1, 0};
      q.uvs[3] = {1, 1};
    }
  }
}

// Measures the current pose before the object's own transform, unlike the quads. Slot order
// doesn't matter for a minimum and maximum.
Bounds SkeletonRenderer::localBounds() const {
  if (!skeleton_) return {};
  glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  bool any = false;
  for (const Slot& slot : skeleton_->slots()) {
    const RegionAttachment* a = slot.currentAttachment();
    if (!a) continue;
    const Bone& bone = skeleton_->bones()[static_cast<std::size_t>(slot.data->bone)];
    glm::vec2 corners[4];
    AttachmentCorners(*a, corners);
    for (const glm::vec2& c : corners) {
      const glm::vec2 p = bone.LocalToWorld(c);
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
      any = true;
    }
  }
  // With no visible attachment, lo and hi still hold their inverted starting values, which must
  // not become a box.
  if (!any) return {};
  return Bounds::FromMinMax(glm::vec3(lo, 0.0f), glm::vec3(hi, 0.0f));
}

void RegisterSkeletalComponents() {
  RegisterSkeletonAssetKind();
  ComponentRegistry::Instance()
      .Add<SkeletonRenderer>("SkeletonRenderer")
      .Field("color", &SkeletonRenderer::color)
      .Field("sortingLayerName", static_cast<std::string SkeletonRenderer::*>(&Renderer::sortingLayerName))
      .Field("sortingOrder", static_cast<int SkeletonRenderer::*>(&Renderer::sortingOrder));
}

}  // namespace engine::skeletal
