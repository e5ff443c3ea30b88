/*
 * Exercises fog areas through their public calls while a test camera decides which pieces may
 * exist. Each test builds an area with MakeArea, adds numbered positions and calls Apply; pieces
 * then load over later frames, so results are awaited with RunUntil. A dynamic area gives pieces
 * to the pool when the view leaves them and takes them back when it returns, whereas a static one
 * builds every position. State belongs to the piece number and the area, not to the scene object,
 * so a reused object must show nothing of its previous use.
 */
#include <rapidjson/document.h>

#include <set>

#include "board_fixture.h"
#include "engine/render/screen.h"
#include "host/board/fog_view.h"

namespace vorlan {
namespace {

using engine::SceneObject;

class FogTest : public testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // A square screen makes the view equally wide and high, which the [-5, 5] range on both axes
    // depends on.
    engine::Screen::SetResolution(1000, 1000);
    SceneObject* object = SceneObject::Create("Main Camera");
    object->SetTag("MainCamera");
    object->transform().SetPosition({0, 0, -10});
    camera = object->AddComponent<engine::Camera>();  // sees x and y in [-5, 5]
  }
  void TearDown() override {
    // The resolution is static and outlives the test, so it is put back for whichever test runs
    // next.
    engine::Screen::SetResolution(1280, 720);
    BoardTest::TearDown();
  }
  // Leaves the area without positions: the caller adds them and then calls Apply. Each call
  // overwrites root, so LivePiecesUnderRoot counts only the area made last.
  FogView* MakeArea(bool dynamic) {
    SceneObject* area = SceneObject::Create("Fog");
    root = SceneObject::Create("Root");
    root->transform().SetParent(&area->transform());
    auto* fog = area->AddComponent<FogView>();
    fog->m_fogPieces = {std::make_shared<engine::AssetReference>("guid-fogpiece")};
    fog->m_dynamicFog = dynamic;
    fog->m_fogRadius = 0.5f;
    fog->m_fogRoot = &root->transform();
    return fog;
  }
  // The view moves with the camera: PanTo(30) sees x from 25 to 35, so spheres at 30 and 32 are in
  // view and those at 0 and 2 are not.
  void PanTo(float x) { camera->transform().SetPosition({x, 0, -10}); }
  // Live pieces under the fog root (pooled ones sit under the pool).
  int LivePiecesUnderRoot() const {
    int n = 0;
    // Objects waiting for destruction are still listed as children and would be counted as live
    // without the first check.
    for (const auto& child : root->children())
      if (!child->IsDestroyPending() && child->GetComponent<FogPieceView>()) ++n;
    return n;
  }
  // Looks at pending loads as well as the piece count, so a wait cannot end while a load is still
  // under way.
  static bool Settled(const FogView* fog, int pieces) { return fog->pieceCount() == pieces && fog->pendingCount() == 0; }

  engine::Camera* camera = nullptr;
  SceneObject* root = nullptr;
};

