/*
 * Finds the nearest 3D collider along a ray by asking the enabled ones in turn. They sit in a
 * process-wide list; Raycast normalises the direction, skips layers outside the mask and lets each
 * shape work out its own entry distance and normal. Shapes read their transforms during the test,
 * so there is no sync step.
 */
#include "engine/physics/physics3d.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {
namespace {
std::vector<Collider*>& Colliders() {
  static auto* colliders = new std::vector<Collider*>();  // lives as long as the process
  return *colliders;
}
}  // namespace

void Collider::OnEnable() {
  auto& all = Colliders();
  if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void Collider::OnDisable() { std::erase(Colliders(), this); }

bool BoxCollider::IntersectRay(const glm::vec3& origin, const glm::vec3& dir, float& t, glm::vec3& normal) const {
  const glm::mat4 toWorld = transform().localToWorldMatrix();
  const glm::mat4 toLocal = glm::inverse(toWorld);
  if (!std::isfinite(toLocal[0][0])) return false;  // a zero scale: no volume
  const glm::vec3 o = glm::vec3(toLocal * glm::vec4(origin, 1.0f)) - center;
  const glm::vec3 d = glm::vec3(toLocal * glm::vec4(dir, 0.0f));
  const glm::vec3 half = glm::abs(size) * 0.5f;
  // Slab test: tNear is the latest entry and tFar the earliest exit over the axes, and the box is
  // missed once they cross. With half size 0.5, origin z = -3 and direction +z, the z slab gives
  // 2.5 and 3.5.
  float tNear = -INFINITY, tFar = INFINITY;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces: the ray is either outside them for good or not limited by
    // them.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -half[i] || o[i] > half[i]) return false;
      continue;
    }
    float t1 = (-half[i] - o[i]) / d[i], t2 = (half[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tNear) {
      tNear = t1;
      axis = i;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return false;
  }
  if (axis < 0 || tNear < 0.0f) return false;  // behind, or the origin is inside
  glm::vec3 localNormal(0.0f);
  localNormal[axis] = d[axis] > 0.0f ? -1.0f : 1.0f;
  // Local parameters equal world ones: the direction went through the same linear map.
  t = tNear;
  // Normals need the inverse transpose; under uneven scale the plain matrix would tilt them off
  // the surface.
  normal = glm::normalize(glm::vec3(glm::transpose(toLocal) * glm::vec4(localNormal, 0.0f)));
  return true;
}

bool SphereCollider::IntersectRay(const glm::vec3& origin, const glm::vec3& dir, float& t, glm::vec3& normal) const {
  const glm::vec3 s = glm::abs(transform().lossyScale());
  const float r = radius * std::max({s.x, s.y, s.z});
  const glm::vec3 c = glm::vec3(transform().localToWorldMatrix() * glm::vec4(center, 1.0f));
  const glm::vec3 oc = origin - c;
  const float b = glm::dot(oc, dir);
  const float cc = glm::dot(oc, oc) - r * r;
  if (cc <= 0.0f) return false;  // the origin is inside
  const float disc = b * b - cc;
  if (disc < 0.0f || b > 0.0f) return false;
  // The nearer root, with a leading coefficient of 1 because dir is a unit vector. Five units from
  // the centre of a unit sphere, aimed at it: b = -5, cc = 24, disc = 1, t = 4.
  t = -b - std::sqrt(disc);
  normal = glm::normalize(origin + dir * t - c);
  return t >= 0.0f;
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                      std::int32_t layerMask) {
  hit = RaycastHit{};
  const float len = glm::length(direction);
  if (!(len > 0.0f) || !std::isfinite(len)) return false;
  const glm::vec3 dir = direction / len;
  float best = maxDistance;
  for (Collider* c : Colliders()) {
    if (!LayerMask::Contains(layerMask, c->layer)) continue;
    float t = 0.0f;
    glm::vec3 n(0.0f);
    // best starts at maxDistance, so a hit exactly at the limit counts.
    if (c->IntersectRay(origin, dir, t, n) && t <= best) {
      best = t;
      hit.collider = c;
      hit.point = origin + dir * t;
      hit.normal = n;
      hit.distance = t;
    }
  }
  return static_cast<bool>(hit.collider);
}

}  // namespace engine
