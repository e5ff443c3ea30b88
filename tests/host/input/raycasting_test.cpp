/*
 * Runs the input host's raycasting components on real scene objects and reads back their state
 * after each step. The raycaster manager and the scene camera are reached through static
 * accessors, and destroying a component's object changes what these return, so the order of
 * creation and destruction is part of each check. The drag test feeds pointer events by hand and
 * compares the camera's position, and the filter test casts rays at a collider.
 */
#include <gtest/gtest.h>

#include "engine/core/player.h"
#include "engine/render/screen.h"
#include "host/input/raycasting.h"

namespace vorlan {
namespace {

class RaycastingTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a fresh player exists before the body
  // creates its first scene object.
  engine::Player player;
};

TEST_F(RaycastingTest, SoloAndUnregister) {
  auto* manager = engine::SceneObject::Create("Manager")->AddComponent<OptimizedGraphicRaycasterManager>();
  ASSERT_EQ(OptimizedGraphicRaycasterManager::Instance(), manager);
  engine::GraphicRaycaster* r[3];
  for (int i = 0; i < 3; ++i) {
    engine::SceneObject* o = engine::SceneObject::Create("Canvas" + std::to_string(i));
    r[i] = o->AddComponent<engine::GraphicRaycaster>();
    // Two of the three canvases get the companion component, so the manager counts 2 and r[2]
    // stays unknown to it.
    if (i < 2) o->AddComponent<OptimizedGraphicRaycaster>();
  }
  ASSERT_EQ(manager->m_graphicRaycasters.size(), 2u);
  manager->Solo(r[2]);  // not registered: every registered one is off, current is set
  EXPECT_FALSE(r[0]->enabled());
  EXPECT_FALSE(r[1]->enabled());
  EXPECT_EQ(manager->current(), r[2]);
  manager->Solo(r[0]);
  EXPECT_TRUE(r[0]->enabled());
  EXPECT_FALSE(r[1]->enabled());
  engine::Object::DestroyImmediate(&r[0]->sceneObject());  // unregisters the soloed one
  EXPECT_EQ(manager->current(), nullptr);
  EXPECT_TRUE(r[1]->enabled());
  EXPECT_EQ(manager->m_graphicRaycasters.size(), 1u);
}

TEST_F(RaycastingTest, SceneCameraViewportAndOwnership) {
  engine::SceneObject* a = engine::SceneObject::Create("CamA");
  a->AddComponent<engine::Camera>();
  a->AddComponent<SceneCamera>();
  engine::SceneObject* b = engine::SceneObject::Create("CamB");
  b->AddComponent<engine::Camera>()->orthographic = false;
  b->AddComponent<SceneCamera>();
  ASSERT_EQ(SceneCamera::s_camera(), b->GetComponent<engine::Camera>());
  engine::Object::DestroyImmediate(a);  // not the scene camera: it stays
  ASSERT_EQ(SceneCamera::s_camera(), b->GetComponent<engine::Camera>());
  engine::SceneObject* behind = engine::SceneObject::Create("behind");
  behind->transform().SetLocalPosition({0, 0, -10});
  engine::SceneObject* aside = engine::SceneObject::Create("aside");
  aside->transform().SetLocalPosition({100, 0, 10});
  // Both objects are judged from CamB at the origin. The first lies on the camera's axis; the
  // second is 100 sideways at depth 10, about 84 degrees off it.
  EXPECT_TRUE(SceneCamera::IsInViewport(behind->transform()));  // depth plays no part
  EXPECT_FALSE(SceneCamera::IsInViewport(aside->transform()));
  engine::Object::DestroyImmediate(b);
  EXPECT_EQ(SceneCamera::s_camera(), nullptr);
  EXPECT_FALSE(SceneCamera::IsInViewport(behind->transform()));
}

TEST_F(RaycastingTest, CameraDragFromScreenOriginAndWithoutMainCamera) {
  engine::Screen::SetResolution(1280, 720);
  auto* drag = engine::SceneObject::Create("IslandInput")->AddComponent<CameraDrag>();
  engine::PointerEventData e;
  drag->OnDown(e);  // no main camera: nothing starts
  EXPECT_FALSE(drag->dragging());
  engine::SceneObject* camObject = engine::SceneObject::Create("Main Camera");
  camObject->SetTag("MainCamera");
  auto* camera = camObject->AddComponent<engine::Camera>();
  camera->orthographicSize = 3.6f;  // 100 pixels per unit
  camObject->transform().SetLocalPosition({1, 2, -10});
  player.Step();
  // A press at exactly (0, 0) has to start a drag like any other position.
  e.position = {0, 0};
  drag->OnDown(e);
  e.position = {100, 50};
  drag->OnDrag(e);
  // At 100 pixels per unit the pointer moved (1.0, 0.5) units and the camera goes the opposite
  // way: 1 - 1 = 0 and 2 - 0.5 = 1.5.
  EXPECT_NEAR(camObject->transform().position().x, 0.0f, 1e-4f);
  EXPECT_NEAR(camObject->transform().position().y, 1.5f, 1e-4f);
  EXPECT_EQ(camObject->transform().position().z, -10.0f);
  drag->OnUp(e);
  e.position = {300, 300};
  drag->OnDrag(e);  // after the release nothing moves
  EXPECT_NEAR(camObject->transform().position().x, 0.0f, 1e-4f);
}

TEST_F(RaycastingTest, FilterBlocksOverCollidersOfItsLayer) {
  engine::LayerMask::SetLayerName(9, "Island");
  engine::SceneObject* camObject = engine::SceneObject::Create("cam");
  auto* camera = camObject->AddComponent<engine::Camera>();
  camObject->transform().SetLocalPosition({0, 0, -10});
  engine::SceneObject* island = engine::SceneObject::Create("island");
  island->AddComponent<engine::BoxCollider2D>()->layer = 9;
  RaycastFilter filter;
  filter.FilterLayerName = "Island";
  // The ray through (640, 360) meets the collider at the origin, which makes the location invalid.
  // A miss or a null camera leaves it valid.
  EXPECT_FALSE(filter.IsRaycastLocationValid({640, 360}, camera));
  EXPECT_TRUE(filter.IsRaycastLocationValid({10, 10}, camera));
  EXPECT_TRUE(filter.IsRaycastLocationValid({640, 360}, nullptr));
  filter.FilterLayerName = "Default";
  EXPECT_TRUE(filter.IsRaycastLocationValid({640, 360}, camera));
  const engine::Ray ray = camera->ScreenPointToRay({640, 360, 0});
  // The mask -1 has every layer bit set, so length alone decides: the collider is 10 units from
  // the camera, within 100 but beyond 5.
  EXPECT_TRUE(RaycastWithHit::Raycast2DWithLengthAndLayerMask(ray, 100.0f, -1));
  EXPECT_FALSE(RaycastWithHit::Raycast2DWithLengthAndLayerMask(ray, 5.0f, -1));
}

}  // namespace
}  // namespace vorlan