TEST_F(FogTest, DynamicAreaPannedAwayAndBackTakesPiecesFromThePoolWithNumberStateAndStage) {
  // Two pairs of positions lie about 30 units apart, so the ten-unit view holds one pair at a
  // time.
  FogView* fog = MakeArea(true);
  fog->AddFogPiecePosition({0, 0, 0}, 10);
  fog->AddFogPiecePosition({2, 0, 0}, 11);
  fog->AddFogPiecePosition({30, 0, 0}, 20);
  fog->AddFogPiecePosition({32, 0, 0}, 21);
  fog->OnUpdatePiece(10, false);  // unlocked before it ever showed
  fog->PlayHightlightAnimation();
  fog->Apply(0);
  ASSERT_TRUE(RunUntil([&] { return Settled(fog, 2); }));
  // Entries follow the order of the AddFogPiecePosition calls and are null for positions out of
  // view. This is a copy, so pieces[1] keeps naming the same object in the wait further down.
  std::vector<FogPieceView*> pieces = fog->pieces();
  ASSERT_TRUE(pieces[0] && pieces[1]);
  EXPECT_FALSE(pieces[2] || pieces[3]);
  EXPECT_EQ(pieces[0]->index(), 10);
  EXPECT_EQ(pieces[1]->index(), 11);
  EXPECT_FALSE(pieces[0]->m_renderer->enabled());  // the stored state
  EXPECT_FALSE(pieces[0]->clickable());
  EXPECT_TRUE(pieces[1]->highlighting());
  EXPECT_TRUE(pieces[1]->clickable());
  // Remembers the objects themselves, to show later that the second pair reuses them. A set is
  // used because the order in which the pool hands them out does not matter.
  const std::set<SceneObject*> first = {&pieces[0]->sceneObject(), &pieces[1]->sceneObject()};

  fog->UnlockPiece(11);  // fades piece 11 out; the object must not come back invisible
  ASSERT_TRUE(RunUntil([&] { return pieces[1]->m_renderer->color.a == 0.0f; }));

  PanTo(30);
  ASSERT_TRUE(RunUntil([&] { return fog->pieces()[2] && fog->pieces()[3]; }));
  pieces = fog->pieces();
  EXPECT_FALSE(pieces[0] || pieces[1]);
  EXPECT_EQ(LivePiecesUnderRoot(), 2);
  EXPECT_EQ(first, (std::set<SceneObject*>{&pieces[2]->sceneObject(), &pieces[3]->sceneObject()}));
  for (int i : {2, 3}) {
    SCOPED_TRACE(i);
    // Index 2 gives 20 and index 3 gives 21, the numbers added with those positions.
    EXPECT_EQ(pieces[i]->index(), 18 + i);  // numbers of their own, not the previous ones
    EXPECT_TRUE(pieces[i]->m_renderer->enabled());
    // One of the two objects was faded to alpha 0 just before it went to the pool, so full fog
    // alpha here shows that reuse resets the colour.
    EXPECT_EQ(pieces[i]->m_renderer->color, glm::vec4(1, 1, 1, 0.8f));
    EXPECT_TRUE(pieces[i]->clickable());
    // The highlight was started before these pieces existed: it is kept by the area and handed to
    // pieces as they appear.
    EXPECT_TRUE(pieces[i]->highlighting());
  }

  // The stage changes while pieces 10 and 11 have no object, so they can learn of it only when
  // they are shown again.
  fog->OnConditionSatisfied();
  PanTo(0);
  ASSERT_TRUE(RunUntil([&] { return fog->pieces()[0] && fog->pieces()[1]; }));
  pieces = fog->pieces();
  EXPECT_EQ(pieces[0]->index(), 10);
  EXPECT_EQ(pieces[1]->index(), 11);
  EXPECT_FALSE(pieces[0]->clickable());  // still unlocked: the fog does not return on scrolling
  EXPECT_FALSE(pieces[0]->m_renderer->enabled());
  EXPECT_FALSE(pieces[0]->m_extraRenderer->sceneObject().activeSelf());
  // Piece 11 joins the thin stage: fog hidden, overlay in front.
  EXPECT_FALSE(pieces[1]->m_renderer->enabled());
  EXPECT_TRUE(pieces[1]->m_extraRenderer->sceneObject().activeSelf());
  EXPECT_EQ(pieces[1]->m_extraRenderer->transform().localPosition(), glm::vec3(0, 0, 400));
  EXPECT_FALSE(pieces[1]->highlighting());
  EXPECT_EQ(LivePiecesUnderRoot(), 2);
}

TEST_F(FogTest, LoadsOvertakenByTheViewOrARebuildLeaveNoPiece) {
  FogView* fog = MakeArea(true);
  fog->AddFogPiecePosition({0, 0, 0}, 1);
  fog->Apply(0);
  Frame();  // the group sees the sphere: its first load starts
  ASSERT_EQ(fog->pendingCount(), 1);
  // The camera leaves while the load is running. The area stops waiting within one frame, but the
  // load still completes, and its object has to end in the pool instead of under the root.
  PanTo(30);
  Frame();
  EXPECT_EQ(fog->pendingCount(), 0);
  ASSERT_TRUE(RunUntil([&] { return pool->PooledCount("guid-fogpiece") == 1; }));
  EXPECT_EQ(fog->pieceCount(), 0);
  EXPECT_EQ(LivePiecesUnderRoot(), 0);
  PanTo(0);
  ASSERT_TRUE(RunUntil([&] { return Settled(fog, 1); }));
  EXPECT_EQ(fog->pieces()[0]->index(), 1);
  // The pool is empty again, so the piece on show is the object that the abandoned load left
  // there.
  EXPECT_EQ(pool->PooledCount("guid-fogpiece"), 0u);

  // A static build replaced before its pieces arrive: only the second build's pieces stay.
  FogView* area = MakeArea(false);
  for (int i = 0; i < 3; ++i) area->AddFogPiecePosition({static_cast<float>(i), 0, 0}, 100 + i);
  area->Apply(0);
  area->Apply(0);
  ASSERT_TRUE(RunUntil([&] { return Settled(area, 3); }));
  // Gives late arrivals from the first build time to turn up; if they were kept, six pieces would
  // be under the root instead of three.
  Frame(); Frame();
  EXPECT_EQ(LivePiecesUnderRoot(), 3);
  std::vector<int> numbers;
  for (FogPieceView* piece : area->pieces()) numbers.push_back(piece->index());
  EXPECT_EQ(numbers, (std::vector<int>{100, 101, 102}));
  // Apply once more returns the built pieces before building again.
  area->Apply(0);
  // The old pieces are given back inside Apply itself, before any frame runs.
  EXPECT_EQ(area->pieceCount(), 0);
  ASSERT_TRUE(RunUntil([&] { return Settled(area, 3); }));
  Frame();
  EXPECT_EQ(LivePiecesUnderRoot(), 3);
}

