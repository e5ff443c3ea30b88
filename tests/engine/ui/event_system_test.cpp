/*
 * Checks which objects a pointer position hits, in what order, and how mouse input turns into
 * clicks and enter events. Tests build boxes, canvases and cameras, run Frame() so that the canvas
 * update fills the caches raycasts use, and then either query a point directly or feed mouse input
 * and run another frame. Direct queries go through the event system's RaycastAll, which merges the
 * hits of the raycasters into one list, topmost first. Fed input has no effect until a frame lets
 * the input module process it.
 */
#include <gtest/gtest.h>

#include "engine/physics/physics2d.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/physics2d_raycaster.h"
#include "fixtures/ui_pointer_fixture.h"

namespace engine {
namespace {

using testing_ui::UiPointerFixture;

class EventSystemTest : public UiPointerFixture {
 protected:
  // The base class creates the event system object, so it must run first. The module added here is
  // what turns fed mouse input into pointer events.
  void SetUp() override {
    UiPointerFixture::SetUp();
    eventSystemObject->AddComponent<StandaloneInputModule>();
  }
  // Returns the hits at a screen point, topmost first, using fresh event data with just the
  // position set, so nothing carries over between queries.
  std::vector<RaycastResult> HitsAt(glm::vec2 p) {
    PointerEventData e;
    e.position = p;
    std::vector<RaycastResult> hits;
    eventSystem->RaycastAll(e, hits);
    return hits;
  }
};

TEST_F(EventSystemTest, RaycastOrderTopmostFirstAndOverlayCanvasOrderWins) {
  AddBox("back", {0, 0}, {200, 200});
  AddBox("front", {50, 50}, {100, 100});
  SceneObject* other = SceneObject::Create("Other");
  other->AddComponent<RectTransform>();
  // The other canvas keeps the default order, so 5 puts this one above it and its full-screen
  // graphic comes before both boxes.
  other->AddComponent<Canvas>()->sortingOrder = 5;
  other->AddComponent<GraphicRaycaster>();
  SceneObject* top = SceneObject::Create("top");
  top->transform().SetParent(&other->transform(), false);
  auto* rect = top->AddComponent<RectTransform>();
  rect->StretchToParent();
  top->AddComponent<Graphic>();
  Frame();  // canvas update fills the caches
  auto hits = HitsAt({60, 60});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].gameObject->name(), "top");
  EXPECT_EQ(hits[1].gameObject->name(), "front");
  EXPECT_EQ(hits[2].gameObject->name(), "back");
  // (10, 10) lies outside front, which starts at 50, so top and back remain.
  EXPECT_EQ(HitsAt({10, 10}).size(), 2u);
}

TEST_F(EventSystemTest, RaycastHonoursTargetFlagBlockingGroupsAndFilters) {
  struct Refuse : Behaviour, ICanvasRaycastFilter {
    // Accepts just the part of the box right of x = 100, so one object can be tested on both sides
    // of the limit.
    bool IsRaycastLocationValid(glm::vec2 p, Camera*) override { return p.x > 100; }
  };
  SceneObject* a = AddBox("a", {0, 0}, {200, 200});
  SceneObject* b = AddBox("b", {0, 0}, {50, 50}, a);
  SceneObject* c = AddBox("c", {300, 0}, {50, 50});
  SceneObject* d = AddBox("d", {400, 0}, {50, 50});
  b->GetComponent<Graphic>()->raycastTarget = false;
  a->AddComponent<Refuse>();
  c->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  auto* inner = d->AddComponent<CanvasGroup>();
  // Ends the walk up at d's own group, which still blocks raycasts by default, so d stays hittable
  // under a canvas group that turns them off.
  inner->ignoreParentGroups = true;
  canvasObject->AddComponent<CanvasGroup>()->blocksRaycasts = false;  // ignored below d's group
  Frame();
  EXPECT_TRUE(HitsAt({10, 10}).empty());  // a refused by its filter, b not a target
  EXPECT_EQ(HitsAt({150, 10}).size(), 0u);  // the canvas's group blocks a
  EXPECT_TRUE(HitsAt({310, 10}).empty());
  ASSERT_EQ(HitsAt({410, 10}).size(), 1u);
  // A disabled group no longer stops the walk, so the canvas's group applies to d as well.
  inner->SetEnabled(false);
  EXPECT_TRUE(HitsAt({410, 10}).empty());
}

