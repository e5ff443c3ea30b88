/*
 * Answers 2D point and ray queries, and 3D rays against flat colliders, by mirroring the enabled
 * colliders into one Box2D world that is never stepped. Enabling a collider puts it in a
 * process-wide list; the next sync gives it a static body, places that body from the transform and
 * builds a fixture if the described shape is usable. The Physics2D queries sync first, so a
 * collider moved since the last query is seen in its new place. Each fixture carries its
 * collider's pointer as user data, which leads from a Box2D hit back to the collider.
 */
#include "engine/physics/physics2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/log.h"

namespace engine {

struct Physics2DWorld {
  b2World world{b2Vec2(0.0f, 0.0f)};
  std::vector<Collider2D*> colliders;  // enabled, in the order they were enabled
  // Pairs of ray distance and index into colliders; a member, so its capacity is reused between
  // calls.
  std::vector<std::pair<float, int>> order;  // scratch for 3D ray hits

  // Never deleted, so a collider destroyed during static teardown can still reach Remove.
  static Physics2DWorld& Get() {
    static Physics2DWorld* w = new Physics2DWorld();  // lives as long as the process
    return *w;
  }

  // Positions every body from its transform; rebuilds a fixture whose shape changed.
  void Sync() {
    for (Collider2D* c : colliders) {
      const Transform& t = c->transform();
      const glm::vec3 scale = t.lossyScale();
      const glm::vec3 euler = glm::eulerAngles(t.rotation());
      const glm::vec3 pos = t.position();
      if (!c->body_) {
        b2BodyDef def;
        def.type = b2_staticBody;
        c->body_ = world.CreateBody(&def);
      }
      // This also updates the broad-phase box of an existing fixture, so ray casts and GetAABB see
      // the new place without a world step.
      c->body_->SetTransform(b2Vec2(pos.x, pos.y), euler.z);
      float params[4];
      const bool valid = c->Describe(glm::vec2(scale), params);
      // Size and scale are baked into a fixture, so a change in the four parameters needs a new
      // one: a unit box going from scale 1 to 2 changes its half width from 0.5 to 1. Moving or
      // turning alone keeps the fixture.
      if (c->fixture_ && (!valid || !std::equal(params, params + 4, c->shapeKey_))) {
        c->body_->DestroyFixture(c->fixture_);
        c->fixture_ = nullptr;
      }
      if (valid && !c->fixture_) {
        c->MakeFixture(*c->body_, params);
        std::copy(params, params + 4, c->shapeKey_);
      }
    }
  }

  // Runs on disable and again from the destructor, so it must cope with a collider that is already
  // out: the erase finds nothing and the null body is skipped. Destroying the body frees its
  // fixture too, hence both pointers are cleared.
  void Remove(Collider2D* c) {
    std::erase(colliders, c);
    if (c->body_) world.DestroyBody(c->body_);
    c->body_ = nullptr;
    c->fixture_ = nullptr;
  }
};

namespace {

bool Masked(const Collider2D& c, std::int32_t mask) { return LayerMask::Contains(mask, c.layer); }

b2Vec2 B2(glm::vec2 v) { return b2Vec2(v.x, v.y); }
glm::vec2 G(b2Vec2 v) { return glm::vec2(v.x, v.y); }

glm::vec2 Centroid(const Collider2D& c) {
  return c.fixture() ? G(c.fixture()->GetBody()->GetWorldCenter()) : glm::vec2(c.transform().position());
}

RaycastHit2D HitAt(Collider2D& c, glm::vec2 point, glm::vec2 normal, float distance, float fraction) {
  RaycastHit2D hit;
  hit.collider = &c;
  hit.point = point;
  hit.normal = normal;
  hit.distance = distance;
  hit.fraction = fraction;
  hit.centroid = Centroid(c);
  return hit;
}

// The length after which a ray from origin has left every collider's box.
float ClipLength(const Physics2DWorld& w, glm::vec2 origin) {
  float far = 0.0f;
  for (const Collider2D* c : w.colliders) {
    if (!c->fixture()) continue;
    const b2AABB box = c->fixture()->GetAABB(0);
    for (const glm::vec2 corner : {G(box.lowerBound), G(box.upperBound), glm::vec2(box.lowerBound.x, box.upperBound.y),
                                   glm::vec2(box.upperBound.x, box.lowerBound.y)})
      far = std::max(far, glm::length(corner - origin));
  }
  // The extra unit carries the ray past the farthest corner and keeps the length above zero when
  // there is no fixture. With that corner at (3, 4) and the origin at (0, 0) the result is 5 + 1 =
  // 6.
  return far + 1.0f;
}

// Keeps the nearest accepted hit. Box2D reports fixtures in no set order, but returning a fraction
// cuts the ray there, so a later report is no farther than the one before and the last one stored
// is the nearest.
class ClosestCallback : public b2RayCastCallback {
 public:
  explicit ClosestCallback(std::int32_t mask) : mask_(mask) {}
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    auto* c = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
    // -1 makes Box2D skip this fixture and go on with the ray at its current length.
    if (!c || !Masked(*c, mask_)) return -1.0f;
    collider = c;
    this->point = G(point);
    this->normal = G(normal);
    this->fraction = fraction;
    return fraction;
  }
  Collider2D* collider = nullptr;
  glm::vec2 point{0.0f}, normal{0.0f};
  float fraction = 1.0f;

