/*
 * Pins the answers of 2D and 3D physics queries against a few colliders built in code. Each test
 * places colliders through Add, then calls the static query functions of Physics2D or Physics and
 * compares the names, distances and normals that come back. Nothing steps a simulation between a
 * change and a query, so moves, scaling, layers and disabling must all take effect at once.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/player.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/physics3d.h"

namespace engine {
namespace {

class PhysicsTest : public ::testing::Test {
 protected:
  // The object's name is what hit.collider->name() returns later, so give each collider in a test
  // its own name to tell hits apart.
  template <typename C>
  C* Add(const char* name, glm::vec3 position, int layer = 0) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetLocalPosition(position);
    C* c = o->AddComponent<C>();
    c->layer = layer;
    return c;
  }
  Player player;
};

TEST_F(PhysicsTest, RaycastEdgeCasesBox2DGetsWrong) {
  auto* box = Add<BoxCollider2D>("box", {5, 0, 0});
  box->size = {2, 2};
  Add<CircleCollider2D>("circle", {20, 0, 0})->radius = 1;

  // Plain ray: the near face of the box.
  RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0}, 10.0f);
  // Fatal on a miss, because the lines below dereference hit.collider.
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->name(), "box");
  EXPECT_NEAR(hit.point.x, 4.0f, 1e-4f);
  EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
  // The fraction is the distance over the ray's length: 4 / 10 = 0.4.
  EXPECT_NEAR(hit.fraction, 0.4f, 1e-4f);
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);

  struct Case {
    const char* what;
    glm::vec2 origin, dir;
    float distance;
    const char* expect;  // collider name or "" for none
    // Ignored for misses. A value of 0 also demands a fraction of exactly 0.
    float expectDistance;
  };
  const Case cases[] = {
      {"origin inside: fraction 0", {5, 0.5f}, {1, 0}, 10.0f, "box", 0.0f},
      {"zero direction is a point query (hit)", {20, 0.2f}, {0, 0}, 10.0f, "circle", 0.0f},
      {"zero direction is a point query (miss)", {0, 0}, {0, 0}, 10.0f, "", 0.0f},
      {"zero distance is a point query", {0, 0}, {1, 0}, 0.0f, "", 0.0f},
      {"unlimited reaches the far circle", {10, 0}, {1, 0}, Physics2D::kInfinity, "circle", 9.0f},
      {"unlimited away from everything", {0, 0}, {-1, 0}, Physics2D::kInfinity, "", 0.0f},
      {"too short", {0, 0}, {1, 0}, 3.0f, "", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RaycastHit2D h = Physics2D::Raycast(c.origin, c.dir, c.distance);
    // The std::string makes this compare text rather than pointers. A mismatch ends the whole
    // test, so later cases do not run.
    ASSERT_EQ(std::string(h ? h.collider->name() : ""), c.expect);
    if (h) {
      EXPECT_NEAR(h.distance, c.expectDistance, 1e-4f);
      if (c.expectDistance == 0.0f) {
        EXPECT_EQ(h.fraction, 0.0f);
      }
    }
  }
}

TEST_F(PhysicsTest, LayersMasksAndTransformSync) {
  ASSERT_TRUE(LayerMask::SetLayerName(8, "Island"));
  EXPECT_EQ(LayerMask::NameToLayer("Island"), 8);
  // Default is bit 0 and Island bit 8, giving 257; the unknown name adds no bit and does not spoil
  // the rest.
  EXPECT_EQ(LayerMask::GetMask({"Island", "Default", "nope"}), (1 << 8) | 1);
  EXPECT_FALSE(LayerMask::SetLayerName(32, "x"));
  auto* box = Add<BoxCollider2D>("island", {0, 0, 0}, 8);
  EXPECT_EQ(Physics2D::OverlapPoint({0.2f, 0.2f}, LayerMask::GetMask("Island")), box);
  EXPECT_EQ(Physics2D::OverlapPoint({0.2f, 0.2f}, LayerMask::GetMask("Default")), nullptr);
  box->transform().SetLocalPosition({10, 0, 0});  // moved: queries see the new place
  box->transform().SetLocalScale({4, 1, 1});
  EXPECT_EQ(Physics2D::OverlapPoint({0.2f, 0.2f}), nullptr);
  // The point is 1.5 from the new centre, so it is inside only if the scale of 4 widens the box.
  EXPECT_EQ(Physics2D::OverlapPoint({11.5f, 0.2f}), box);
  box->SetEnabled(false);
  EXPECT_EQ(Physics2D::OverlapPoint({10, 0}), nullptr);
}

TEST_F(PhysicsTest, RayIntersectionUsesEachColliderZPlaneNearestFirst) {
  Add<BoxCollider2D>("far", {0, 0, 10});
  Add<BoxCollider2D>("near", {0, 0, 5});
  RaycastHit2D hits[4];
  // The far box was added first, so this order has to come from distance, not creation.
  ASSERT_EQ(Physics2D::GetRayIntersectionNonAlloc({0.1f, 0.1f, 0}, {0, 0, 1}, hits, 4), 2);
  EXPECT_EQ(hits[0].collider->name(), "near");
  EXPECT_NEAR(hits[0].distance, 5.0f, 1e-5f);
  EXPECT_EQ(hits[1].collider->name(), "far");
  // The limit of 7 lies between the planes at 5 and 10.
  EXPECT_EQ(Physics2D::GetRayIntersection({0.1f, 0.1f, 0}, {0, 0, 1}, 7.0f).collider->name(), "near");
  EXPECT_FALSE(Physics2D::GetRayIntersection({0.1f, 0.1f, 0}, {0, 0, -1}));
  // Unlike Physics2D::Raycast, a zero direction here hits nothing.
  EXPECT_FALSE(Physics2D::GetRayIntersection({0.1f, 0.1f, 0}, {0, 0, 0}));
}

TEST_F(PhysicsTest, RayTestsForBoxesAndSpheres) {
  auto* box = Add<BoxCollider>("box", {0, 0, 10});
  box->size = {2, 2, 2};
  // Turning about z leaves the front face at z = 9 but stretches the reach along x from 1 to about
  // 1.41, which the last ray at x = 1.3 relies on.
  box->transform().SetLocalRotation(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1)));
  Add<SphereCollider>("sphere", {5, 0, 0})->radius = 1;
  RaycastHit hit;
  // The direction has length 2, yet the distance is in world units: 9, not 4.5.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, hit));
  EXPECT_EQ(hit.collider->name(), "box");
  EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 8.0f));
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.collider->name(), "sphere");
  EXPECT_NEAR(hit.point.x, 4.0f, 1e-4f);
  // The 2D raycast differs: it reports a collider around the origin at fraction 0.
  EXPECT_FALSE(Physics::Raycast({5, 0, 0}, {1, 0, 0}, hit));  // from inside
  // ~1 clears bit 0, the layer Add gives by default, so the sphere is filtered out.
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, Physics::kInfinity, ~1));
  // Rotated 45 degrees: a ray past the axis-aligned box's corner still hits the diamond.
  EXPECT_TRUE(Physics::Raycast({1.3f, 0, 0}, {0, 0, 1}, hit));
}

}  // namespace
}  // namespace engine
