// Tracks, mixing, queues, callbacks and events of the animation state, on the hero fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/skeletal/animation_state.h"
#include "skeleton_fixture.h"

namespace vorlan {
namespace {

using engine::skeletal::AnimationState;
using engine::skeletal::Skeleton;
using engine::skeletal::TrackEntry;

struct Rig {
  std::shared_ptr<engine::skeletal::SkeletonData> data = testing::HeroData();
  Skeleton skeleton{data};
  AnimationState state{data};
  std::vector<std::string> log;

  Rig() {
    state.onStart = [this](TrackEntry& e) { log.push_back("start " + e.animation().name); };
    state.onInterrupt = [this](TrackEntry& e) { log.push_back("interrupt " + e.animation().name); };
    state.onEnd = [this](TrackEntry& e) { log.push_back("end " + e.animation().name); };
    state.onComplete = [this](TrackEntry& e) { log.push_back("complete " + e.animation().name); };
    state.onEvent = [this](TrackEntry& e, const engine::skeletal::EventKey& k) {
      log.push_back(e.animation().name + " " + data->events[static_cast<std::size_t>(k.event)].name + " " +
                    std::to_string(k.intValue));
    };
  }
  void Step(float dt) {
    state.Update(dt);
    skeleton.SetToSetupPose();
    state.Apply(skeleton);
    skeleton.UpdateWorldTransform();
    state.DispatchEvents();
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

TEST(AnimationStateTest, MixFromWalkToRunAtHalfTheMixDuration) {
  Rig rig;
  rig.state.SetAnimation(0, "walk", true);
  rig.Step(0.2f);
  auto run = rig.state.SetAnimation(0, "run", true);
  EXPECT_FLOAT_EQ(run->mixDuration, 0.2f);  // the file's walk-to-run pair
  rig.Step(0.1f);
  ASSERT_NE(run->mixingFrom(), nullptr);
  const auto* hip = rig.skeleton.FindBone("hip");
  // Walk at 0.3 s turns the hip 12 degrees, run at 0.1 s turns it 16: half way is 14.
  EXPECT_NEAR(hip->rotation, 14.0f, 1e-4);
  // Walk lifts the hip by 4 (stepped) and run keys no translation: half way back to setup.
  EXPECT_NEAR(hip->y, 52.0f, 1e-4);
  // Run scales the arm (1.2 at 0.1 s) and walk keys no scale: half way from setup 1.5 to 1.8.
  EXPECT_NEAR(rig.skeleton.FindBone("arm")->scaleX, 1.65f, 1e-4);
  rig.Take();
  rig.Step(0.1f);  // the mix is done: walk ends, run alone poses
  EXPECT_EQ(run->mixingFrom(), nullptr);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"end walk"}));
  EXPECT_NEAR(hip->rotation, 32.0f, 1e-4);  // run at 0.2 s
  EXPECT_NEAR(hip->y, 50.0f, 1e-4);
}

TEST(AnimationStateTest, EventsFireOnceEachLoopAtTheirTimes) {
  for (float dt : {1.0f / 60.0f, 1.0f / 30.0f, 0.1f, 0.29f, 2.9f}) {
    SCOPED_TRACE("step " + std::to_string(dt));
    Rig rig;
    auto walk = rig.state.SetAnimation(0, "walk", true);
    std::vector<float> firedAt;  // the track time at which each event was delivered
    walk->onEvent = [&](TrackEntry& e, const engine::skeletal::EventKey&) { firedAt.push_back(e.trackTime()); };
    float total = 0;
    while (total + dt <= 2.9f + 1e-4f) {
      rig.Step(dt);
      total += dt;
    }
    const auto log = rig.Take();
    std::vector<std::string> steps, completes;
    for (const auto& line : log) (line.rfind("walk step", 0) == 0 ? steps : completes).push_back(line);
    EXPECT_EQ(steps, (std::vector<std::string>{"walk step 1", "walk step 2", "walk step 1", "walk step 2",
                                               "walk step 1", "walk step 2"}));
    EXPECT_EQ(completes, (std::vector<std::string>{"start walk", "complete walk", "complete walk"}));
    // Each event arrives in the step whose span holds its time.
    const float times[] = {0.25f, 0.75f, 1.25f, 1.75f, 2.25f, 2.75f};
    ASSERT_EQ(firedAt.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_LE(firedAt[i] - dt, times[i] + 1e-4f);
      EXPECT_GT(firedAt[i], times[i] - 1e-4f);
    }
  }
}

TEST(AnimationStateTest, CallbacksInOrderThroughAQueue) {
  Rig rig;
  rig.state.SetAnimation(0, "run", false);
  rig.state.AddAnimation(0, "wave", false, 0);  // after run's 0.5 s
  rig.Step(0.25f);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"start run", "run step 3"}));
  rig.Step(0.3f);  // run completes at 0.5; wave starts 0.05 s in
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"complete run", "interrupt run", "end run", "start wave"}));
  EXPECT_NEAR(rig.state.GetCurrent(0)->trackTime(), 0.05f, 1e-5);
  rig.Step(0.5f);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"wave shout 0"}));
  rig.Step(0.5f);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"complete wave"}));
  rig.Step(0.5f);  // a finished entry that does not loop completes once and holds its pose
  EXPECT_TRUE(rig.Take().empty());
  rig.state.ClearTrack(0);
  rig.Step(0.1f);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"end wave"}));
  EXPECT_EQ(rig.state.GetCurrent(0), nullptr);
}

TEST(AnimationStateTest, TwoTracksLayerAndCallbacksMayChangeTracks) {
  Rig rig;
  rig.state.SetAnimation(0, "walk", true);
  auto wave = rig.state.SetAnimation(1, "wave", false);
  int restarts = 0;
  wave->onComplete = [&](TrackEntry&) {
    ++restarts;
    rig.state.SetAnimation(1, "wave", false);  // from inside a callback
  };
  rig.Step(0.25f);
  EXPECT_NEAR(rig.skeleton.FindBone("hip")->rotation, 10.0f, 1e-4);        // walk, track 0
  EXPECT_NEAR(rig.skeleton.FindBone("arm")->rotation, -45 + 22.5f, 1e-4);  // wave, track 1
  rig.Take();
  rig.Step(1.0f);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(rig.Take(), (std::vector<std::string>{"walk step 1", "walk step 2", "complete walk", "wave shout 0",
                                                  "complete wave", "interrupt wave", "end wave", "start wave"}));
  EXPECT_NE(rig.state.GetCurrent(1), wave);
}

TEST(AnimationStateTest, TimeScalesAndMissingNames) {
  Rig rig;
  EXPECT_EQ(rig.state.SetAnimation(0, "fly", true), nullptr);
  EXPECT_EQ(rig.state.SetAnimation(-1, "walk", true), nullptr);
  auto walk = rig.state.SetAnimation(0, "walk", true);
  walk->timeScale = 2;
  rig.state.timeScale = 0.5f;
  rig.Step(0.5f);
  EXPECT_NEAR(walk->trackTime(), 0.5f, 1e-6);
  rig.Step(0.7f);
  EXPECT_NEAR(walk->animationTime(), 0.2f, 1e-5);  // wrapped
}

}  // namespace
}  // namespace vorlan
