#pragma once
// Culling groups: objects follow the main camera's view through engine visibility groups.
// CullGroupController switches its own object on and off with one sphere (an object with an
// enabled animator stays active out of view); MultipleCullGroupController reports each change
// of the spheres a script added to a callback with the sphere's index. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/motion/animator.h"
#include "engine/motion/visibility_group.h"
#include "engine/render/camera.h"

namespace vorlan {

class CullGroupController : public engine::Behaviour {
 public:
  float Radius = 1.0f;
  glm::vec3 Offset{0.0f};

  // Creates the group on the first call (nothing without a main camera), else moves the
  // sphere; then applies the current visibility at once.
  void Init();
  void UpdatePos();
  // Fits Radius and Offset to the smallest circle around the renderers below the object;
  // false (nothing changed) without renderers or for a circle of radius 0.1 or less.
  bool AutoSize();
  void PublicOnDestroy();
  void SetCullVisible(bool visible);
  std::string_view TypeName() const override { return "CullGroupController"; }

 protected:
  void Awake() override;
  void OnDestroy() override { PublicOnDestroy(); }

 private:
  std::shared_ptr<engine::VisibilityGroup> mGroup;
  engine::BoundingSphere mSpheres[1];
  engine::Ref<engine::Animator> mAnimator;
};

class MultipleCullGroupController : public engine::Behaviour {
 public:
  using Callback = std::function<void(int index, bool visible)>;
  float Radius = 1.0f;
  glm::vec3 Offset{0.0f};

  void AddBoundingSphere(float x, float y, float z);
  void Apply(Callback callback);
  void Clear();
  void PublicOnDestroy() { Clear(); }
  int sphereCount() const { return static_cast<int>(m_boundingSpheres.size()); }
  std::string_view TypeName() const override { return "MultipleCullGroupController"; }

 protected:
  void OnDestroy() override { Clear(); }

 private:
  std::shared_ptr<engine::VisibilityGroup> m_cullingGroup;
  std::vector<engine::BoundingSphere> m_boundingSpheres;
  std::vector<engine::BoundingSphere> m_applied;  // the copy the group reads
  engine::Ref<engine::Camera> m_cam;
  bool m_camLooked = false;
  // Shared, so a callback that clears the controller does not destroy itself while it runs.
  std::shared_ptr<const Callback> m_callback;
};

// The smallest circle around the points (incremental, in the given order, without shuffling);
// three collinear points take the circle over their farthest pair. Returns centre and r².
std::pair<glm::vec2, float> SmallestEnclosingCircle(const std::vector<glm::vec2>& points, glm::vec2 start);

}  // namespace vorlan
