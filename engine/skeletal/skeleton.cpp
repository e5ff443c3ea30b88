/*
 * Holds the current pose of one skeleton and turns its local bone values into world matrices. The
 * constructor links bones and slots to the shared data, which it keeps alive, and starts from the
 * setup pose. Later changes to local values show in the world matrices once UpdateWorldTransform
 * has run again.
 */
#include "engine/skeletal/skeleton.h"

#include <cmath>
#include <numbers>

namespace engine::skeletal {
namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
}

float Bone::worldRotation() const { return std::atan2(c, a) / kDegToRad; }
// The length of a matrix column has no sign, so a mirrored bone reads as a positive scale.
float Bone::worldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::worldScaleY() const { return std::sqrt(b * b + d * d); }

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  bones_.resize(data_->bones.size());
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    bones_[i].data = &data_->bones[i];
    bones_[i].parent = data_->bones[i].parent;
  }
  slots_.resize(data_->slots.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].data = &data_->slots[i];
  // Sized before the setup pose is applied, which writes one entry per slot.
  drawOrder_.resize(slots_.size());
  SetToSetupPose();
  UpdateWorldTransform();
}

Bone* Skeleton::FindBone(std::string_view name) {
  const int i = data_->FindBone(name);
  return i < 0 ? nullptr : &bones_[static_cast<std::size_t>(i)];
}

Slot* Skeleton::FindSlot(std::string_view name) {
  const int i = data_->FindSlot(name);
  return i < 0 ? nullptr : &slots_[static_cast<std::size_t>(i)];
}

bool Skeleton::SetAttachment(std::string_view slotName, std::string_view attachment) {
  Slot* slot = FindSlot(slotName);
  if (!slot) return false;
  if (attachment.empty()) {
    slot->attachment = -1;
    return true;
  }
  const int index = slot->data->FindAttachment(attachment);
  // An unknown attachment leaves what the slot shows unchanged.
  if (index < 0) return false;
  slot->attachment = index;
  return true;
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& bone : bones_) {
    const BoneData& d = *bone.data;
    bone.x = d.x;
    bone.y = d.y;
    bone.rotation = d.rotation;
    bone.scaleX = d.scaleX;
    bone.scaleY = d.scaleY;
  }
}

void Skeleton::SetSlotsToSetupPose() {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].color = slots_[i].data->color;
    slots_[i].attachment = slots_[i].data->attachment;
    drawOrder_[i] = static_cast<int>(i);
  }
}

void Skeleton::UpdateWorldTransform() {
  // One pass is enough because ReadBones puts parents before their children; a root bone takes the
  // skeleton's own scale and position instead.
  for (Bone& bone : bones_) {
    const float r = bone.rotation * kDegToRad;
    const float cos = std::cos(r), sin = std::sin(r);
    const float la = cos * bone.scaleX, lb = -sin * bone.scaleY, lc = sin * bone.scaleX, ld = cos * bone.scaleY;
    float pa = scaleX, pb = 0, pc = 0, pd = scaleY, px = x, py = y;
    if (bone.parent >= 0) {
      const Bone& p = bones_[static_cast<std::size_t>(bone.parent)];
      pa = p.a, pb = p.b, pc = p.c, pd = p.d, px = p.worldX, py = p.worldY;
    }
    bone.a = pa * la + pb * lc;
    bone.b = pa * lb + pb * ld;
    bone.c = pc * la + pd * lc;
    bone.d = pc * lb + pd * ld;
    // The offset goes through the parent's matrix alone: with an unscaled parent turned 90 degrees
    // at (10, 0), a child at x 5 lands at (10, 5).
    bone.worldX = pa * bone.x + pb * bone.y + px;
    bone.worldY = pc * bone.x + pd * bone.y + py;
  }
}

}  // namespace engine::skeletal