 private:
  std::int32_t mask_;
};

}  // namespace

Collider2D::~Collider2D() {
  Physics2DWorld::Get().Remove(this);
}

void Collider2D::OnEnable() {
  auto& w = Physics2DWorld::Get();
  // No body is made here; Sync does that. The search keeps a collider from being listed twice,
  // which would report it twice for a 3D ray.
  if (std::find(w.colliders.begin(), w.colliders.end(), this) == w.colliders.end()) w.colliders.push_back(this);
}

void Collider2D::OnDisable() { Physics2DWorld::Get().Remove(this); }

bool Collider2D::OverlapPoint(glm::vec2 point) { return fixture_ && fixture_->TestPoint(B2(point)); }

bool BoxCollider2D::Describe(glm::vec2 scale, float out[4]) const {
  // Mirrored scales give a positive extent but still flip the offset: size (2, 1), offset (1, 0)
  // and scale (-3, 2) give halves (3, 1) and offset (-3, 0).
  const glm::vec2 half = glm::abs(size * scale) * 0.5f;
  out[0] = half.x;
  out[1] = half.y;
  out[2] = offset.x * scale.x;
  out[3] = offset.y * scale.y;
  // A box no thicker than Box2D's length tolerance counts as having no size, so Sync drops its
  // fixture and queries pass it by.
  return half.x > b2_linearSlop && half.y > b2_linearSlop;
}

void BoxCollider2D::MakeFixture(b2Body& body, const float p[4]) {
  b2PolygonShape shape;
  shape.SetAsBox(p[0], p[1], b2Vec2(p[2], p[3]), 0.0f);
  b2FixtureDef def;
  def.shape = &shape;
  // The cast to the base comes first because ReportFixture turns the number straight back into a
  // Collider2D pointer.
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(static_cast<Collider2D*>(this));
  fixture_ = body.CreateFixture(&def);
}

bool CircleCollider2D::Describe(glm::vec2 scale, float out[4]) const {
  // A circle cannot become an ellipse, so the larger axis decides: radius 0.5 at scale (2, -4)
  // gives 2.
  const float s = std::max(std::fabs(scale.x), std::fabs(scale.y));
  out[0] = radius * s;
  // Unused by the circle but still set, since Sync compares all four values and a stray one would
  // force rebuilds.
  out[1] = 0.0f;
  out[2] = offset.x * scale.x;
  out[3] = offset.y * scale.y;
  return out[0] > 0.0f;
}

void CircleCollider2D::MakeFixture(b2Body& body, const float p[4]) {
  b2CircleShape shape;
  shape.m_radius = p[0];
  shape.m_p = b2Vec2(p[2], p[3]);
  b2FixtureDef def;
  def.shape = &shape;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(static_cast<Collider2D*>(this));
  fixture_ = body.CreateFixture(&def);
}

void Physics2D::SyncTransforms() { Physics2DWorld::Get().Sync(); }

std::size_t Physics2D::colliderCount() { return Physics2DWorld::Get().colliders.size(); }

