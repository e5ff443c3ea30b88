/*
 * Checks how a camera converts between world, viewport and screen points, builds pick rays and
 * frustum planes, and how Camera::main picks among cameras. MakeCamera builds each camera against
 * a screen fixed at 1280 x 720, so expected pixels follow by hand from the view's height and the
 * aspect ratio. The z of a screen or viewport point is its depth along the view, which is what
 * lets a point be converted back to the world.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "fixtures/engine_fixture.h"

using namespace engine;

namespace {

// Compares each axis on its own. Failures are reported at these lines rather than the caller's, so
// the printed values are the main clue to which check failed.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float eps = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

class CameraTest : public vorlan::testing::EngineTest {
 protected:
  CameraTest() { Screen::SetResolution(1280, 720); }
  // The resolution is static state shared by the whole process, so it is put back for whichever
  // test runs next.
  ~CameraTest() override { Screen::SetResolution(1280, 720); }
  // Only the projection and position are set; a test whose numbers depend on the field of view,
  // size or clip planes sets those itself or reads them from the camera.
  Camera* MakeCamera(bool orthographic, const glm::vec3& position = glm::vec3(0.0f)) {
    SceneObject* object = SceneObject::Create("Camera");
    object->transform().SetPosition(position);
    auto* camera = object->AddComponent<Camera>();
    camera->orthographic = orthographic;
    return camera;
  }
};

// The camera looks along +z; pixels count from the bottom-left of the screen.
TEST_F(CameraTest, WorldToScreenPinsTheAxesUnderBothProjections) {
  Camera* ortho = MakeCamera(true, {10.0f, 20.0f, -10.0f});
  ortho->orthographicSize = 5.0f;  // 10 units tall, 1280/720 * 10 wide
  Camera* persp = MakeCamera(false);
  persp->fieldOfView = 90.0f;  // at depth d the view is 2d tall
  struct Case {
    Camera* camera;
    glm::vec3 world;
    glm::vec3 screen;
  };
  // Half the height times the aspect: 5 * 1280 / 720, about 8.89 units.
  const float halfWidth = 5.0f * 1280.0f / 720.0f;
  // The orthographic camera stands at z = -10, so world z = 0 is depth 10. In perspective, y =
  // -2.5 at depth 5 is half way down from the centre: 360 - 0.5 * 360 = 180.
  const Case cases[] = {
      {ortho, {10.0f, 20.0f, 0.0f}, {640.0f, 360.0f, 10.0f}},
      {ortho, {10.0f, 25.0f, 5.0f}, {640.0f, 720.0f, 15.0f}},  // top edge
      {ortho, {10.0f - halfWidth, 15.0f, 0.0f}, {0.0f, 0.0f, 10.0f}},  // bottom-left corner
      {ortho, {10.0f + halfWidth / 2, 20.0f, -15.0f}, {960.0f, 360.0f, -5.0f}},  // behind: depth negative
      {persp, {0.0f, 0.0f, 10.0f}, {640.0f, 360.0f, 10.0f}},
      {persp, {0.0f, 10.0f, 10.0f}, {640.0f, 720.0f, 10.0f}},
      {persp, {0.0f, -2.5f, 5.0f}, {640.0f, 180.0f, 5.0f}},
      {persp, {10.0f * 1280.0f / 720.0f, 0.0f, 10.0f}, {1280.0f, 360.0f, 10.0f}},
  };
  for (const Case& c : cases) {
    ExpectNear(c.camera->WorldToScreenPoint(c.world), c.screen);
    // The same table read backwards, so both conversions must be exact inverses, even for the
    // point behind the orthographic camera.
    ExpectNear(c.camera->ScreenToWorldPoint(c.screen), c.world);
  }
}

TEST_F(CameraTest, RotationViewportRectAndRays) {
  Camera* camera = MakeCamera(false, {0.0f, 0.0f, 0.0f});
  camera->fieldOfView = 90.0f;
  // Turned to look along +x: +x world is the view's forward, +z world is to the left.
  camera->transform().SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
  ExpectNear(camera->WorldToScreenPoint({10.0f, 0.0f, 0.0f}), {640.0f, 360.0f, 10.0f});
  // At depth 10 the half width is about 17.8 units, so one unit to the left lands near x = 604.
  EXPECT_LT(camera->WorldToScreenPoint({10.0f, 0.0f, 1.0f}).x, 640.0f);

  // Back to no rotation (glm::quat takes w first), so the checks below depend on the rect alone.
  camera->transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  camera->rect = {0.5f, 0.0f, 0.5f, 1.0f};  // right half of the screen
  EXPECT_EQ(camera->pixelWidth(), 640);
  ExpectNear(camera->WorldToScreenPoint({0.0f, 0.0f, 10.0f}), {960.0f, 360.0f, 10.0f});
  // Viewport points are relative to the camera's rect, so its centre is 0.5 although its screen x
  // is 960.
  ExpectNear(camera->WorldToViewportPoint({0.0f, 0.0f, 10.0f}), {0.5f, 0.5f, 10.0f});
  ExpectNear(camera->ViewportToScreenPoint({1.0f, 1.0f, 3.0f}), {1280.0f, 720.0f, 3.0f});

  Ray ray = camera->ScreenPointToRay({960.0f, 720.0f, 0.0f});  // top centre of its view
  // Rays start on the near plane. At 90 degrees the half height equals the depth, so the top edge
  // there is at y = nearClipPlane.
  ExpectNear(ray.origin, {0.0f, camera->nearClipPlane, camera->nearClipPlane});
  ExpectNear(ray.direction, glm::normalize(glm::vec3(0.0f, 1.0f, 1.0f)));
  camera->orthographic = true;
  ray = camera->ScreenPointToRay({960.0f, 720.0f, 0.0f});
  // Orthographic rays are parallel: the pixel shifts the origin, not the direction.
  ExpectNear(ray.origin, {0.0f, camera->orthographicSize, camera->nearClipPlane});
  ExpectNear(ray.direction, {0.0f, 0.0f, 1.0f});
}

TEST_F(CameraTest, FrustumPlanesPointInwardsUnderBothProjections) {
  for (bool orthographic : {true, false}) {
    Camera* camera = MakeCamera(orthographic, {3.0f, 4.0f, -10.0f});
    camera->fieldOfView = 90.0f;
    camera->nearClipPlane = 1.0f;
    camera->farClipPlane = 100.0f;
    const auto planes = camera->CalculateFrustumPlanes();
    const glm::vec3 inside = camera->ViewportToWorldPoint({0.5f, 0.5f, 10.0f});
    // A point in the middle of the view has a strictly positive distance to all the planes, which
    // fixes their normals as pointing inwards.
    for (const Plane& p : planes) EXPECT_GT(p.GetDistanceToPoint(inside), 0.0f) << orthographic;
    // Points on each side of the view at depth 10: on the plane of that side.
    const glm::vec3 edges[4] = {camera->ViewportToWorldPoint({0.0f, 0.3f, 10.0f}),
                                camera->ViewportToWorldPoint({1.0f, 0.3f, 10.0f}),
                                camera->ViewportToWorldPoint({0.3f, 0.0f, 10.0f}),
                                camera->ViewportToWorldPoint({0.3f, 1.0f, 10.0f})};
    // The order is left, right, bottom, top, then near and far; edges[i] has to match planes[i].
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(planes[static_cast<std::size_t>(i)].GetDistanceToPoint(edges[i]), 0.0f, 1e-3f);
    // The camera is at z = -10, so near 1 falls at z = -9 and far 100 at z = 90.
    EXPECT_NEAR(planes[4].GetDistanceToPoint({3.0f, 4.0f, -9.0f}), 0.0f, 1e-3f);   // near
    EXPECT_NEAR(planes[5].GetDistanceToPoint({3.0f, 4.0f, 90.0f}), 0.0f, 1e-2f);   // far
    // Removed at once, since no frame runs in this loop to carry out a deferred Destroy.
    Object::DestroyImmediate(&camera->sceneObject());
  }
}

TEST_F(CameraTest, MainFollowsEnableDisableTagAndDestruction) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* a = MakeCamera(true);
  Camera* b = MakeCamera(true);
  EXPECT_EQ(Camera::main(), nullptr);  // neither tagged
  b->sceneObject().SetTag("MainCamera");
  EXPECT_EQ(Camera::main(), b);
  a->sceneObject().SetTag("MainCamera");
  // a was tagged later but created earlier, so the time of tagging does not matter.
  EXPECT_EQ(Camera::main(), a);  // first in scene order
  a->SetEnabled(false);
  EXPECT_EQ(Camera::main(), b);
  b->sceneObject().SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  a->SetEnabled(true);
  EXPECT_EQ(Camera::main(), a);
  // Destroy is followed by a frame before the result is checked. b is still inactive, so no camera
  // is left to take over.
  Object::Destroy(&a->sceneObject());
  Frame();
  EXPECT_EQ(Camera::main(), nullptr);
  b->sceneObject().SetActive(true);
  EXPECT_EQ(Camera::main(), b);
  b->sceneObject().SetTag("Untagged");
  EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
