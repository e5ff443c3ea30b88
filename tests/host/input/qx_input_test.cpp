#include <gtest/gtest.h>

#include "fixtures/ui_pointer_fixture.h"
#include "host/input/qx_input_manager.h"
#include "host/input/qx_input_module.h"

namespace TestInput {
namespace {

using testing_ui::UiPointerFixture;

class QXInputTest : public UiPointerFixture {
 protected:
  void SetUp() override {
    UiPointerFixture::SetUp();
    QXInputManager::Instance().Reset();
    standard = eventSystemObject->AddComponent<engine::StandaloneInputModule>();
    uiRoot = engine::SceneObject::Create("UIRoot(Clone)");
    uiRoot->transform().SetLocalPosition({640, 360, 0});  // where a root canvas would sit
    canvasObject->transform().SetParent(&uiRoot->transform(), false);
  }
  void TearDown() override {
    QXInputManager::Instance().Reset();
    UiPointerFixture::TearDown();
  }
  void Press(glm::vec2 p) {
    engine::Input::FeedMouseMotion(p);
    engine::Input::FeedMouseButton(0, true);
    Frame();
  }
  void Release(glm::vec2 p) {
    engine::Input::FeedMouseMotion(p);
    engine::Input::FeedMouseButton(0, false);
    Frame();
  }
  std::string Blocks() {
    std::string all;
    for (const auto& b : blocks) all += b + "|";
    blocks.clear();
    return all;
  }
  std::vector<std::string> blocks;
  engine::StandaloneInputModule* standard = nullptr;
  engine::SceneObject* uiRoot = nullptr;
};

TEST_F(QXInputTest, TapMovedSlightlyIsRecordedAtItsPressPoint) {
  AddBox("button", {100, 100}, {100, 100});
  Frame();
  ASSERT_TRUE(QXInputManager::Instance().StartRecord([&](const std::string& b) { blocks.push_back(b); }));
  EXPECT_FALSE(standard->enabled());
  Frame();  // the event system switches modules
  Press({110, 120});
  Release({112, 121});
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0],
            "{\"id\":1,\"time\":0.03333333,\"state\":\"pressed\",\"path\":\"/UIRoot(Clone)/Canvas/button\",\"camera\":\"\","
            "\"handlerPath\":\"\",\"position\":{\"x\":10,\"y\":20}}\n"
            "{\"id\":2,\"time\":0.01666667,\"state\":\"released\",\"path\":\"/UIRoot(Clone)/Canvas/button\",\"camera\":\"\","
            "\"handlerPath\":\"\",\"position\":{\"x\":10,\"y\":20}}\n");
  EXPECT_EQ(Calls(), "down:button,enter:button,up:button,click1:button");
  ASSERT_TRUE(QXInputManager::Instance().StopRecord());
  Frame();
  EXPECT_TRUE(standard->enabled());
}

TEST_F(QXInputTest, BothStepIgnoredPathsAndReleaseWithoutPress) {
  AddBox("button", {100, 100}, {100, 100});
  engine::SceneObject* lock = AddBox("EventLock", {300, 300}, {50, 50});
  (void)lock;
  Frame();
  engine::Input::FeedMouseButton(0, true);  // pressed before the recording starts
  engine::Input::FeedMouseMotion({150, 150});
  Frame();
  ASSERT_TRUE(QXInputManager::Instance().StartRecord([&](const std::string& b) { blocks.push_back(b); }));
  Release({150, 150});
  EXPECT_TRUE(blocks.empty());  // nothing, not "\n"
  engine::Input::FeedMouseMotion({310, 310});
  engine::Input::FeedMouseButton(0, true);
  engine::Input::FeedMouseButton(0, false);
  Frame();
  EXPECT_TRUE(blocks.empty());  // EventLock is never recorded
  engine::Input::FeedMouseMotion({120, 130});
  engine::Input::FeedMouseButton(0, true);
  engine::Input::FeedMouseButton(0, false);
  Frame();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_NE(blocks[0].find("\"state\":\"pressed\""), std::string::npos);
  EXPECT_NE(blocks[0].find("\"state\":\"released\""), std::string::npos);
  EXPECT_NE(blocks[0].find("\"position\":{\"x\":20,\"y\":30}}\n{"), std::string::npos);
}

TEST_F(QXInputTest, StartRecordTwiceKeepsTheFirstListenerAndRecordingExcludesReplay) {
  AddBox("button", {100, 100}, {100, 100});
  Frame();
  auto& m = QXInputManager::Instance();
  ASSERT_TRUE(m.StartRecord([&](const std::string& b) { blocks.push_back("first " + b); }));
  ASSERT_TRUE(m.StartRecord([&](const std::string& b) { blocks.push_back("second " + b); }));
  Frame();
  EXPECT_FALSE(m.StartReplay(std::vector<std::string>{"{}"}));
  Press({150, 150});
  Release({150, 150});
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].rfind("first ", 0), 0u);
}

