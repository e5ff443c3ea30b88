/*
 * Checks coroutine tasks that the player resumes as frames pass: waits for a frame, a condition,
 * scaled seconds, another task or a result set from outside. A started task runs at once up to its
 * first wait and then moves only when the test steps a frame, so the results can be counted
 * exactly. Tasks started on a behaviour stop when its object is deactivated or destroyed.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "fixtures/engine_fixture.h"

using namespace engine;
using vorlan::testing::EngineTest;

namespace {

class Host : public Behaviour {};

// Notes the frame number before each wait and -1 at the end. It keeps a reference, so the vector
// must outlive the task.
FrameTask CountFrames(std::vector<long long>& seen, int n) {
  for (int i = 0; i < n; ++i) {
    seen.push_back(Time::frameCount());
    co_await NextFrame();
  }
  seen.push_back(-1);
}

FrameTask Outer(std::vector<long long>& seen) {
  co_await CountFrames(seen, 2);
  seen.push_back(100 + Time::frameCount());
}

Task<int> Compute(int frames) {
  for (int i = 0; i < frames; ++i) co_await NextFrame();
  co_return frames * 10;
}

Task<int> Fails() {
  // The wait comes first, so the error is thrown during a later frame and kept in the task until
  // Result is called.
  co_await NextFrame();
  throw std::runtime_error("boom");
}

class TaskTest : public EngineTest {};

TEST_F(TaskTest, FrameTaskResumesOnTheNextFrames) {
  auto* host = SceneObject::Create("h")->AddComponent<Host>();
  std::vector<long long> seen;
  Frame();  // frame 1
  host->StartCoroutine(CountFrames(seen, 3));
  EXPECT_EQ(seen, (std::vector<long long>{1}));  // runs at once up to the first wait
  Frames(3);
  // Started in frame 1; frames 2 and 3 add their numbers, and frame 4 ends the loop and adds -1.
  EXPECT_EQ(seen, (std::vector<long long>{1, 2, 3, -1}));
  EXPECT_EQ(player->tasks().Count(), 0u);
}

TEST_F(TaskTest, NestedTaskRunsInsideItsParent) {
  auto* host = SceneObject::Create("h")->AddComponent<Host>();
  std::vector<long long> seen;
  Frame();
  host->StartCoroutine(Outer(seen));
  Frames(2);
  // The inner task ends in frame 3, and the outer one goes on in that same frame: 100 + 3 = 103.
  EXPECT_EQ(seen, (std::vector<long long>{1, 2, -1, 103}));
}

TEST_F(TaskTest, StopsWithItsObjectAndOnDeactivation) {
  auto* object = SceneObject::Create("h");
  auto* host = object->AddComponent<Host>();
  std::vector<long long> seen;
  host->StartCoroutine(CountFrames(seen, 100));
  Frames(2);
  object->SetActive(false);
  Frames(2);
  const auto stoppedAt = seen.size();
  object->SetActive(true);
  Frames(2);
  // A coroutine stopped by deactivation does not go on when the object is active again.
  EXPECT_EQ(seen.size(), stoppedAt);

  auto* other = SceneObject::Create("o")->AddComponent<Host>();
  std::vector<long long> seen2;
  other->StartCoroutine(Outer(seen2));
  Object::Destroy(&other->sceneObject());
  Frames(3);
  // Destruction takes effect at the end of the frame, so the task still ran in that frame.
  EXPECT_EQ(seen2.size(), 2u);
  EXPECT_EQ(player->tasks().Count(), 0u);
}

TEST_F(TaskTest, WaitWhileChecksOncePerFrame) {
  int checks = 0;
  bool done = false;
  // State comes in as parameters, not captures: the lambda object dies at the end of this
  // statement, while parameters live in the coroutine's own frame.
  player->StartTask([](int& checks, bool& flag) -> FrameTask {
    co_await WaitWhile([&] {
      ++checks;
      return checks < 3;
    });
    flag = true;
  }(checks, done));
  // The condition is tested once at the start, then once in each frame; the third test, in the
  // second frame, ends the wait.
  EXPECT_EQ(checks, 1);
  Frame();
  EXPECT_FALSE(done);
  Frame();
  EXPECT_TRUE(done);
  EXPECT_EQ(checks, 3);
}

TEST_F(TaskTest, AsyncTaskCarriesValueOrError) {
  Task<int> t = Compute(2);
  EXPECT_FALSE(t.IsDone());
  Frames(2);
  ASSERT_TRUE(t.IsDone());
  EXPECT_EQ(t.Result(), 20);

  Task<int> f = Fails();
  Frame();
  EXPECT_TRUE(f.Failed());
  EXPECT_THROW(f.Result(), std::runtime_error);
}

TEST_F(TaskTest, AwaitingTaskAndTaskSource) {
  TaskSource<std::string> source;
  std::string got;
  player->StartTask([](Task<std::string> t, std::string& out) -> FrameTask {
    out = co_await t;
  }(source.GetTask(), got));
  Frame();
  EXPECT_EQ(got, "");
  source.SetResult("ready");
  Frame();
  EXPECT_EQ(got, "ready");
}

TEST_F(TaskTest, WaitForSecondsUsesScaledTime) {
  bool done = false;
  player->StartTask([](bool& flag) -> FrameTask {
    co_await WaitForSeconds(1.0);
    flag = true;
  }(done));
  // At half speed each one-second frame adds 0.5 scaled seconds, so the wait of 1.0 ends in the
  // second frame.
  player->SetTimeScale(0.5);
  Frame(1.0);
  EXPECT_FALSE(done);
  Frame(1.0);
  EXPECT_TRUE(done);
}

}  // namespace
