/*
 * Feeds mouse and touch input into the engine, steps frames, and checks two outputs: the handler
 * calls that boxes log, such as down:button, and the blocks of JSON lines that QXInputManager
 * passes to the record listener. Replay tests go the other way, from records back to handler
 * calls. The manager is a singleton, so the fixture resets it around each test. StartRecord needs
 * one more frame before the event system runs the recording module, which is why a Frame() call
 * usually follows it. Simulated time advances by 1/60 s a frame, and expected times are derived
 * from that.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/gui_overlay.h"
#include "fixtures/engine_fixture.h"
#include "fixtures/ui_pointer_fixture.h"
#include "host/input/qx_input_manager.h"
#include "host/input/qx_input_module.h"

namespace TestInput {
namespace {

using testing_ui::UiPointerFixture;
using vorlan::testing::LogCapture;

class QXInputTest : public UiPointerFixture {
 protected:
  void SetUp() override {
    UiPointerFixture::SetUp();
    QXInputManager::Instance().Reset();
    standard = eventSystemObject->AddComponent<engine::StandaloneInputModule>();
    uiRoot = engine::SceneObject::Create("UIRoot(Clone)");
    uiRoot->transform().SetLocalPosition({640, 360, 0});  // where a root canvas would sit
    // Hanging the canvas under UIRoot(Clone) is what gives the expected paths their
    // /UIRoot(Clone)/Canvas/ prefix.
    canvasObject->transform().SetParent(&uiRoot->transform(), false);
  }
  void TearDown() override {
    QXInputManager::Instance().Reset();
    UiPointerFixture::TearDown();
  }
  // Motion and button are fed before a single frame, so the press is handled at p within the same
  // step.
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
  // The GUI pass marks the held touch: 20 x 20 around it, y down from the top.
  ASSERT_EQ(engine::GuiOverlay::boxes().size(), 1u);
  // A press at (110, 120) gives left 110 - 10 = 100 and top 720 - 120 - 10 = 590, since the box is
  // measured from the top of a 720-pixel screen.
  EXPECT_EQ(engine::GuiOverlay::boxes()[0], glm::vec4(100, 720 - 120 - 10, 20, 20));
  Release({112, 121});
  EXPECT_TRUE(engine::GuiOverlay::boxes().empty());
  ASSERT_EQ(blocks.size(), 1u);
  // The button's corner is at (100, 100), so the press at (110, 120) becomes (10, 20). The release
  // at (112, 121) would be (12, 21) but repeats the press point, as the move was too small for a
  // drag. The times are delays: two frames from StartRecord to the press, one more to the release.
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
  // The recording module never sees this press, so the release that follows has nothing to pair
  // with and must not produce a block.
  engine::Input::FeedMouseButton(0, true);  // pressed before the recording starts
  engine::Input::FeedMouseMotion({150, 150});
  Frame();
  ASSERT_TRUE(QXInputManager::Instance().StartRecord([&](const std::string& b) { blocks.push_back(b); }));
  Release({150, 150});
  EXPECT_TRUE(blocks.empty());  // nothing, not "\n"
  engine::Input::FeedMouseMotion({310, 310});
  // Both edges arrive before one frame; looking only at the button's state at that frame would
  // show it up and miss the tap.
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

// The second StartRecord reports success but leaves the first listener in place; the prefix of the
// block shows which of the two was called.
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
  // Empties the call log so that the comparison at the end covers the two replays alone.
  Calls();
  box->transform().SetLocalPosition(box->transform().localPosition());
  int finishes = 0;
  std::string message = "unset";
  // A std::function instead of auto, because the body passes finish itself to the second
  // StartReplay. The manager has to count the first replay as over before it calls the listener,
  // or that nested call would be refused.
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
  // 600 frames are 10 s of simulated time, a bound that turns a stuck replay into a failed
  // expectation.
  for (int i = 0; i < 600 && finishes < 2; ++i) Frame();
  EXPECT_EQ(finishes, 2);
  EXPECT_EQ(message, "");
  EXPECT_EQ(Calls(), "down:button,enter:button,up:button,click1:button,down:button,enter:button,up:button,click1:button");
}

TEST_F(QXInputTest, ReplayRefusesBadLinesAndSpeedsBelowOne) {
  AddBox("button", {100, 100}, {100, 100});
  auto& m = QXInputManager::Instance();
  // The empty first line is skipped, so the refused line is the second; one bad line refuses the
  // whole script.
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
  // 3000 frames are 50 s, room for a run of 2 s retries while keeping an endless one from hanging
  // the test.
  for (int i = 0; i < 3000 && !done; ++i) Frame();  // retries wait 2 s each
  ASSERT_TRUE(done);
  EXPECT_FALSE(ok);
  EXPECT_EQ(msg, "Cannot find /UIRoot(Clone)/Canvas/button.");
}

// The recording module adds records and nothing else: every case gives the same handler calls
// through it as through the standard module.
TEST_F(QXInputTest, RecordingModuleDispatchesExactlyAsTheStandardModule) {
  using Steps = std::function<void()>;
  auto touch = [](int finger, glm::vec2 p, int phase) {  // 0 down, 1 move, 2 up
    if (phase == 0) engine::Input::FeedTouchDown(finger, p);
    if (phase == 1) engine::Input::FeedTouchMove(finger, p);
    if (phase == 2) engine::Input::FeedTouchUp(finger, p);
  };
  struct Case {
    const char* name;
    Steps steps;
    const char* calls;
  } cases[] = {
      {"tap", [this] { Press({150, 150}); Release({150, 150}); },
       "down:a,enter:a,up:a,click1:a"},
      {"drag under the threshold",
       [this] {
         // Moves by (5, 2) pixels, which stays a click with no begin, drag or end call.
         Press({150, 150});
         engine::Input::FeedMouseMotion({155, 152});
         Frame();
         Release({155, 152});
       },
       "down:a,enter:a,up:a,click1:a"},
      {"drag over the threshold",
       [this] {
         Press({150, 150});
         // The first move of 20 pixels passes the threshold and yields both begin and drag, the
         // second only drag. 190 is still on a, which spans 100 to 200, so the release clicks as
         // well.
         for (float x : {170.0f, 190.0f}) {
           engine::Input::FeedMouseMotion({x, 150});
           Frame();
         }
         Release({190, 150});
       },
       "down:a,enter:a,begin:a,drag:a,drag:a,up:a,click1:a,end:a"},  // pressed and dragged alike
      {"both edges in one step",
       [this] {
         engine::Input::FeedMouseMotion({150, 150});
         engine::Input::FeedMouseButton(0, true);
         engine::Input::FeedMouseButton(0, false);
         Frame();
       },
       "down:a,up:a,click1:a,enter:a"},  // the mouse enters after its release
      {"click count",
       [this] {
         for (int i = 0; i < 2; ++i) {
           Press({150, 150});
           Release({150, 150});
         }
       },
       "down:a,enter:a,up:a,click1:a,down:a,up:a,click2:a"},
      {"enter and exit",
       [this] {
         // The points lie on a, on b and on neither, so the last one yields only b's exit.
         for (glm::vec2 p : {glm::vec2(150, 150), glm::vec2(350, 150), glm::vec2(600, 600)}) {
           engine::Input::FeedMouseMotion(p);
           Frame();
         }
       },
       "enter:a,exit:a,enter:b,exit:b"},
      {"scroll",
       [this] {
         engine::Input::FeedMouseMotion({350, 150});
         engine::Input::FeedScroll({0, 3});
         Frame();
       },
       "enter:b,scroll:b"},
      {"second finger",
       [this, touch] {
         // A touch enters before it presses and exits when lifted, unlike the mouse, which presses
         // first and stays. Finger 0 rests on a throughout while finger 1 taps b, so the two
         // pointers must not disturb each other.
         touch(0, {150, 150}, 0);
         Frame();
         touch(1, {350, 150}, 0);
         Frame();
         touch(1, {350, 150}, 2);
         Frame();
         touch(0, {150, 150}, 2);
         Frame();
       },
       "enter:a,down:a,enter:b,down:b,up:b,click1:b,exit:b,up:a,click1:a,exit:a"},
  };
  for (const Case& c : cases) {
    std::string got[2];
    for (int recording = 0; recording < 2; ++recording) {
      // Both runs need a fresh scene, so the fixture is cycled by hand. gtest has already called
      // SetUp once and will call TearDown once more, hence this order.
      TearDown();
      SetUp();
      AddBox("a", {100, 100}, {100, 100});
      AddBox("b", {300, 100}, {100, 100});
      Frame();
      if (recording) {
        ASSERT_TRUE(QXInputManager::Instance().StartRecord([&](const std::string& b) { blocks.push_back(b); }));
      }
      Frame();  // the event system takes the recording module
      Calls();
      c.steps();
      got[recording] = Calls();
    }
    EXPECT_EQ(got[0], c.calls) << c.name;
    EXPECT_EQ(got[1], got[0]) << c.name;
  }
}

// A second finger pressed while the first one's gesture is pending flushes the first press with
// a synthetic release repeating its data; the second gesture is recorded on its own.
TEST_F(QXInputTest, PressWhileAnotherIsPendingFlushesItWithASyntheticRelease) {
  AddBox("a", {100, 100}, {100, 100});
  AddBox("b", {300, 100}, {100, 100});
  Frame();
  ASSERT_TRUE(QXInputManager::Instance().StartRecord([&](const std::string& b) { blocks.push_back(b); }));
  Frame();
  engine::Input::FeedTouchDown(0, {150, 160});
  Frame();
  engine::Input::FeedTouchDown(1, {350, 150});
  Frame();
  // The first block comes while both fingers are still down, so it cannot stem from a real lift.
  ASSERT_EQ(blocks.size(), 1u);
  // Shared tail of both lines; (150, 160) minus the box corner (100, 100) gives (50, 60). Finding
  // it after pressed and after released shows that the release repeats the press's data.
  const std::string press = "\"path\":\"/UIRoot(Clone)/Canvas/a\",\"camera\":\"\",\"handlerPath\":\"\",\"position\":{\"x\":50,\"y\":60}}\n";
  EXPECT_NE(blocks[0].find("\"state\":\"pressed\"," + press), std::string::npos) << blocks[0];
  EXPECT_NE(blocks[0].find("\"state\":\"released\"," + press), std::string::npos) << blocks[0];
  EXPECT_EQ(blocks[0].find("/b"), std::string::npos) << blocks[0];
  engine::Input::FeedTouchUp(1, {350, 150});
  Frame();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].find("/a\""), std::string::npos) << blocks[1];
  EXPECT_NE(blocks[1].find("\"state\":\"released\",\"path\":\"/UIRoot(Clone)/Canvas/b\""), std::string::npos) << blocks[1];
}

// A release over an object seen by another camera is recorded with the press's camera and a
// zero position; a locked cursor sits at (-1, -1) and records nothing.
TEST_F(QXInputTest, ReleaseUnderAnotherCameraAndALockedCursor) {
  AddBox("pad", {100, 100}, {100, 100});
  engine::SceneObject* cameraObject = engine::SceneObject::Create("WorldCamera");
  cameraObject->transform().SetPosition({5000, 0, -100});
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  camera->orthographicSize = 360;
  camera->depth = 1;
  engine::SceneObject* other = engine::SceneObject::Create("Other");
  other->AddComponent<engine::RectTransform>();
  auto* otherCanvas = other->AddComponent<engine::Canvas>();
  otherCanvas->renderMode = engine::Canvas::RenderMode::ScreenSpaceCamera;
  otherCanvas->worldCamera = camera;
  other->AddComponent<engine::GraphicRaycaster>();
  engine::SceneObject* far = AddBox("far", {0, 0}, {100, 100}, other);
  Frame();
  // Where far appears on the screen depends on its camera, so the point is computed; adding (50,
  // 50) aims inside the 100 x 100 box instead of at its edge.
  const glm::vec2 farPoint = glm::vec2(camera->WorldToScreenPoint(far->transform().position())) + glm::vec2(50, 50);
  // Guards the setup: the point has to be clear of pad, which ends at x = 200, and inside the
  // 1280-pixel width.
  ASSERT_GT(farPoint.x, 300.0f);
  ASSERT_LT(farPoint.x, 1200.0f);
  ASSERT_TRUE(QXInputManager::Instance().StartRecord([&](const std::string& b) { blocks.push_back(b); }));
  Frame();
  Press({150, 150});
  for (float t : {0.3f, 0.6f, 1.0f}) {
    engine::Input::FeedMouseMotion(glm::mix(glm::vec2(150, 150), farPoint, t));
    Frame();
  }
  Release(farPoint);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_NE(blocks[0].find("\"state\":\"released\",\"path\":\"/Other/far\",\"camera\":\"\",\"handlerPath\":\"\","
                           "\"position\":{\"x\":0,\"y\":0}}\n"),
            std::string::npos)
      << blocks[0];

  blocks.clear();
  engine::Input::SetLockState(engine::CursorLockMode::Locked);
  Press({150, 150});
  Release({150, 150});
  EXPECT_TRUE(blocks.empty());
  const auto& pointers = QXInputManager::Instance().currentModule()->pointerData();
  ASSERT_FALSE(pointers.empty());
  EXPECT_EQ(pointers[0].second->position, glm::vec2(-1, -1));
  EXPECT_EQ(pointers[0].second->delta, glm::vec2(0, 0));
  // The lock state is static in Input, so it is put back rather than left for the next test.
  engine::Input::SetLockState(engine::CursorLockMode::None);
}

// A drag recorded step by step: the press, the first displacement at the first drag update,
// the last displacement with the first drag step's time at the release, then the release. On
// a screen-space canvas (camera "") each displacement is measured from the press.
TEST_F(QXInputTest, DragIsRecordedAsTheGoldenLines) {
  AddBox("pad", {100, 100}, {400, 200});
  Frame();
  ASSERT_TRUE(QXInputManager::Instance().StartRecord([&](const std::string& b) { blocks.push_back(b); }));
  Frame();
  Press({150, 150});
  for (float x : {180.0f, 210.0f, 250.0f}) {
    engine::Input::FeedMouseMotion({x, 160});
    Frame();
  }
  Release({250, 160});
  EXPECT_EQ(Calls(), "down:pad,enter:pad,begin:pad,drag:pad,drag:pad,drag:pad,up:pad,click1:pad,end:pad");
  ASSERT_EQ(blocks.size(), 1u);
  // The press at (150, 150) is (50, 50) inside the pad. The first dragging line belongs to the
  // second move: (210, 160) minus the press gives (60, 10), and the first move to 180 leaves no
  // line of its own. The last one is (250, 160) minus the press, (100, 10). The release is again
  // relative to the pad's corner: (150, 60).
  EXPECT_EQ(blocks[0],
            "{\"id\":1,\"time\":0.03333333,\"state\":\"pressed\",\"path\":\"/UIRoot(Clone)/Canvas/pad\",\"camera\":\"\","
            "\"handlerPath\":\"\",\"position\":{\"x\":50,\"y\":50}}\n"
            "{\"id\":2,\"time\":0.01,\"state\":\"dragging\",\"path\":\"/UIRoot(Clone)/Canvas/pad\",\"camera\":\"\","
            "\"handlerPath\":\"\",\"position\":{\"x\":60,\"y\":10}}\n"
            "{\"id\":2,\"time\":0.01,\"state\":\"dragging\",\"path\":\"/UIRoot(Clone)/Canvas/pad\",\"camera\":\"\","
            "\"handlerPath\":\"\",\"position\":{\"x\":100,\"y\":10}}\n"
            "{\"id\":3,\"time\":0.35000002,\"state\":\"released\",\"path\":\"/UIRoot(Clone)/Canvas/pad\",\"camera\":\"\","
            "\"handlerPath\":\"\",\"position\":{\"x\":150,\"y\":60}}\n");
}

// A record of the given state on a path; time is its delay.
QXInputEvent Line(const char* state, const char* path, float time, glm::vec2 pos = {50, 50}) {
  // The default position (50, 50) is the middle of the 100 x 100 boxes that the replay tests
  // press.
  QXInputEvent e;
  e.state = state;
  e.path = path;
  e.time = time;
  e.position = pos;
  return e;
}

class QXReplayTest : public QXInputTest {
 protected:
  // Replays the records, stepping frames until the finish (at most `seconds`); the clock time
  // of every "down" handler call, from the replay's start.
  std::vector<double> Replay(std::vector<QXInputEvent> script, int speed = 1, double seconds = 30,
                             std::function<void()> eachFrame = nullptr) {
    auto& m = QXInputManager::Instance();
    EXPECT_TRUE(m.SetGameSpeedForTest(speed));
    finished = false;
    EXPECT_TRUE(m.StartReplay(std::move(script), [&](bool ok, const std::string& msg) {
      finished = true;
      result = ok;
      message = msg;
    }));
    const double start = clock_->now;
    std::vector<double> downs;
    for (int i = 0; i < seconds * 60 && !finished; ++i) {
      if (eachFrame) eachFrame();
      Frame();
      // calls is read and emptied after each frame because the log holds no times; the clock after
      // the frame stands in for them. all keeps the text across frames, and across several Replay
      // calls in one test.
      for (const std::string& c : calls) {
        all += (all.empty() ? "" : ",") + c;
        if (c.rfind("down:", 0) == 0) downs.push_back(clock_->now - start);
      }
      calls.clear();
    }
    // An ASSERT needs a void function, so a timeout is reported as an ordinary failure and the
    // presses seen so far are returned.
    EXPECT_TRUE(finished);
    return downs;
  }
  bool finished = false;
  bool result = false;
  std::string message;
  std::string all;  // every handler call of the replay
};

// Delays are divided by the speed; a missing target waits 2 s more than its (divided) delay per
// retry, or just that delay once it is longer than 2 s.
TEST_F(QXReplayTest, SpeedDividesDelaysAndRetriesWaitAtLeastTwoSeconds) {
  struct Case {
    int speed;
    float delay;
    bool presentAtStart;
    double pressAt;
  } cases[] = {
      {1, 1.0f, true, 1.0},  {2, 1.0f, true, 0.5},   // halved
      {2, 1.0f, false, 3.0},                         // 0.5, missing, then 2 + 0.5
      {2, 6.0f, false, 6.0},                         // 3, missing, then 3 (longer than 2 s)
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    engine::SceneObject* box = AddBox("button", {100, 100}, {100, 100});
    box->SetActive(c.presentAtStart);
    Frame();
    const double start = clock_->now;
    auto show = [&] {
      // Shows the box after the first miss and before the retry. For speed 2 and delay 1 the miss
      // comes at 0.5 s, the box at 0.75 * 3.0 = 2.25 s and the press at 3.0 s; for delay 6 the
      // times are 3, 4.5 and 6.
      if (clock_->now - start > 0.75 * c.pressAt) box->SetActive(true);
    };
    const std::vector<double> downs = Replay({Line("pressed", "/UIRoot(Clone)/Canvas/button", c.delay),
                                              Line("released", "/UIRoot(Clone)/Canvas/button", 0.1f)},
                                             c.speed, 30, show);
    ASSERT_EQ(downs.size(), 1u) << c.speed << " " << c.delay;
    EXPECT_NEAR(downs[0], c.pressAt, 2.5 / 60) << c.speed << " " << c.delay << " " << c.presentAtStart;
    EXPECT_TRUE(result) << message;
  }
}

TEST_F(QXReplayTest, FirstStoryWindowRecordWaitsOnceMore) {
  AddBox("StoryWindow", {100, 100}, {100, 100});
  Frame();
  const char* path = "/UIRoot(Clone)/Canvas/StoryWindow";
  // Both presses share path and delay, so what sets them apart is their order: the first is due at
  // 0.5 + 0.2 + 0.5 = 1.2 s, the second 0.6 s after it, 0.1 for the release and 0.5 for itself.
  const std::vector<double> downs =
      Replay({Line("pressed", path, 0.5f), Line("released", path, 0.1f), Line("pressed", path, 0.5f),
              Line("released", path, 0.1f)});
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_NEAR(downs[0], 0.5 + 0.2 + 0.5, 2.5 / 60);  // 0.2 s more, then its delay once more
  EXPECT_NEAR(downs[1] - downs[0], 0.1 + 0.5, 2.5 / 60);  // the second one is not held back
}

// A press that lands on another object is released on the next steps before it is simulated
// again (that release's record is not checked); after CHECK_LIMIT + 1 misses the replay steps
// back to an earlier press once, and the next round of misses ends it.
TEST_F(QXReplayTest, MissedPressIsReleasedAndSteppingBackIsRefusedTheSecondTime) {
  AddBox("button", {100, 100}, {100, 100});
  AddBox("cover", {100, 100}, {100, 100});  // drawn above the button
  Frame();
  LogCapture log;
  Replay({Line("pressed", "/UIRoot(Clone)/Canvas/button", 0.1f), Line("released", "/UIRoot(Clone)/Canvas/button", 0.1f)},
         1, 60);
  EXPECT_FALSE(result);
  EXPECT_EQ(message.rfind("Cannot simulate[{\"id\":", 0), 0u) << message;
  EXPECT_NE(message.find("]. Failed over 2 times!!!"), std::string::npos) << message;
  EXPECT_EQ(log.Count("[QXInputManager] Retry simulate event: id="), 1);
  // Every press on the cover is released before the next one (the last ends the replay).
  std::size_t at = 0;
  int presses = 0;
  while ((at = all.find("down:cover", at)) != std::string::npos) {
    ++presses;
    const std::size_t next = all.find("down:cover", at + 1);
    if (next == std::string::npos) break;
    const std::size_t up = all.find("up:cover", at);
    // find returns npos when there is no further up:cover; as the largest value it fails this
    // comparison too, so a press that was never released is caught.
    EXPECT_LT(up, next) << all;
    at = next;
  }
  // Two equal rounds, one before stepping back and one after, each with CHECK_LIMIT + 2 presses.
  EXPECT_EQ(presses, 2 * (QXInputManager::CHECK_LIMIT + 2)) << all;
  EXPECT_EQ(all.find("button"), std::string::npos) << all;
}

// Positions are recorded in the target's own coordinates, so a recording made at 1280 x 720
// hits the same buttons when it is replayed at 1920 x 1080 on a canvas scaled to the screen.
TEST_F(QXReplayTest, RecordedAt720pReplaysOntoTheSameButtonsAt1080p) {
  auto* scaler = canvasObject->AddComponent<engine::CanvasScaler>();
  scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1280, 720};
  // Width and height both grow by 1.5 from 1280 x 720 to 1920 x 1080, so the scale is 1.5
  // whichever side is matched.
  scaler->matchWidthOrHeight = 1.0f;
  AddBox("left", {100, 100}, {100, 100});
  AddBox("right", {1000, 500}, {100, 100});
  Frame();
  auto& m = QXInputManager::Instance();
  ASSERT_TRUE(m.StartRecord([&](const std::string& b) { blocks.push_back(b); }));
  Frame();
  Press({120, 130});
  Release({120, 130});
  // This point is (90, 90) inside right. At 1080p right covers x 1500 to 1650 and y 750 to 900, so
  // replaying the raw screen point (1090, 590) would miss it; it has to become (1635, 885).
  Press({1090, 590});
  Release({1090, 590});
  ASSERT_TRUE(m.StopRecord());
  ASSERT_EQ(Calls(), "down:left,enter:left,up:left,click1:left,down:right,exit:left,enter:right,up:right,click1:right");
  std::vector<QXInputEvent> script;
  for (const std::string& block : blocks)
    for (std::size_t at = 0, nl; (nl = block.find('\n', at)) != std::string::npos; at = nl + 1) {
      QXInputEvent e;
      ASSERT_TRUE(e.FromJson(block.substr(at, nl - at)));
      script.push_back(e);
    }
  ASSERT_EQ(script.size(), 4u);
  engine::Screen::SetResolution(1920, 1080);
  // Gives the canvas one frame to take on the new size before targets are looked up.
  Frame();
  Replay(script);
  EXPECT_TRUE(result) << message;
  EXPECT_EQ(all, "down:left,enter:left,up:left,click1:left,down:right,exit:left,enter:right,up:right,click1:right");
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
  // Segments are what lies between slashes, counting the empty one before the first. Shop/Item
  // against Shop/Cell agrees in 4 of 5 and passes, while 4 of 6 and 1 of 2 do not. Item3 against
  // Item4 also agrees in 4 of 5, yet the differing digits rule it out.
  for (const Case& c : cases) EXPECT_EQ(QXInputManager::ComparePath(c.path, c.candidate), c.same) << c.path << " vs " << c.candidate;
}

TEST(QXInputEventTest, JsonRoundTripWritesShortestFloats) {
  QXInputEvent e;
  e.id = 7;
  // Printing with more digits would expose the float's rounding; 0.01 is the shortest text that
  // reads back to the same float.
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
  // None of these is a full record: an empty object, an array, one with only an id, and one
  // without handlerPath.
  for (const char* bad : {"{}", "[1]", "{\"id\":1}", "{\"id\":1,\"time\":0,\"state\":\"x\",\"path\":\"\",\"camera\":\"\",\"position\":{\"x\":0,\"y\":0}}"})
    EXPECT_FALSE(back.FromJson(bad)) << bad;
}

}  // namespace
}  // namespace TestInput
