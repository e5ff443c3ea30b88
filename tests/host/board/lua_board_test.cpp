/*
 * Drives the board classes from Lua to check what scripts see of them: copies of value types,
 * extra results in place of out parameters, callbacks and properties. Scripts leave their results
 * in globals, which the C++ side reads back with Eval after running as many frames as the work
 * needs. The second test keeps one Lua state alive while the camera moves, so the move, cull group
 * and fog area run side by side.
 */
#include "board_fixture.h"
#include "engine/render/screen.h"
#include "host/board/bezier_move.h"
#include "host/board/cull_group.h"
#include "host/board/fog_view.h"
#include "host/board/lua_board.h"
#include "host/content/lua_atlas.h"

namespace vorlan {
namespace {

using engine::SceneObject;

class LuaBoardTest : public testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // Registration comes before any script runs, since the scripts use these classes as globals.
    RegisterAtlasLuaClasses(*env);
    RegisterBoardLuaClasses(*env);
    engine::Screen::SetResolution(1000, 1000);
    SceneObject* object = SceneObject::Create("Main Camera");
    object->SetTag("MainCamera");
    object->transform().SetPosition({0, 0, -10});
    object->AddComponent<engine::Camera>();  // sees x and y in [-5, 5]
    // Scripts reach the manager through BezierMoveManager.Instance, so one has to exist in the
    // scene first.
    SceneObject::Create("Moves")->AddComponent<BezierMoveManager>();
  }
  void TearDown() override {
    engine::Screen::SetResolution(1280, 720);
    BoardTest::TearDown();
  }
  // Names assigned without local stay in the environment after the chunk ends, which is how Eval
  // can read them.
  void Run(const char* code) { env->DoString(code, "=test"); }
};

TEST_F(LuaBoardTest, ValueTypesCopyAndOutParametersReturnAsExtraResults) {
  // GetBezier3D hands back start, end and the two tangents as four results. With from (0, 0), to
  // (2, 0) and control1 (0, 2), the string built from s.x, e.x and st.y is "0 2 2".
  Run(R"(
    local v = Engine.Vector2(1, 2)
    local c = BezierConfig()
    c.from = v
    v.x = 4
    vx, fx, mag = v.x, c.from.x, Engine.Vector2(3, 4).magnitude
    c.from = Engine.Vector2(0, 0); c.to = Engine.Vector2(2, 0)
    c.control1 = Engine.Vector2(0, 2); c.control2 = Engine.Vector2(2, 2)
    local s, e, st, et = c:GetBezier3D()
    ends = string.format('%g %g %g', s.x, e.x, st.y)
    color = Engine.Color(1, 0.5, 0, 1).g
  )");
  // A value stored into C++ is a copy.
  EXPECT_EQ(Eval<double>("vx"), 4.0);
  // v.x was 1 when it was assigned to c.from and became 4 afterwards; the stored value must not
  // follow.
  EXPECT_EQ(Eval<double>("fx"), 1.0);
  EXPECT_EQ(Eval<double>("mag"), 5.0);
  EXPECT_EQ(Eval<std::string>("ends"), "0 2 2");
  EXPECT_EQ(Eval<double>("color"), 0.5);
  EXPECT_EQ(Eval<int>("EBezierEaseType.Sin"), 1);
}

TEST_F(LuaBoardTest, ScriptsMoveWithATimeFuncPanOverCullSpheresAndBuildFog) {
  // The time function counts its own calls in eased. GetBezier is asked straight after MoveTo, so
  // index 0 finds the running move and index 5 finds none. The cull callback writes "0+" when
  // sphere 0 comes into view and "0-" when it leaves.
  Run(R"(
    mover = Engine.SceneObject.Create('Mover')
    eased, arrived = 0, false
    BezierMoveManager.Instance:MoveTo(mover, Engine.Vector2(0, 0), Engine.Vector2(4, 0), 0.5,
        Engine.Vector2(0, 0), Engine.Vector2(4, 0), true, false,
        function() arrived = true end,
        function(t) eased = eased + 1; return t * t end)
    found, start, finish = BezierMoveManager.Instance:GetBezier(0)
    missing = BezierMoveManager.Instance:GetBezier(5)

    local holder = Engine.SceneObject.Create('Spheres')
    cull = MultipleCullGroupController.Add(holder)
    cull.Radius = 0.5
    cull:AddBoundingSphere(0, 0, 0)
    cull:AddBoundingSphere(20, 0, 0)
    changes = {}
    cull:Apply(function(index, visible) changes[#changes + 1] = index .. (visible and '+' or '-') end)

    local area = Engine.SceneObject.Create('Fog')
    fog = FogView.Add(area)
    fog.m_dynamicFog = true
    fog.m_fogRadius = 0.5
    fog:AddFogPiecePosition(Engine.Vector3(0, 0, 0), 7)
    fog:AddFogPiecePosition(Engine.Vector3(20, 0, 0), 8)
  )");
  auto* fog = engine::SceneObject::Find("Fog")->GetComponent<FogView>();
  // Piece assets and root are filled in from C++ before Apply is called, because the build needs
  // both.
  fog->m_fogPieces = {std::make_shared<engine::AssetReference>("guid-fogpiece")};
  fog->m_fogRoot = &fog->transform();
  Run("fog:Apply(0)");
  EXPECT_TRUE(Eval<bool>("found"));
  EXPECT_FALSE(Eval<bool>("missing"));
  EXPECT_EQ(Eval<double>("finish.x"), 4.0);
  // The view covers x from -5 to 5, so only number 7 at x = 0 gets a piece; number 8 at x = 20 has
  // to wait.
  ASSERT_TRUE(RunUntil([&] { return Eval<bool>("arrived") && fog->pieceCount() == 1; }));
  EXPECT_GT(Eval<int>("eased"), 0);
  EXPECT_EQ(Eval<double>("select(1, mover.transform:GetPosition())"), 4.0);
  // Sphere 1 starts out of view and is not reported: the callback hears of changes, not of the
  // initial hidden state.
  EXPECT_EQ(Eval<std::string>("table.concat(changes, ' ')"), "0+");
  EXPECT_EQ(Eval<std::string>("table.concat(fog:PieceNumbers(), ' ')"), "7");

  // The view now covers 15 to 25, which swaps the visible sphere and the visible fog piece.
  Run("Engine.Camera.main.transform:SetPosition(20, 0, -10)");
  ASSERT_TRUE(RunUntil([&] { return Eval<std::string>("table.concat(fog:PieceNumbers(), ' ')") == "8"; }));
  // The list only grows, so it also fixes the order: sphere 0 leaves before sphere 1 is reported.
  EXPECT_EQ(Eval<std::string>("table.concat(changes, ' ')"), "0+ 0- 1+");
  EXPECT_EQ(Eval<int>("fog.pieceCount"), 1);
  EXPECT_TRUE(Eval<bool>("fog.cam == Engine.Camera.main"));
  Run("local x, y = Engine.Camera.main:WorldToScreenPoint(Engine.Vector3(20, 0, 0)).x, 0; screenX = x");
  // The point lies on the camera's axis, so it maps to the middle of the 1000 pixel wide screen.
  EXPECT_NEAR(Eval<double>("screenX"), 500.0, 1e-3);
}

}  // namespace
}  // namespace vorlan
