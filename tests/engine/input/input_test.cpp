/*
 * Checks how raw input fed between frames becomes the per-frame state that callers poll. A test
 * queues input through the Feed calls, a ScriptedInput or SDL's own event queue, calls
 * Input::Update to start the next frame, and then reads edges, holds, scroll, position and
 * touches. Input is static and shared by the tests, so the fixture resets it before each one. With
 * SDL the order is push, PumpEvents, Update.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/player.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/input/sdl_input.h"

namespace engine {
namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::Reset();
    Input::SetMousePresent(true);
  }
};

TEST_F(InputTest, DownAndUpBetweenTwoFramesBothShowAndNothingIsHeld) {
  // Both edges arrive before the one Update, so comparing the button's state from frame to frame
  // would miss the click. Each edge has to be remembered until the next Update.
  Input::FeedMouseButton(0, true);
  Input::FeedMouseButton(0, false);
  Input::Update();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  Input::Update();
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(InputTest, HeldButtonShowsItsDownEdgeOnceAndScrollIsPerFrame) {
  Input::FeedMouseButton(1, true);
  // Scroll fed within a frame adds up, here 1 + 2 = 3, and the following Update starts again from
  // zero.
  Input::FeedScroll({0.0f, 1.0f});
  Input::FeedScroll({0.0f, 2.0f});
  Input::Update();
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_TRUE(Input::GetMouseButton(1));
  EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, 3.0f);
  Input::Update();
  EXPECT_FALSE(Input::GetMouseButtonDown(1));
  EXPECT_TRUE(Input::GetMouseButton(1));
  EXPECT_FLOAT_EQ(Input::mouseScrollDelta().y, 0.0f);
  EXPECT_FALSE(Input::GetMouseButtonDown(7));  // out of range reads false
}

TEST_F(InputTest, TouchPhasesAcrossFrames) {
  Input::FeedTouchDown(4, {10, 10});
  Input::Update();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Input::Update();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  // The delta is measured from the last position of the same finger: (15, 12) - (10, 10) = (5, 2).
  Input::FeedTouchMove(4, {15, 12});
  Input::FeedTouchDown(5, {100, 100});
  Input::Update();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(5, 2));
  EXPECT_EQ(Input::GetTouch(1).fingerId, 5);
  // A lifted finger stays listed for one frame as Ended and then drops out, so finger 5 moves from
  // index 1 to index 0. Code that follows a touch must go by fingerId, not by index.
  Input::FeedTouchUp(4, {15, 12});
  Input::Update();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Input::Update();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 5);
}

TEST_F(InputTest, UpdateRunsOncePerFrameHoweverOftenItIsCalled) {
  Player player;
  int frames = 0;
  // Outside a Player step, as in the tests above, every Update moves on a frame. Inside one step
  // the second call must change nothing, or the down edge would be gone before it is counted.
  player.AddEarlyFrameHook([&] {
    Input::Update();
    Input::Update();
    frames += Input::GetMouseButtonDown(0) ? 1 : 0;
  });
  Input::FeedMouseButton(0, true);
  player.Step();
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));  // not cleared by the second call
}

TEST_F(InputTest, ScriptedInputPlaysOneActionPerFrame) {
  ScriptedInput scripted;
  // Frame by frame: 1 down, 2 up, 3 and 4 the wait, 5 both edges together. The five Update calls
  // below use up the script.
  scripted.Tap({20, 30});
  scripted.Wait(2);
  scripted.Both({5, 5});
  Input::Update();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), glm::vec2(20, 30));
  Input::Update();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  Input::Update();
  Input::Update();
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  Input::Update();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(scripted.pending(), 0u);
}

class SdlInputTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // SDL picks its video driver during SDL_Init, so the variable must be set first. The dummy
    // driver lets the tests run without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
  static void PushButton(Uint32 type, Uint32 which, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
};

TEST_F(SdlInputTest, BothEdgesInOneFrameWithScreenYUp) {
  SdlInput sdl(800, 600);
  PushButton(SDL_MOUSEBUTTONDOWN, 0, 100, 50);
  PushButton(SDL_MOUSEBUTTONUP, 0, 100, 50);
  EXPECT_TRUE(sdl.PumpEvents());
  Input::Update();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  // SDL measures y downwards from the top and Input upwards from the bottom: 600 - 50 = 550.
  EXPECT_EQ(Input::mousePosition(), glm::vec2(100, 550));
}

TEST_F(SdlInputTest, TouchesArePointersOnceAndMouseEventsFromTouchesAreDropped) {
  SdlInput sdl(800, 600);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_TOUCH_MOUSE_EVENTS), "0");
  // The hint stops SDL from making mouse events out of touches, but an event pushed by hand gets
  // past it. This one must be dropped by its device id, SDL_TOUCH_MOUSEID.
  PushButton(SDL_MOUSEBUTTONDOWN, SDL_TOUCH_MOUSEID, 400, 300);
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.fingerId = 3;
  // Finger positions are fractions of the window: x is 0.5 * 800 = 400, y is (1 - 0.25) * 600 =
  // 450.
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  ASSERT_EQ(SDL_PushEvent(&finger), 1);
  sdl.PumpEvents();
  Input::Update();
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(400, 450));
}

TEST_F(SdlInputTest, FocusSizeAndQuit) {
  SdlInput sdl(800, 600);
  bool focused = true;
  int w = 0, h = 0;
  sdl.onFocus = [&](bool f) { focused = f; };
  sdl.onResize = [&](int ww, int hh) { w = ww, h = hh; };
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // SDL_PushEvent copies the event, so the same variable can be refilled for the next one.
  SDL_PushEvent(&e);
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 1920;
  e.window.data2 = 1080;
  SDL_PushEvent(&e);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  // The quit event makes the result false, yet the focus and size events queued before it still
  // reach their callbacks.
  EXPECT_FALSE(sdl.PumpEvents());
  EXPECT_FALSE(focused);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  EXPECT_EQ(sdl.height(), 1080);
}

}  // namespace
}  // namespace engine