TEST_F(EventSystemTest, ButtonIsClickedThroughTheModuleAndNearestHandlerAboveTheHit) {
  SceneObject* buttonObject = AddBox("button", {0, 0}, {100, 100}, nullptr, false);
  auto* button = buttonObject->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  AddBox("label", {10, 10}, {20, 20}, buttonObject, false);  // a child graphic without handlers
  Frame();
  // (15, 15) is inside the label, which lies over the button. The label handles no clicks, so the
  // click has to climb to the button above it in the hierarchy.
  Input::FeedMouseMotion({15, 15});
  Input::FeedMouseButton(0, true);
  Frame();
  Input::FeedMouseButton(0, false);
  Frame();
  EXPECT_EQ(clicks, 1);
  // Press and release now arrive within one frame; the count must stay at 1 because the button is
  // not interactable.
  button->interactable = false;
  Input::FeedMouseButton(0, true);
  Input::FeedMouseButton(0, false);
  Frame();
  EXPECT_EQ(clicks, 1);
}

// The 2D raycaster gives the colliders under the pointer nearest its camera first; between
// cameras, the one of greater depth (a camera canvas drawn over the scene) comes first.
TEST_F(EventSystemTest, CollidersThroughTheCameraAndCameraDepthBetweenRaycasters) {
  canvasObject->SetActive(false);  // only the two below take part
  SceneObject* sceneCamera = SceneObject::Create("SceneCamera");
  sceneCamera->transform().SetPosition({0, 0, -10});
  sceneCamera->AddComponent<Camera>()->orthographicSize = 5;  // 72 pixels a unit at 720
  sceneCamera->AddComponent<Physics2DRaycaster>();
  SceneObject* ground = SceneObject::Create("ground");
  ground->AddComponent<BoxCollider2D>()->size = {40, 40};
  SceneObject* house = SceneObject::Create("house");
  // At z = -1 the house is 9 units from the camera at z = -10 and the ground is 10 away, so the
  // house comes first.
  house->transform().SetPosition({2, 1, -1});
  house->AddComponent<BoxCollider2D>()->size = {1.5f, 1.5f};

  SceneObject* uiCamera = SceneObject::Create("UICamera");
  // This camera sees x from about 4360 to 5640, far from the colliders around the origin, so the
  // two views share no objects.
  uiCamera->transform().SetPosition({5000, 0, -100});
  auto* camera = uiCamera->AddComponent<Camera>();
  camera->orthographicSize = 360;
  camera->depth = 1;
  SceneObject* ui = SceneObject::Create("UI");
  ui->AddComponent<RectTransform>();
  auto* uiCanvas = ui->AddComponent<Canvas>();
  uiCanvas->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
  uiCanvas->worldCamera = camera;
  ui->AddComponent<GraphicRaycaster>();
  SceneObject* button = AddBox("button", {0, 0}, {100, 100}, ui);
  Frame();

  auto names = [&](glm::vec2 p) {
    std::string out;
    for (const RaycastResult& r : HitsAt(p)) out += (out.empty() ? "" : ",") + r.gameObject->name();
    return out;
  };
  // At 72 pixels a unit, 144 and 72 pixels from the screen's centre are world (2, 1), the middle
  // of the house.
  EXPECT_EQ(names({640 + 144, 360 + 72}), "house,ground");
  EXPECT_EQ(names({100, 100}), "ground");
  // The canvas is placed by its camera, so the button's screen position is taken from that camera.
  // The offset of 50 then lands well inside the 100 x 100 box.
  const glm::vec2 onButton = glm::vec2(camera->WorldToScreenPoint(button->transform().position())) + glm::vec2(50, 50);
  EXPECT_EQ(names(onButton), "button,ground");
  // Now below the scene camera's default depth of 0. The order flips without another Frame(), so
  // depth is read when the raycast is made.
  camera->depth = -1;  // now below the scene camera
  EXPECT_EQ(names(onButton), "ground,button");
}

TEST_F(EventSystemTest, LostFocusIgnoresInputOnDesktop) {
  AddBox("box", {0, 0}, {100, 100});
  Frame();
  player->SetFocus(false);
  Input::FeedMouseMotion({10, 10});
  Input::FeedMouseButton(0, true);
  Frame();
  EXPECT_EQ(Calls(), "");
  player->SetFocus(true);
  // The press was dropped while the focus was away, so this release has nothing to complete. The
  // pointer is already over the box, which leaves a single enter event and no click.
  Input::FeedMouseButton(0, false);
  Frame();
  EXPECT_EQ(Calls(), "enter:box");
}

}  // namespace
}  // namespace engine
