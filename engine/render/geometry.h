#pragma once
// Small value types of world geometry: planes, rays, axis-aligned boxes and bounding spheres.
#include <glm/glm.hpp>

namespace engine {

// The points p with dot(normal, p) + distance = 0; the normal points to the positive side.
struct Plane {
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
  float GetDistanceToPoint(const glm::vec3& p) const { return glm::dot(normal, p) + distance; }
};

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box by centre and half size.
struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 extents{0.0f};
  glm::vec3 min() const { return center - extents; }
  glm::vec3 max() const { return center + extents; }
  glm::vec3 size() const { return extents * 2.0f; }
  static Bounds FromMinMax(const glm::vec3& lo, const glm::vec3& hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
  void Encapsulate(const Bounds& other) { *this = FromMinMax(glm::min(min(), other.min()), glm::max(max(), other.max())); }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct BoundingSphere {
  glm::vec3 position{0.0f};
  float radius = 0.0f;
};

}  // namespace engine
