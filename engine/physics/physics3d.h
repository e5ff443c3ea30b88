#pragma once
// 3D ray tests against box and sphere colliders (our own: nothing here simulates). A box is
// tested in its transform's space (rotation and scale apply); a sphere's radius grows with the
// largest axis of its scale. A ray that starts inside a collider does not hit it, as with the
// usual 3D physics queries. Main thread only.
#include <glm/glm.hpp>

#include <cstdint>
#include <limits>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/physics/layers.h"

namespace engine {

class Collider : public Behaviour {
 public:
  int layer = 0;
  glm::vec3 center{0.0f};
  std::string_view TypeName() const override { return "Collider"; }
  // The distance along a unit ray to the entry point, with its normal; false when missed.
  virtual bool IntersectRay(const glm::vec3& origin, const glm::vec3& dir, float& t, glm::vec3& normal) const = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.0f};
  std::string_view TypeName() const override { return "BoxCollider"; }
  bool IntersectRay(const glm::vec3& origin, const glm::vec3& dir, float& t, glm::vec3& normal) const override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  std::string_view TypeName() const override { return "SphereCollider"; }
  bool IntersectRay(const glm::vec3& origin, const glm::vec3& dir, float& t, glm::vec3& normal) const override;
};

struct RaycastHit {
  Ref<Collider> collider;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
  float distance = 0.0f;
  explicit operator bool() const { return static_cast<bool>(collider); }
};

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // The nearest collider along the ray within maxDistance on the masked layers.
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                      std::int32_t layerMask = LayerMask::kDefaultRaycastLayers);
};

}  // namespace engine
