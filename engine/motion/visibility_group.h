#pragma once
// Visibility groups: the caller's array of bounding spheres tested against one camera's view
// once a frame, after LateUpdate, with a callback for each sphere whose visibility changed.
//
// Spheres start invisible, so the first evaluation reports the visible ones, in index order.
// A sphere touching a frustum plane counts as visible. IsVisible before a sphere's first
// evaluation tests it at once and keeps the answer as its state. The group reads the array
// on each evaluation, so moving a sphere in place is seen at the next one. Dispose (also from the callback) stops the group;
// groups are held by shared pointer, so one released in its own callback stays valid until the
// callback returns. A steady evaluation allocates nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/camera.h"
#include "engine/render/geometry.h"

namespace engine {

class VisibilityGroup : public std::enable_shared_from_this<VisibilityGroup> {
 public:
  struct StateChange {
    int index = 0;
    bool isVisible = false;
    bool wasVisible = false;
  };
  using Callback = std::function<void(const StateChange&)>;

  // A new group, evaluated every frame until disposed or released.
  static std::shared_ptr<VisibilityGroup> Create();
  ~VisibilityGroup();
  VisibilityGroup(const VisibilityGroup&) = delete;
  VisibilityGroup& operator=(const VisibilityGroup&) = delete;

  void SetTargetCamera(Camera* camera) { camera_ = camera; }
  Camera* targetCamera() const { return camera_.Get(); }
  // The group reads spheres[0, count) of the caller's array (which must outlive the group's
  // use of it); count is clamped to the array's length.
  void SetBoundingSpheres(const BoundingSphere* spheres, int length);
  void SetBoundingSphereCount(int count);
  int boundingSphereCount() const { return count_; }
  void SetCallback(Callback callback) { callback_ = std::move(callback); }

  bool IsVisible(int index) const;
  // Evaluates now (the frame step calls this for every live group).
  void Evaluate();
  void Dispose();
  bool disposed() const { return disposed_; }

  std::uint32_t listIndex = UINT32_MAX;  // slot in the evaluated list

 private:
  VisibilityGroup() = default;
  bool TestSphere(const BoundingSphere& s, const std::array<Plane, 6>& planes) const;

  Ref<Camera> camera_;
  const BoundingSphere* spheres_ = nullptr;
  int length_ = 0;
  int count_ = 0;
  mutable std::vector<std::uint8_t> visible_;    // per sphere, as of the last test
  mutable std::vector<std::uint8_t> evaluated_;  // per sphere: tested
  Callback callback_;
  bool disposed_ = false;
};

}  // namespace engine