TEST_F(QXInputTest, RecordedTapReplaysToATrueFinishAndAReplayStartedFromTheFinishListenerRuns) {
  engine::SceneObject* box = AddBox("button", {100, 100}, {100, 100});
  Frame();
  auto& m = QXInputManager::Instance();
  ASSERT_TRUE(m.StartRecord([&](const std::string& b) { blocks.push_back(b); }));
  Frame();
  Press({150, 150});
  Release({150, 150});
  ASSERT_TRUE(m.StopRecord());
  ASSERT_EQ(blocks.size(), 1u);
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = blocks[0].find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(blocks[0].substr(at, nl - at));
  lines.push_back("");  // blank lines are skipped
  Frame();
  Calls();
  box->transform().SetLocalPosition(box->transform().localPosition());
  int finishes = 0;
  std::string message = "unset";
  std::function<void(bool, const std::string&)> finish = [&](bool ok, const std::string& msg) {
    ++finishes;
    message = msg;
    EXPECT_TRUE(ok) << msg;
    if (finishes == 1) {
      EXPECT_TRUE(m.StartReplay(lines, finish));
    }
  };
  ASSERT_TRUE(m.StartReplay(lines, finish));
  EXPECT_FALSE(m.StartReplay(lines));  // one at a time
  EXPECT_FALSE(m.StartRecord(nullptr));
  for (int i = 0; i < 600 && finishes < 2; ++i) Frame();
  EXPECT_EQ(finishes, 2);
  EXPECT_EQ(message, "");
  EXPECT_EQ(Calls(), "down:button,enter:button,up:button,click1:button,down:button,enter:button,up:button,click1:button");
}

TEST_F(QXInputTest, ReplayRefusesBadLinesAndSpeedsBelowOne) {
  AddBox("button", {100, 100}, {100, 100});
  auto& m = QXInputManager::Instance();
  EXPECT_FALSE(m.StartReplay(std::vector<std::string>{"", "not json"}));
  EXPECT_EQ(m.lastRefusedLine(), "not json");
  EXPECT_FALSE(m.StartReplay(std::vector<std::string>{"  "}));
  EXPECT_FALSE(m.SetGameSpeedForTest(0));
  EXPECT_EQ(m.GameSpeedForTest(), 1);
  EXPECT_TRUE(m.SetGameSpeedForTest(2));
}

TEST_F(QXInputTest, MissingObjectCorrectionOfAnInactiveObjectEnds) {
  engine::SceneObject* box = AddBox("button", {100, 100}, {100, 100});
  Frame();
  box->SetActive(false);  // the search finds it, the lookup does not
  QXInputEvent press;
  press.path = "/UIRoot(Clone)/Canvas/button";
  press.time = 0.0f;
  QXInputEvent release = press;
  release.state = "released";
  bool done = false, ok = true;
  std::string msg;
  ASSERT_TRUE(QXInputManager::Instance().StartReplay(std::vector<QXInputEvent>{press, release}, [&](bool r, const std::string& m) {
    done = true;
    ok = r;
    msg = m;
  }));
  for (int i = 0; i < 3000 && !done; ++i) Frame();  // retries wait 2 s each
  ASSERT_TRUE(done);
  EXPECT_FALSE(ok);
  EXPECT_EQ(msg, "Cannot find /UIRoot(Clone)/Canvas/button.");
}

TEST(ComparePathTest, DigitRuleAndShare) {
  struct Case {
    const char* path;
    const char* candidate;
    bool same;
  } cases[] = {
      {"/UIRoot(Clone)/Canvas/Shop/Item3", "/UIRoot(Clone)/Canvas/Shop/Item4", false},  // a digit segment differs
      {"/UIRoot(Clone)/Canvas/Shop/Item", "/UIRoot(Clone)/Canvas/Shop/Cell", true},      // 5 of 6 segments
      {"/a/b/c/d/e", "/a/b/c/x/y", false},                                               // 4 of 6
      {"/a/b", "", false},
      {"/a", "/b", false},  // only the empty leading segment matches: 1 of 2
      {"/a/b/c/d", "/a/b/c/d", true},
  };
  for (const Case& c : cases) EXPECT_EQ(QXInputManager::ComparePath(c.path, c.candidate), c.same) << c.path << " vs " << c.candidate;
}

TEST(QXInputEventTest, JsonRoundTripWritesShortestFloats) {
  QXInputEvent e;
  e.id = 7;
  e.time = 0.01f;
  e.state = "dragging";
  e.path = "/a\"b";
  e.position = {-1.5f, 0.1f};
  const std::string line = e.ToJson();
  EXPECT_EQ(line,
            "{\"id\":7,\"time\":0.01,\"state\":\"dragging\",\"path\":\"/a\\\"b\",\"camera\":\"\",\"handlerPath\":\"\","
            "\"position\":{\"x\":-1.5,\"y\":0.1}}");
  QXInputEvent back;
  ASSERT_TRUE(back.FromJson(line));
  EXPECT_EQ(back.path, "/a\"b");
  EXPECT_EQ(back.position, e.position);
  for (const char* bad : {"{}", "[1]", "{\"id\":1}", "{\"id\":1,\"time\":0,\"state\":\"x\",\"path\":\"\",\"camera\":\"\",\"position\":{\"x\":0,\"y\":0}}"})
    EXPECT_FALSE(back.FromJson(bad)) << bad;
}

}  // namespace
}  // namespace TestInput