TEST_F(FogTest, FadesEndExactlyAtTheirAlphaAndInitRestoresTheColours) {
  FogView* fog = MakeArea(false);
  fog->AddFogPiecePosition({0, 0, 0}, 7);
  fog->Apply(0);
  ASSERT_TRUE(RunUntil([&] { return Settled(fog, 1); }));
  FogPieceView* piece = fog->pieces()[0];
  engine::SpriteRenderer* sprite = piece->m_renderer.Get();
  fog->UnlockPiece(7);  // 0.5 s
  EXPECT_FALSE(piece->clickable());
  // 0.13 s of a 0.5 s fade, so the alpha must lie strictly between its start of 0.8 and its end of
  // 0.
  Frame(0.13);
  EXPECT_GT(sprite->color.a, 0.0f);
  EXPECT_LT(sprite->color.a, 0.8f);
  Frame(0.29);
  // The steps add up to 0.13 + 0.29 + 0.31 = 0.73 s, past the 0.5 s end. The comparison is exact,
  // so the fade has to land on its target without overshooting below zero.
  Frame(0.31);  // past the end in an uneven step
  EXPECT_EQ(sprite->color, glm::vec4(1, 1, 1, 0.0f));

  fog->OnConditionSatisfied();
  // After the condition is met the overlay is what stands in front, so Unlock fades that and not
  // the fog sprite.
  fog->Unlock();  // the overlay, 0.2 s, in one long frame
  Frame(1.0);
  Frame();
  EXPECT_EQ(piece->m_extraRenderer->color, glm::vec4(1, 1, 1, 0.0f));

  // Init on a used piece must undo both fades, hide the overlay and return it from the thin
  // stage's depth to z = -1.
  piece->Init(8);
  EXPECT_EQ(sprite->color, glm::vec4(1, 1, 1, 0.8f));
  EXPECT_EQ(piece->m_extraRenderer->color, glm::vec4(1, 1, 1, 0.9f));
  EXPECT_TRUE(sprite->enabled());
  EXPECT_FALSE(piece->m_extraRenderer->sceneObject().activeSelf());
  EXPECT_EQ(piece->m_extraRenderer->transform().localPosition(), glm::vec3(0, 0, -1));
  EXPECT_TRUE(piece->IsSame(8));
}

TEST_F(FogTest, StagesDriveTheAnimatorAndPiecesAndRefuseHighlightOnceUnlockable) {
  rapidjson::Document json;
  json.Parse(R"({"defaultState": "Idle", "states": [{"name": "Idle"}, {"name": "FogClick", "loop": true},
                 {"name": "FogThinIdle", "loop": true}]})");
  std::string error;
  auto controller = engine::AnimatorController::Read(json, &error);
  ASSERT_TRUE(controller) << error;
  FogView* fog = MakeArea(false);
  auto* animator = fog->sceneObject().AddComponent<engine::Animator>();
  animator->SetController(controller);
  // Starts disabled, so the checks can tell whether a call on the area switched the animator on.
  animator->SetEnabled(false);
  fog->m_animator = animator;
  fog->AddFogPiecePosition({0, 0, 0}, 1);
  fog->AddFogPiecePosition({1, 0, 0}, 2);
  fog->Apply(0);
  ASSERT_TRUE(RunUntil([&] { return Settled(fog, 2); }));

  fog->StopHighlightAnimation();  // no highlight: the animator is left alone
  EXPECT_FALSE(animator->enabled());
  EXPECT_EQ(animator->currentState(), "Idle");
  fog->PlayHightlightAnimation();
  EXPECT_TRUE(animator->enabled());
  EXPECT_EQ(animator->currentState(), "FogClick");
  EXPECT_TRUE(fog->pieces()[1]->highlighting());
  fog->StopHighlightAnimation();
  // Stopping ends the highlight on the pieces but does not send the animator back to another
  // state.
  EXPECT_EQ(animator->currentState(), "FogClick");
  EXPECT_FALSE(fog->pieces()[1]->highlighting());

  fog->OnConditionSatisfied();
  EXPECT_EQ(animator->currentState(), "FogThinIdle");
  // Once the condition is satisfied a highlight request changes nothing: not the flag, the
  // animator state or the pieces.
  fog->PlayHightlightAnimation();
  EXPECT_FALSE(fog->isHighlight());
  EXPECT_EQ(animator->currentState(), "FogThinIdle");
  EXPECT_FALSE(fog->pieces()[0]->highlighting());

  fog->SetCollidersEnabled(false);
  for (FogPieceView* piece : fog->pieces()) EXPECT_FALSE(piece->clickable());
  // The hit test goes by which collider it is given and still matches while colliders are switched
  // off.
  EXPECT_TRUE(fog->IsHit(fog->pieces()[1]->m_collider.Get()));
  EXPECT_FALSE(fog->IsHit(nullptr));
  fog->OnUpdatePiece(2, true);  // locked again: fog and collider back, overlay hidden
  EXPECT_TRUE(fog->pieces()[1]->clickable());
  EXPECT_TRUE(fog->pieces()[1]->m_renderer->enabled());
  // Relocking is done by number, so piece 1 keeps its disabled collider.
  EXPECT_FALSE(fog->pieces()[0]->clickable());
}

}  // namespace
}  // namespace vorlan
