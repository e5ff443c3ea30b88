#pragma once
// The event system's raycaster for 2D colliders: the ray from the camera on its object through
// the pointer meets each collider in its z plane; every collider hit counts, nearest first, on
// the layers of `eventMask`. Results carry the hit point in the collider's plane. Main thread
// only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/physics/layers.h"
#include "engine/physics/physics2d.h"
#include "engine/ui/event_system.h"

namespace engine {

class Physics2DRaycaster : public BaseRaycaster {
 public:
  static constexpr int kMaxHits = 16;
  std::int32_t eventMask = LayerMask::kEverything;
  std::string_view TypeName() const override { return "Physics2DRaycaster"; }

  void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) override;
  // The camera on the same object; null without one (then nothing is hit).
  Camera* eventCamera() const override;

 private:
  RaycastHit2D hits_[kMaxHits];  // reused every raycast
};

}  // namespace engine
