// The input classes as scripts see them: the live pointer event of a real touch through the
// event system and the recording module, vectors as copies, and the scripted pointer.
#include <gtest/gtest.h>

#include "fixtures/ui_pointer_fixture.h"
#include "host/input/lua_input.h"
#include "host/input/qx_input_manager.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_event_trigger.h"
#include "host/lua/lua_lua.h"

namespace vorlan {
namespace {

class LuaInputTest : public testing_ui::UiPointerFixture {
 protected:
  void SetUp() override {
    UiPointerFixture::SetUp();
    TestInput::QXInputManager::Instance().Reset();
    eventSystemObject->AddComponent<engine::StandaloneInputModule>();
    env = std::make_shared<lua::LuaEnv>();
    RegisterLuaSubsystemClasses(*env);
    RegisterInputLuaClasses(*env);
    env->DoString("calls = {}; function rec(s) calls[#calls + 1] = s end", "=setup");
    button = AddBox("Button", {100, 100}, {100, 100}, nullptr, false);
    trigger = button->AddComponent<LuaEventTrigger>();
    env->SetGlobal("trigger", trigger);
    Frame();
  }
  void TearDown() override {
    TestInput::QXInputManager::Instance().Reset();
    player.reset();  // the scene goes while the environment lives
    env.reset();
    UiPointerFixture::TearDown();
  }
  template <typename T = std::string>
  T Eval(const std::string& expr) {
    return env->Load("return " + expr, "=test").Call<T>();
  }
  std::shared_ptr<lua::LuaEnv> env;
  engine::SceneObject* button = nullptr;
  LuaEventTrigger* trigger = nullptr;
};

// A script that keeps the event of a real touch reads nil once the touch has ended and the
// module dropped the event (no read of freed memory under ASan); `current` is read-only.
TEST_F(LuaInputTest, KeptEventOfARealTouchReadsNilOnceTheTouchEnds) {
  env->DoString(R"(
    trigger.OnLuaPointerDown = function(e) kept = e; rec('down ' .. e.pointerId) end
    trigger.OnLuaDrag = function(x, y) keptCurrent = trigger.current; rec(string.format('drag %g', x)) end
  )",
                "=test");
  engine::Input::FeedTouchDown(3, {150, 150});
  Frame();
  EXPECT_TRUE(Eval<bool>("kept ~= nil and not IsNull(kept) and kept.pointerId == 3"));
  engine::Input::FeedTouchMove(3, {180, 150});
  Frame();
  EXPECT_TRUE(Eval<bool>("keptCurrent ~= nil and IsNull(trigger.current)"));
  engine::Input::FeedTouchUp(3, {180, 150});
  Frame();
  Frame();
  EXPECT_EQ(Eval("table.concat(calls, ',')"), "down 3,drag 180");
  EXPECT_TRUE(Eval<bool>("IsNull(kept) and IsNull(keptCurrent)"));
  EXPECT_THROW(env->DoString("local _ = kept.pointerId", "=test"), lua::LuaError);
  EXPECT_THROW(env->DoString("trigger.current = kept", "=test"), lua::LuaError);
  env->DoString("kept, keptCurrent = nil, nil; collectgarbage()", "=test");
}

// Under the recording module the live event is its own kind: a script that handles a drag
// records its release under a pseudo path by writing the record fields.
TEST_F(LuaInputTest, ScriptWritesTheRecordFieldsOfTheLiveEvent) {
  env->DoString(R"(
    trigger.OnLuaPointerUp = function(e)
      rec(e.name)
      e.recordGameObjectPath = '!IslandCamera'
      e.recordPosition = Engine.Vector2(4.5, -2)
    end
  )",
                "=test");
  std::vector<std::string> blocks;
  ASSERT_TRUE(TestInput::QXInputManager::Instance().StartRecord([&](const std::string& b) { blocks.push_back(b); }));
  Frame();
  engine::Input::FeedMouseMotion({150, 150});
  engine::Input::FeedMouseButton(0, true);
  Frame();
  for (float x : {170.0f, 190.0f}) {
    engine::Input::FeedMouseMotion({x, 150});
    Frame();
  }
  engine::Input::FeedMouseButton(0, false);
  Frame();
  EXPECT_EQ(Eval("table.concat(calls, ',')"), "QXPointerEventData");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_NE(blocks[0].find("\"state\":\"released\",\"path\":\"!IslandCamera\",\"camera\":\"\",\"handlerPath\":\"\","
                           "\"position\":{\"x\":4.5,\"y\":-2}}\n"),
            std::string::npos)
      << blocks[0];
}

TEST_F(LuaInputTest, VectorsAreCopiesAndSpeedsBelowOneRaise) {
  EXPECT_TRUE(Eval<bool>(R"((function()
    local a = Engine.Vector2(1, 2)
    local b = a:Add(Engine.Vector2(3, 4))
    b.x = 10
    local r = Engine.Ray.New(Engine.Vector3(0, 0, -10), Engine.Vector3(0, 0, 5))
    return a.x == 1 and b.x == 10 and b.y == 6 and r.direction.z == 1 and r:GetPoint(10).z == 0
  end)())"));
  EXPECT_THROW(env->DoString("TestInput.QXInputManager.Instance.GameSpeedForTest = 0", "=test"), lua::LuaError);
  EXPECT_EQ(Eval<int>("TestInput.QXInputManager.Instance.GameSpeedForTest"), 1);
}

}  // namespace
}  // namespace vorlan
