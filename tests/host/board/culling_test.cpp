/*
 * Tests how board objects are switched on and off by what the camera sees. The fixture sets up a
 * square screen and a tagged main camera; the tests place objects around it, hand bounding spheres
 * to a controller through Init or Apply, and let Frame evaluate them. Results are read back as
 * active flags for the single controller and as index and visibility pairs for the multiple one.
 * The AutoSize cases run no frame and read the fitted circle directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/motion/animator.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "fixtures/engine_fixture.h"
#include "host/board/cull_group.h"

namespace vorlan {
namespace {

using engine::SceneObject;

class CullingTest : public vorlan::testing::EngineTest {
 protected:
  CullingTest() {
    engine::Screen::SetResolution(1000, 1000);
    SceneObject* object = SceneObject::Create("Main Camera");
    object->SetTag("MainCamera");
    object->transform().SetPosition({0, 0, -10});
    camera = object->AddComponent<engine::Camera>();  // sees x and y in [-5, 5]
  }
  // The resolution is global state, so it is put back for whatever test runs next in the process.
  ~CullingTest() override { engine::Screen::SetResolution(1280, 720); }
  // A sprite renderer child of the given world half size at (x, y).
  static void AddRenderer(SceneObject* under, const char* name, glm::vec2 centre, glm::vec2 extents) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetParent(&under->transform());
    // Set after the parent, so this is a world position and the parent's own place does not shift
    // it.
    o->transform().SetPosition({centre, 0.0f});
    auto* r = o->AddComponent<engine::SpriteRenderer>();
    // At 100 pixels per unit, extents of (2, 1) give a 400 x 200 rectangle: 4 x 2 units around the
    // centred pivot.
    r->sprite = engine::Sprite::Create(engine::Texture2D::Create(4, 4), {0, 0, extents.x * 200, extents.y * 200}, {0.5f, 0.5f});
  }
  engine::Camera* camera = nullptr;
};

TEST_F(CullingTest, AutoSizeFitsTheSmallestCircle) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, glm::vec2, glm::vec2>> renderers;
    bool fits;
    float radius;
    glm::vec2 offset;
  };
  const Case cases[] = {
      {"one 4 x 2 renderer", {{"a", {0, 0}, {2, 1}}}, true, std::sqrt(5.0f), {0, 0}},
      {"indicate starts but does not widen", {{"indicate", {3, 0}, {9, 9}}, {"a", {0, 0}, {2, 1}}}, true, std::sqrt(5.0f), {0, 0}},
      // Corners of three boxes in a row include collinear triples (D = 0): no NaN.
      {"collinear", {{"a", {0, 0}, {1, 0}}, {"b", {4, 0}, {1, 0}}, {"c", {8, 0}, {1, 0}}}, true, 5.0f, {4, 0}},
      {"too small", {{"a", {0, 0}, {0.05f, 0.05f}}}, false, 1.0f, {0, 0}},
      {"no renderers", {}, false, 1.0f, {0, 0}},
  };
  for (const Case& c : cases) {
    SceneObject* object = SceneObject::Create("obj");
    object->transform().SetPosition({1, 1, 3});
    for (const auto& [name, centre, extents] : c.renderers) AddRenderer(object, name, glm::vec2(1, 1) + centre, extents);
    auto* cull = object->AddComponent<CullGroupController>();
    EXPECT_EQ(cull->AutoSize(), c.fits) << c.what;
    // In the first case the corners lie 2 across and 1 up from the object, so the radius is sqrt(4
    // + 1).
    EXPECT_NEAR(cull->Radius, c.radius, 1e-4f) << c.what;
    EXPECT_NEAR(cull->Offset.x, c.offset.x, 1e-4f) << c.what;
    EXPECT_NEAR(cull->Offset.y, c.offset.y, 1e-4f) << c.what;
    // The object stands at z = 3 and its renderers at z = 0, hence -3; a refused fit leaves radius
    // 1 and a zero offset.
    EXPECT_EQ(cull->Offset.z, c.fits ? -3.0f : 0.0f) << c.what;
    engine::Object::DestroyImmediate(object);
  }
}

TEST_F(CullingTest, ControllerFollowsTheViewAndAnAnimatedObjectStaysActive) {
  SceneObject* plain = SceneObject::Create("plain");
  SceneObject* animated = SceneObject::Create("animated");
  animated->AddComponent<engine::Animator>();
  auto* cullPlain = plain->AddComponent<CullGroupController>();
  auto* cullAnimated = animated->AddComponent<CullGroupController>();
  plain->SetActive(false);
  cullPlain->Init();  // visible at once, before any evaluation
  EXPECT_TRUE(plain->activeSelf());
  cullAnimated->Init();
  for (float x : {20.0f, 0.0f}) {
    // At x = 20 the view spans 15 to 25 and misses the object at 0; at x = 0 it holds it again.
    camera->transform().SetPosition({x, 0, -10});
    Frame();
    EXPECT_EQ(plain->activeSelf(), x == 0.0f);
    EXPECT_TRUE(animated->activeSelf());
  }
  plain->transform().SetPosition({30, 0, 0});
  cullPlain->Init();  // moves the sphere and applies it
  Frame();
  EXPECT_FALSE(plain->activeSelf());
  cullPlain->PublicOnDestroy();
}

TEST_F(CullingTest, MultipleControllerReportsIndicesAndTakesNewSpheresOnApply) {
  SceneObject* object = SceneObject::Create("board");
  object->transform().SetPosition({1, 0, 0});
  auto* multi = object->AddComponent<MultipleCullGroupController>();
  multi->Radius = 0.5f;
  multi->AddBoundingSphere(-1, 0, 0);  // at 0
  multi->AddBoundingSphere(19, 0, 0);  // at 20
  std::vector<std::pair<int, bool>> events;
  multi->Apply([&](int index, bool visible) { events.emplace_back(index, visible); });
  multi->AddBoundingSphere(2, 0, 0);  // not applied yet
  Frame();
  // Sphere 1 starts out of view and is not reported: a first evaluation tells of visible spheres,
  // not of hidden ones.
  EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{0, true}}));
  events.clear();
  // Applying again takes in the sphere at 3 and starts the states afresh, so sphere 0 is reported
  // a second time although it never left the view.
  multi->Apply([&](int index, bool visible) {
    events.emplace_back(index, visible);
    if (index == 1) multi->Clear();  // clearing from the callback is safe
  });
  Frame();
  EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{0, true}, {2, true}}));
  events.clear();
  camera->transform().SetPosition({20, 0, -10});
  Frame();
  // Sphere 2 has left the view as well, but the Clear made during the report for 1 ends the round
  // before its turn.
  EXPECT_EQ(events, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));
  events.clear();
  Frame();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(multi->sphereCount(), 0);
}

}  // namespace
}  // namespace vorlan
