#pragma once
// 2D physics queries over Box2D 2.4.1: static bodies for box and circle colliders, synced from
// their transforms (x, y, rotation about z, scale) before every query.
//
// Box2D's ray cast misses a shape that holds the ray's start and asserts on a ray of no length;
// our queries give the sound answers instead: a zero direction (or zero distance) is a point
// query, a collider holding the origin is hit at fraction 0, and an unlimited ray is clipped to
// the bounds of the colliders before it reaches Box2D. For a 3D ray each collider lies in the
// z plane of its transform. Main thread only.
#include <glm/glm.hpp>

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/physics/layers.h"

class b2Body;
class b2Fixture;

namespace engine {

class Collider2D : public Behaviour {
 public:
  int layer = 0;  // 0..31
  glm::vec2 offset{0.0f};
  ~Collider2D() override;
  std::string_view TypeName() const override { return "Collider2D"; }
  // Whether the world point lies inside (as of the last sync).
  bool OverlapPoint(glm::vec2 point);
  // The Box2D fixture of the last sync; null before it or for a shape of no size.
  b2Fixture* fixture() const { return fixture_; }

 protected:
  friend class Physics2D;
  friend struct Physics2DWorld;
  void OnEnable() override;
  void OnDisable() override;
  // The shape's parameters in body space for the given world scale; false when degenerate.
  virtual bool Describe(glm::vec2 scale, float out[4]) const = 0;
  virtual void MakeFixture(b2Body& body, const float params[4]) = 0;
  b2Body* body_ = nullptr;
  b2Fixture* fixture_ = nullptr;
  float shapeKey_[4] = {0, 0, 0, 0};
};

class BoxCollider2D : public Collider2D {
 public:
  glm::vec2 size{1.0f, 1.0f};
  std::string_view TypeName() const override { return "BoxCollider2D"; }

 protected:
  bool Describe(glm::vec2 scale, float out[4]) const override;
  void MakeFixture(b2Body& body, const float params[4]) override;
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0.5f;
  std::string_view TypeName() const override { return "CircleCollider2D"; }

 protected:
  bool Describe(glm::vec2 scale, float out[4]) const override;
  void MakeFixture(b2Body& body, const float params[4]) override;
};

struct RaycastHit2D {
  Ref<Collider2D> collider;
  glm::vec2 point{0.0f};
  glm::vec2 normal{0.0f};
  glm::vec2 centroid{0.0f};
  float distance = 0.0f;
  float fraction = 0.0f;
  explicit operator bool() const { return static_cast<bool>(collider); }
};

class Physics2D {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // The first collider along the ray from origin (within distance, on the masked layers).
  static RaycastHit2D Raycast(glm::vec2 origin, glm::vec2 direction, float distance = kInfinity,
                              std::int32_t layerMask = LayerMask::kDefaultRaycastLayers);
  // The colliders a 3D ray passes through, nearest first, up to the buffer's size; the count.
  static int GetRayIntersectionNonAlloc(glm::vec3 origin, glm::vec3 direction, RaycastHit2D* results, int capacity,
                                        float distance = kInfinity,
                                        std::int32_t layerMask = LayerMask::kDefaultRaycastLayers);
  static RaycastHit2D GetRayIntersection(glm::vec3 origin, glm::vec3 direction, float distance = kInfinity,
                                         std::int32_t layerMask = LayerMask::kDefaultRaycastLayers);
  // The first collider holding the point; null when none.
  static Collider2D* OverlapPoint(glm::vec2 point, std::int32_t layerMask = LayerMask::kDefaultRaycastLayers);
  // Moves every body to its transform (every query does this first).
  static void SyncTransforms();
  static std::size_t colliderCount();
};

}  // namespace engine