Collider2D* Physics2D::OverlapPoint(glm::vec2 point, std::int32_t layerMask) {
  auto& w = Physics2DWorld::Get();
  w.Sync();
  // Where colliders overlap, the one enabled first wins.
  for (Collider2D* c : w.colliders)
    if (Masked(*c, layerMask) && c->OverlapPoint(point)) return c;
  return nullptr;
}

RaycastHit2D Physics2D::Raycast(glm::vec2 origin, glm::vec2 direction, float distance, std::int32_t layerMask) {
  auto& w = Physics2DWorld::Get();
  w.Sync();
  // Infinity passes this test as a distance: it means an unlimited ray and is clipped further
  // down.
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || std::isnan(distance) || distance < 0.0f) return {};
  const float len = glm::length(direction);
  // A collider holding the origin is hit at once; so is every query of no length.
  if (Collider2D* inside = OverlapPoint(origin, layerMask)) return HitAt(*inside, origin, glm::vec2(0.0f), 0.0f, 0.0f);
  // Written as a negation so that a NaN length is turned away too.
  if (!(len > 0.0f) || !std::isfinite(len) || distance == 0.0f) return {};
  const glm::vec2 dir = direction / len;
  const float reach = std::isinf(distance) ? ClipLength(w, origin) : distance;
  ClosestCallback cb(layerMask);
  w.world.RayCast(&cb, B2(origin), B2(origin + dir * reach));
  if (!cb.collider) return {};
  const float hitDistance = cb.fraction * reach;
  // A hit at 4 on a ray of 10 has fraction 0.4. For an unlimited ray the fraction is of the
  // clipped length, as dividing by infinity would give 0.
  return HitAt(*cb.collider, cb.point, cb.normal, hitDistance, std::isinf(distance) ? cb.fraction : hitDistance / distance);
}

int Physics2D::GetRayIntersectionNonAlloc(glm::vec3 origin, glm::vec3 direction, RaycastHit2D* results, int capacity,
                                          float distance, std::int32_t layerMask) {
  auto& w = Physics2DWorld::Get();
  w.Sync();
  const float len = glm::length(direction);
  if (!results || capacity <= 0 || !(len > 0.0f) || !std::isfinite(len)) return 0;
  const glm::vec3 dir = direction / len;
  w.order.clear();
  for (int i = 0; i < static_cast<int>(w.colliders.size()); ++i) {
    Collider2D* c = w.colliders[i];
    if (!c->fixture() || !Masked(*c, layerMask)) continue;
    const float z = c->transform().position().z;
    float t = 0.0f;
    if (std::fabs(dir.z) < 1e-12f) {
      if (std::fabs(origin.z - z) > 1e-6f) continue;  // parallel, off the plane
    } else {
      // Distance along the unit ray to the collider's plane: from z = -10 straight along +z, a
      // collider at z = 2 is met at t = 12. A negative t lies behind the origin.
      t = (z - origin.z) / dir.z;
      if (t < 0.0f) continue;
    }
    if (t > distance) continue;
    const glm::vec3 p = origin + dir * t;
    if (c->OverlapPoint(glm::vec2(p))) w.order.emplace_back(t, i);
  }
  // Sorting before the cut to capacity makes a small buffer receive the nearest hits. Equal
  // distances fall back to the index, so ties come out in enable order.
  std::sort(w.order.begin(), w.order.end());
  const int count = std::min(capacity, static_cast<int>(w.order.size()));
  for (int k = 0; k < count; ++k) {
    const auto [t, i] = w.order[k];
    const glm::vec3 p = origin + dir * t;
    results[k] = HitAt(*w.colliders[i], glm::vec2(p), glm::vec2(-dir), t, std::isinf(distance) ? 0.0f : t / distance);
  }
  return count;
}

RaycastHit2D Physics2D::GetRayIntersection(glm::vec3 origin, glm::vec3 direction, float distance, std::int32_t layerMask) {
  RaycastHit2D hit;
  // With no hit the result stays empty and converts to false, so the count is not needed.
  GetRayIntersectionNonAlloc(origin, direction, &hit, 1, distance, layerMask);
  return hit;
}

}  // namespace engine
