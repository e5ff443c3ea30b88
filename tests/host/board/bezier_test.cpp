/*
 * Drives the board's timed motion and small effects by hand and checks the exact result. A manager
 * on its own scene object moves other objects along Bezier curves, and the tests feed it chosen
 * time steps, mostly through Step, so end points can be compared without tolerance. The same
 * fixture also covers the per-object move component, the caustic texture effect, an animator that
 * switches itself off and a message that destroys an object. Completion callbacks count or log
 * their calls, which shows both whether a move ended and how often it reported that.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/engine_fixture.h"
#include "engine/core/message.h"
#include "engine/motion/animator.h"
#include "engine/render/renderer.h"
#include "host/board/bezier_move.h"
#include "host/board/board_components.h"
#include "host/board/board_effects.h"

namespace vorlan {
namespace {

using engine::SceneObject;

class BezierTest : public vorlan::testing::EngineTest {
 protected:
  // Registers the board's component types first, then puts the manager on an object of its own,
  // apart from the objects it moves.
  void SetUp() override {
    RegisterBoardComponents();
    manager = SceneObject::Create("BezierMoveManager")->AddComponent<BezierMoveManager>();
  }
  BezierMoveManager* manager = nullptr;
};

TEST_F(BezierTest, ManagedMovesEndExactlyAtTheirEndWithBothEasesAndUnevenFrames) {
  SceneObject* parent = SceneObject::Create("parent");
  parent->transform().SetPosition({10, 0, 0});
  // The second round can ask for move 0 again because the first round's move has left the list by
  // then.
  for (bool sine : {false, true}) {
    SceneObject* go = SceneObject::Create(sine ? "sine" : "linear");
    go->transform().SetParent(&parent->transform(), false);
    go->transform().SetLocalPosition({0, 0, 5});
    int done = 0;
    // The false before sine marks the points as relative to the parent: (3, 4) under a parent at x
    // = 10 ends at world (13, 4). The curve is 2D, so the object's own depth of 5 has to survive
    // the move.
    manager->MoveTo(go, {0, 0}, {3, 4}, 1.0f, {1, 2}, {2, 5}, false, sine, [&] { ++done; }, nullptr);
    EXPECT_EQ(go->transform().localPosition(), glm::vec3(0, 0, 5));  // not moved before the next step
    glm::vec3 s, e, t1, t2;
    ASSERT_TRUE(manager->GetBezier(0, s, e, t1, t2));
    EXPECT_EQ(s, glm::vec3(10, 0, 5));  // local points in world coordinates, at the object's depth
    EXPECT_EQ(e, glm::vec3(13, 4, 5));
    // The steps add up to 1.15 s for a 1 s move: at 0.75 s it still runs, and the third step
    // overshoots. The exact comparison below fails if the overshoot or the easing leaks into the
    // final position.
    for (float dt : {0.3f, 0.45f, 0.4f}) manager->Step(dt);
    EXPECT_EQ(go->transform().localPosition(), glm::vec3(3, 4, 5));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(manager->count(), 0);
  }
  // The outputs start at 1 so that the check can tell a refused index that clears them from one
  // that leaves them untouched.
  glm::vec3 s{1}, e{1}, t1{1}, t2{1};
  EXPECT_FALSE(manager->GetBezier(-1, s, e, t1, t2));
  EXPECT_EQ(s + e + t1 + t2, glm::vec3(0));
}

TEST_F(BezierTest, TimeFunctionZeroDurationAndCancel) {
  SceneObject* go = SceneObject::Create("go");
  // The time function replaces linear progress: half of the duration gives 0.5 * 0.5 = 0.25. On
  // the cubic with points 0, 0, 1, 1 that is x = 3 * 0.75 * 0.0625 + 0.015625 = 0.15625, not 0.25.
  manager->MoveTo(go, {0, 0}, {1, 0}, 1.0f, {0, 0}, {1, 0}, true, false, nullptr, [](float t) { return t * t; });
  manager->Step(0.5f);
  // Control points on the line: x(t') with t' = 0.25.
  EXPECT_NEAR(go->transform().position().x, BezierConfig::BezierAt(0, 0, 1, 1, 0.25f), 1e-6f);
  manager->Cancel(go);
  EXPECT_EQ(manager->count(), 0);

  int done = 0;
  manager->MoveTo(go, {0, 0}, {7, 8}, 0.0f, {0, 0}, {0, 0}, true, true, [&] { ++done; }, nullptr);
  // A second move for the same object does not replace the first; both stay listed, so one step
  // can finish the first and leave this one running.
  manager->MoveTo(go, {0, 0}, {1, 1}, 5.0f, {0, 0}, {0, 0}, true, true, nullptr, nullptr);
  manager->Step(0.016f);
  EXPECT_EQ(done, 1);  // a duration of 0 completes at once, at its end
  EXPECT_EQ(manager->count(), 1);
  manager->Cancel(go);  // both moves of an object go
  EXPECT_EQ(manager->count(), 0);
}

TEST_F(BezierTest, CompletionCallbacksThatCancelAndStartMovesApplyAfterThePass) {
  SceneObject* a = SceneObject::Create("a");
  SceneObject* b = SceneObject::Create("b");
  SceneObject* c = SceneObject::Create("c");
  std::vector<std::string> order;
  // b's move ends first in the reverse pass; it cancels a (not yet visited) and starts a new move
  // of b and of c; a's callback must not run, nothing may be skipped or visited twice.
  manager->MoveTo(a, {0, 0}, {1, 1}, 0.5f, {0, 0}, {0, 0}, true, false, [&] { order.push_back("a"); }, nullptr);
  manager->MoveTo(c, {0, 0}, {2, 2}, 2.0f, {0, 0}, {0, 0}, true, false, [&] { order.push_back("c"); }, nullptr);
  // Added last, so visited first. All three moves exist before the step, and those of a and b are
  // both due at 0.5 s, so only the cancel inside this callback keeps a from finishing too.
  manager->MoveTo(b, {0, 0}, {1, 1}, 0.5f, {0, 0}, {0, 0}, true, false, [&] {
    order.push_back("b");
    manager->Cancel(a);
    manager->MoveTo(b, {1, 1}, {5, 5}, 1.0f, {1, 1}, {5, 5}, true, false, [&] { order.push_back("b2"); }, nullptr);
    // Cancel comes before the new move and must hit only the old one. If the cancels were applied
    // after the additions, the new move of c would vanish and the count below would be 1.
    manager->Cancel(c);
    manager->MoveTo(c, {0, 0}, {9, 9}, 1.0f, {0, 0}, {9, 9}, true, false, nullptr, nullptr);
  }, nullptr);
  manager->Step(0.5f);
  EXPECT_EQ(order, (std::vector<std::string>{"b"}));
  EXPECT_EQ(manager->count(), 2);  // the new moves of b and c
  // Had a been moved in this pass, x would be 1.
  EXPECT_EQ(a->transform().position().x, 0.0f);
  manager->Step(1.0f);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "b2"}));
  EXPECT_EQ(b->transform().position(), glm::vec3(5, 5, 0));
  EXPECT_EQ(c->transform().position(), glm::vec3(9, 9, 0));
  // A destroyed object's move is dropped.
  manager->MoveTo(a, {0, 0}, {1, 1}, 1.0f, {0, 0}, {0, 0}, true, false, nullptr, nullptr);
  // The frame loop has to notice the loss here, as Step is not called. Two frames make 0.02 s of a
  // 1 s move, so the count cannot reach 0 by the move simply ending.
  engine::Object::Destroy(a);
  Frames(2, 0.01);
  EXPECT_EQ(manager->count(), 0);
}

TEST_F(BezierTest, ComponentMoveClampsAndCallsBackOnce) {
  SceneObject* go = SceneObject::Create("go");
  go->transform().SetLocalPosition({9, 9, 3});
  auto* move = go->AddComponent<BezierMove2D>();
  BezierConfig config;
  config.from = {1, 1};
  config.to = {2, 3};
  config.control1 = {1, 2};
  config.control2 = {2, 2};
  config.easeType = EBezierEaseType::Sin;
  int arrived = 0;
  move->MoveTo(config, 0.3f, [&] { ++arrived; });
  // Unlike a managed move, this one places the object at its start at once, keeping its depth of
  // 3.
  EXPECT_EQ(go->transform().localPosition(), glm::vec3(1, 1, 3));
  // The third step already passes 0.3 s (0.33 s), so the fourth must neither move the object nor
  // call back again.
  for (int i = 0; i < 4; ++i) move->Step(0.11f);  // 0.44 s: t would pass 1 unclamped
  EXPECT_EQ(go->transform().localPosition(), glm::vec3(2, 3, 3));
  EXPECT_EQ(arrived, 1);
  EXPECT_FALSE(move->running());
  // A negative duration still needs a step to finish, but that step may have no length.
  move->MoveTo(config, -1.0f, [&] { ++arrived; });
  move->Step(0.0f);
  EXPECT_EQ(go->transform().localPosition(), glm::vec3(2, 3, 3));
  EXPECT_EQ(arrived, 2);
}

TEST_F(BezierTest, CausticAtHalfASecondShowsTexture1SubFrame1HalfBlended) {
  SceneObject* go = SceneObject::Create("caustic");
  auto* renderer = go->AddComponent<engine::SpriteRenderer>();
  // The effect is not handed the renderer; it has to find the one on its own object and write to
  // its property block.
  auto* caustic = go->AddComponent<CausticEffect>();
  caustic->m_offsetScaling = {1, 2, 3, 4};
  caustic->m_frames = {engine::Texture2D::Create(1, 1), engine::Texture2D::Create(1, 1)};
  caustic->ApplySettings();
  EXPECT_EQ(renderer->propertyBlock().GetVector("_CausticTexSettings"), glm::vec4(1, 2, 3, 4));
  EXPECT_EQ(renderer->propertyBlock().GetVector("_Lerp"), glm::vec4(1));
  caustic->Step(0.25f);
  // Two textures share a period of 2/3 s, 1/3 s each, so 0.5 s is 1.5 textures in, which selects
  // index 1.
  caustic->Step(0.25f);
  EXPECT_EQ(renderer->propertyBlock().GetTexture("_CausticTex"), caustic->m_frames[1]);
  const glm::vec4 lerp = renderer->propertyBlock().GetVector("_Lerp");
  EXPECT_EQ(lerp.x, 1.0f);
  EXPECT_EQ(lerp.y, 2.0f);
  EXPECT_NEAR(lerp.z, 0.5f, 1e-4f);
  EXPECT_EQ(lerp.w, 1.0f);
  caustic->Step(2.0f / 3.0f);  // one period later: the same picture
  EXPECT_EQ(renderer->propertyBlock().GetTexture("_CausticTex"), caustic->m_frames[1]);
}

TEST_F(BezierTest, AnimatorCloseAndDestroyObjectMessage) {
  rapidjson::Document doc;
  doc.Parse(R"({"defaultState": "Idle", "states": [
      {"name": "Open", "behaviours": [{"type": "AnimatorClose"}], "clip": {"animation": []}},
      {"name": "Idle", "clip": {"animation": []}}]})");
  std::string error;
  auto controller = engine::AnimatorController::Read(doc, &error);
  ASSERT_TRUE(controller) << error;
  SceneObject* go = SceneObject::Create("animated");
  auto* animator = go->AddComponent<engine::Animator>();
  animator->SetController(controller);
  ASSERT_TRUE(animator->Play("Open"));  // entering does nothing
  EXPECT_TRUE(animator->enabled());
  // Leaving Open is what runs its behaviour, and the animator is off as soon as Play returns, with
  // no frame in between.
  animator->Play("Idle");
  EXPECT_FALSE(animator->enabled());

  SceneObject* doomed = SceneObject::Create("doomed");
  // The reference does not keep the object alive; it turns false once the object is destroyed,
  // where the raw pointer would dangle.
  const engine::Ref<SceneObject> doomedRef(doomed);
  auto* destroyer = SceneObject::Create("destroyer")->AddComponent<DestroyGameObject>();
  destroyer->obj = doomed;
  // The message goes to the object holding the component, while the one destroyed is the separate
  // object in its obj field.
  destroyer->sceneObject().SendMessage("DestroyObject");
  Frame(0.01);
  EXPECT_FALSE(doomedRef);
}

}  // namespace
}  // namespace vorlan
