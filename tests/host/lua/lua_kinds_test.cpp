// Skeletons and recycling views from Lua: callbacks arrive on the frame with their arguments,
// kept handles read as null once the renderer drops what they name, rows count from 1, and a
// raising Lua callback is logged without stopping the view.
#include <gtest/gtest.h>

#include "engine/core/file_util.h"
#include "host/lua/lua_kinds.h"
#include "host/lua/lua_ui.h"
#include "lua_host_fixture.h"

namespace vorlan {
namespace {

// Adds the UI, skeleton and recycling view classes to the base fixture's environment before a
// script can use them. The skeleton JSON is handed over as the global heroJson; if the file cannot
// be read it is an empty string, and the failure shows up in the test's script.
class LuaKindsTest : public testing::LuaHostTest {
 protected:
  LuaKindsTest() {
    RegisterUiLuaClasses(*env);
    RegisterSkeletalLuaClasses(*env);
    RegisterRecyclingViewLuaClasses(*env);
    env->SetGlobal("heroJson", engine::ReadFile(VORLAN_SKELETON_FIXTURE).value_or(""));
  }
  testing::LogCapture log;
};

TEST_F(LuaKindsTest, SkeletonCallbacksReachLuaAndKeptHandlesReadNullAfterNewData) {
  // The script leaves state, walk and hip as globals on purpose, because the second half of the
  // test needs handles that outlive the skeleton they came from.
  env->DoString(R"(
    data = Engine.SkeletonData.Parse(heroJson)
    renderer = Engine.SkeletonRenderer.Add(Engine.SceneObject.Create("Hero"))
    renderer:SetSkeletonData(data)
    state = renderer.state
    walk = state:SetAnimation(0, "walk", true)
    state:SetOnStart(function(e) rec("start " .. e.animationName) end)
    state:SetOnEvent(function(e, name, int, float, str) rec(("%s %s %d"):format(e.animationName, name, int)) end)
    state:SetOnEntryEvent(walk, function(e, name) rec("walk's own " .. name) end)
    walk:SetOnComplete(function(e) rec("complete " .. e.trackIndex) end)
    hip = renderer.skeleton:FindBone("hip")
  )",
                "=test");
  Frames(20, 1.0 / 60.0);  // a third of a second: the first step event
  // For one event the callback tied to the walk entry runs before the one set on the state. There
  // is no "complete 0" yet, since the animation has not reached its end after 20 frames.
  EXPECT_EQ(Calls(), "start walk,walk's own step,walk step 1");
  EXPECT_TRUE(Eval<bool>("hip.rotation > 5 and hip.name == 'hip' and renderer.quadCount == 3"));
  EXPECT_TRUE(Eval<bool>("renderer:GetQuad(1) == 'leg'"));
  // An unknown bone raises a Lua error, whereas data that cannot be parsed gives nil and a log
  // line.
  EXPECT_THROW(env->DoString("renderer.skeleton:FindBone('tail')", "=test"), lua::LuaError);
  EXPECT_TRUE(Eval<bool>("Engine.SkeletonData.Parse('{}') == nil"));
  EXPECT_TRUE(log.Has("[Skeleton] skeleton has no bones"));

  env->DoString("renderer:SetSkeletonData(data)", "=test");  // a new skeleton and state
  EXPECT_TRUE(Eval<bool>("IsNull(walk) and IsNull(state) and not IsNull(renderer.state)"));
  // IsNull may be asked about a dropped handle, but reading a property through one raises. The
  // assignment is there because Lua does not accept a bare expression as a statement.
  EXPECT_THROW(env->DoString("local _ = hip.rotation", "=test"), lua::LuaError);
  EXPECT_TRUE(Eval<bool>("renderer.state:GetCurrent(0) == nil"));
}

TEST_F(LuaKindsTest, RecyclingViewCountsRowsFromOneAndSurvivesARaisingBind) {
  // Row 1 is 50 high and the others 20, so a mix-up between rows counted from 0 and from 1 would
  // change the layout. Row 4 raises before rec, so it leaves no entry in calls.
  env->DoString(R"(
    local object = Engine.SceneObject.Create("List")
    Engine.RectTransform.Add(object):SetSizeDelta(200, 100)
    view = Engine.RecyclingView.Add(object)
    view:SetItemSize(200, 20)
    view:SetMeasure(function(row) return row == 1 and 50 or 20 end)
    view:SetBind(function(item, row)
      if row == 4 then error("row four") end
      rec(row .. "=" .. item.index)
    end)
    view:SetItemCount(100)
  )",
                "=test");
  // No frame has run yet: SetItemCount already binds the visible rows. Three rows reach 90, so a
  // fourth is needed to cover a height of 100.
  EXPECT_EQ(Calls(), "1=1,2=2,3=3");  // 50 + 20 + 20 + (row 4 raised) fills 100
  EXPECT_TRUE(log.Has("row four"));
  EXPECT_TRUE(Eval<bool>("view.firstShown == 1 and view.lastShown == 4 and view:GetItem(4).index == 4"));
  EXPECT_TRUE(Eval<bool>("view.contentLength == 50 + 99 * 20 and view:GetItem(5) == nil"));
  ClearCalls();
  env->DoString("view:JumpTo(100); view:RefreshItem(99)", "=test");
  // JumpTo stops at the end of the scroll range, where the last five rows of 20 fill the view. Row
  // 99 is among them, so RefreshItem binds it again and its entry comes last.
  EXPECT_TRUE(Eval<bool>("view.lastShown == 100 and view.scrollPosition == view.maxScroll"));
  EXPECT_EQ(Eval<std::string>("calls[#calls]"), "99=99");
  // A small count after a jump across 100 rows shows that items are reused and not created for
  // each row.
  EXPECT_TRUE(Eval<bool>("view.createdCount <= 6"));
}

}  // namespace
}  // namespace vorlan
