#pragma once
// A posable instance of skeleton data: bones with local values and world matrices, slots with
// colour and attachment, and the current draw order. Angles are degrees, counter-clockwise;
// world means the skeleton's own space (its origin at x, y, scaled by scaleX, scaleY). Posing
// allocates nothing. Main thread only.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/skeletal/skeleton_data.h"

namespace engine::skeletal {

struct Bone {
  const BoneData* data = nullptr;
  int parent = -1;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;  // local values
  // World matrix: (a b; c d) and translation (worldX, worldY).
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

  float worldRotation() const;  // degrees
  float worldScaleX() const;
  float worldScaleY() const;
  glm::vec2 LocalToWorld(glm::vec2 local) const {
    return {a * local.x + b * local.y + worldX, c * local.x + d * local.y + worldY};
  }
};

struct Slot {
  const SlotData* data = nullptr;
  glm::vec4 color{1.0f};
  int attachment = -1;  // index into data->attachments; -1: nothing shown
  const RegionAttachment* currentAttachment() const {
    return attachment >= 0 ? &data->attachments[static_cast<std::size_t>(attachment)] : nullptr;
  }
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const std::shared_ptr<const SkeletonData>& data() const { return data_; }
  std::vector<Bone>& bones() { return bones_; }
  const std::vector<Bone>& bones() const { return bones_; }
  std::vector<Slot>& slots() { return slots_; }
  const std::vector<Slot>& slots() const { return slots_; }
  // Slot indices, back to front.
  std::vector<int>& drawOrder() { return drawOrder_; }
  const std::vector<int>& drawOrder() const { return drawOrder_; }

  Bone* FindBone(std::string_view name);
  Slot* FindSlot(std::string_view name);
  // Shows the named attachment in the named slot (an empty name shows nothing); false when
  // either is missing.
  bool SetAttachment(std::string_view slot, std::string_view attachment);

  void SetToSetupPose();
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  // Computes every bone's world matrix from the local values, parents first.
  void UpdateWorldTransform();

  float x = 0, y = 0, scaleX = 1, scaleY = 1;

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::vector<Bone> bones_;
  std::vector<Slot> slots_;
  std::vector<int> drawOrder_;
};

}  // namespace engine::skeletal
