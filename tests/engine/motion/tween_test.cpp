/*
 * Checks the tween engine by building tweens, advancing time with Frame and reading what was
 * written to the targets. Plain values, transforms, UI components and whole sequences go through
 * the same static Tweens registry, which outlives a test and is therefore cleared before and after
 * each one. A Tween is a handle: it configures, pauses or kills an entry in that registry and may
 * outlast it. Counters and the calls list record which callbacks ran and in what order.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/motion/shortcuts.h"
#include "engine/motion/targets.h"
#include "engine/motion/tween.h"
#include "engine/ui/rect_transform.h"
#include "fixtures/engine_fixture.h"

using namespace engine;

namespace {

class TweenTest : public vorlan::testing::EngineTest {
 protected:
  TweenTest() { Tweens::Clear(); }
  // Tweens made by Value hold lambdas that capture this fixture. Any left running would write into
  // a destroyed object.
  ~TweenTest() override { Tweens::Clear(); }

  // A float tween from 0 to `to` over `duration` on `value`, linear.
  Tween Value(float to, float duration) {
    // The start value comes from the getter, so a test sets value before the tween first runs.
    // Linear is named because the default ease is OutQuad.
    return Tweens::To([this] { return value; }, [this](float v) { value = v; }, to, duration).SetEase(Ease::Linear);
  }
  Transform& NewTransform(const char* name = "t") { return SceneObject::Create(name)->transform(); }

  float value = 0;
  std::vector<std::string> calls;
};

// A graphic with a colour, as UI graphics implement the interface.
class Swatch : public Behaviour, public ColorTarget {
 public:
  glm::vec4 color{1, 1, 1, 1};
  glm::vec4 tweenColor() const override { return color; }
  void SetTweenColor(const glm::vec4& c) override { color = c; }
};

TEST_F(TweenTest, LongFrameCrossesLoopEndsExactly) {
  struct Case {
    const char* name;
    LoopType type;
    int loops;
    Ease ease;
    double frame;
    float expected;
    int stepCompletes;
    bool complete;
  };
  // 0 -> 10 over 1 s; one frame of `frame` seconds.
  const Case cases[] = {
      {"restart mid loop", LoopType::Restart, 4, Ease::Linear, 2.25, 2.5f, 2, false},
      {"yoyo forward loop", LoopType::Yoyo, 4, Ease::Linear, 2.25, 2.5f, 2, false},
      {"yoyo backward loop", LoopType::Yoyo, 4, Ease::Linear, 3.25, 7.5f, 3, false},
      {"yoyo backward eased", LoopType::Yoyo, 4, Ease::OutQuad, 3.25, 9.375f, 3, false},
      {"yoyo odd count ends at end", LoopType::Yoyo, 3, Ease::Linear, 5.0, 10.0f, 3, true},
      {"yoyo even count ends at start", LoopType::Yoyo, 2, Ease::Linear, 5.0, 0.0f, 2, true},
      {"incremental endless", LoopType::Incremental, -1, Ease::Linear, 2.25, 22.5f, 2, false},
      {"incremental finite", LoopType::Incremental, 3, Ease::Linear, 10.0, 30.0f, 3, true},
  };
  // A frame of 2.25 s passes two loop ends and stops a quarter into the third loop. In yoyo the
  // fourth loop runs backwards: at 3.25 s the time is mirrored to 0.75, giving 7.5 when linear and
  // 9.375 with OutQuad. Incremental adds 10 for each finished loop, so 20 + 2.5 = 22.5. A frame
  // longer than the whole tween still counts just the loops it has.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    value = 0;
    int stepCompletes = 0, completes = 0;
    // Without auto-kill a finished tween stays readable for CompletedLoops. It then has to be
    // killed by hand, as an unfinished one would go on writing value during the next case.
    Tween t = Value(10, 1).SetEase(c.ease).SetLoops(c.loops, c.type).SetAutoKill(false);
    t.OnStepComplete([&] { ++stepCompletes; }).OnComplete([&] { ++completes; });
    Frame(c.frame);
    EXPECT_FLOAT_EQ(value, c.expected);
    EXPECT_EQ(stepCompletes, c.stepCompletes);
    EXPECT_EQ(completes, c.complete ? 1 : 0);
    EXPECT_EQ(t.CompletedLoops(), c.stepCompletes);
    t.Kill();
  }
  // An endless incremental tween keeps counting after the long frame.
  value = 0;
  Value(10, 1).SetLoops(-1, LoopType::Incremental);
  // The two frames make 2.5 s: two finished loops give 20 and half a loop adds 5.
  Frame(2.25);
  Frame(0.25);
  EXPECT_FLOAT_EQ(value, 25.0f);
}

// A running position tween takes the common per-frame step; pausing, a callback set while it runs,
// nesting and killing each take it off that step at once.
TEST_F(TweenTest, StateChangesOfARunningTransformTweenApplyAtTheNextFrame) {
  Transform& t = NewTransform();
  Tween move = DOLocalMove(t, {10, 0, 0}, 1).SetEase(Ease::Linear).SetLoops(-1, LoopType::Restart);
  Frame(0.25);
  Frame(0.25);
  EXPECT_FLOAT_EQ(t.localPosition().x, 5.0f);
  move.Pause();
  Frame(0.25);
  EXPECT_FLOAT_EQ(t.localPosition().x, 5.0f);
  move.Play();
  // The paused frame does not count, so the tween is at 0.75 s and not at 1 s.
  Frame(0.25);
  EXPECT_FLOAT_EQ(t.localPosition().x, 7.5f);
  int updates = 0;
  move.OnUpdate([&] { ++updates; });
  Frame(0.125);
  EXPECT_EQ(updates, 1);
  EXPECT_FLOAT_EQ(t.localPosition().x, 8.75f);
  // A null callback removes the earlier one, so updates stays at 1 from here on.
  move.OnUpdate(nullptr);
  Frame(0.625);  // across the loop end, to 1.5 s
  EXPECT_EQ(updates, 1);
  EXPECT_FLOAT_EQ(t.localPosition().x, 5.0f);
  EXPECT_EQ(move.CompletedLoops(), 1);
  move.Kill();
  Frame(0.25);
  EXPECT_FLOAT_EQ(t.localPosition().x, 5.0f);
}

TEST_F(TweenTest, DelayRelativeFromAndUnscaledTime) {
  Transform& a = NewTransform();
  a.SetLocalPosition({1, 0, 0});
  DOLocalMove(a, {10, 0, 0}, 1).SetRelative().SetDelay(0.5f).SetEase(Ease::Linear);
  Frame(0.25);
  EXPECT_FLOAT_EQ(a.localPosition().x, 1.0f);  // still waiting
  // The frame ends 0.25 s after the delay does. That rest is spent on the tween and not lost, and
  // the relative end is 1 + 10 = 11.
  Frame(0.5);
  EXPECT_FLOAT_EQ(a.localPosition().x, 3.5f);  // 0.25 s into 1 -> 11

  Transform& b = NewTransform();
  b.SetLocalScale(glm::vec3(5));
  // From swaps the ends: the given 0 becomes the start and the current scale of 5 the end, so
  // halfway gives 2.5.
  DOScale(b, 0.0f, 1).From().SetEase(Ease::Linear);
  EXPECT_FLOAT_EQ(b.localScale().x, 0.0f);  // jumps to the from value at once
  Frame(0.5);
  EXPECT_FLOAT_EQ(b.localScale().x, 2.5f);

  player->SetTimeScale(0);
  float scaled = 0, unscaled = 0;
  bool scaledStarted = false;
  // With the time scale at 0 this tween gets no time. OnStart must wait until time really passes,
  // not just for the first frame.
  Tweens::Virtual(0, 1, 1, [&](float v) { scaled = v; }).SetEase(Ease::Linear).OnStart([&] { scaledStarted = true; });
  // SetUpdate(true) makes the tween follow unscaled time, so it still moves by the full 0.5 s.
  Tweens::Virtual(0, 1, 1, [&](float v) { unscaled = v; }).SetEase(Ease::Linear).SetUpdate(true);
  int delayed = 0;
  Tweens::DelayedCall(0.25f, [&] { ++delayed; });  // ignores the time scale by default
  Frame(0.5);
  EXPECT_FALSE(scaledStarted);
  EXPECT_EQ(scaled, 0.0f);
  EXPECT_FLOAT_EQ(unscaled, 0.5f);
  EXPECT_EQ(delayed, 1);
  EXPECT_FLOAT_EQ(b.localScale().x, 2.5f);  // scaled tweens stand still
}

TEST_F(TweenTest, RotationsFastBeyond360AndLocalAxisAdd) {
  const glm::vec3 x(1, 0, 0);
  // Compares where the x axis points, because q and -q are the same rotation and their components
  // cannot be compared directly. Whole turns make no difference to it, and neither does a turn
  // about x itself.
  auto expectTurn = [&](const Transform& t, float zDegrees) {
    const glm::vec3 got = t.localRotation() * x;
    const glm::vec3 want = glm::angleAxis(glm::radians(zDegrees), glm::vec3(0, 0, 1)) * x;
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
  };
  Transform& fast = NewTransform();
  DOLocalRotate(fast, {0, 0, 350}, 1, RotateMode::Fast).SetEase(Ease::Linear);
  Transform& beyond = NewTransform();
  // Keeps both full turns where Fast would see no turn at all. A quarter of 720 is 180 degrees,
  // and the end points the same way as the start.
  DOLocalRotate(beyond, {0, 0, 720}, 1, RotateMode::FastBeyond360).SetEase(Ease::Linear);
  Transform& tilted = NewTransform();
  const glm::quat tilt = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
  tilted.SetLocalRotation(tilt);
  DOLocalRotate(tilted, {0, 0, 90}, 1, RotateMode::LocalAxisAdd).SetEase(Ease::Linear);
  Transform& spinner = NewTransform();
  DORotateLoop(spinner, 1);

  Frame(0.25);
  expectTurn(fast, -2.5f);  // the short way round
  expectTurn(beyond, 180.0f);
  Frame(1.0);  // 1.25 s
  expectTurn(fast, -10.0f);
  expectTurn(beyond, 0.0f);
  // The spinner turns by -360 degrees each second, so 1.25 s gives -450, which points the same way
  // as -90.
  expectTurn(spinner, -450.0f);  // continues from loop to loop
  // The added turn is multiplied on the right, which makes it a turn about the object's own tilted
  // z axis. The absolute dot product is 1 for equal rotations whatever the sign of the quaternion.
  const glm::quat want = tilt * glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
  EXPECT_NEAR(std::abs(glm::dot(tilted.localRotation(), want)), 1.0f, 1e-6f);  // X tilt kept
}

TEST_F(TweenTest, AnchorPosColourFadeAndTargetlessShortcuts) {
  SceneObject* o = SceneObject::Create("ui");
  auto* rect = o->AddComponent<RectTransform>();
  auto* swatch = o->AddComponent<Swatch>();
  DOAnchorPos(*rect, {100, -50}, 1).SetEase(Ease::Linear);
  DOColor(*swatch, {0, 0, 0, 1}, 1).SetEase(Ease::Linear);
  Frame(0.5);
  EXPECT_EQ(rect->anchoredPosition, glm::vec2(50, -25));
  EXPECT_EQ(swatch->color, glm::vec4(0.5f, 0.5f, 0.5f, 1));
  // The swatch was added last, so it is the last component. The position tween has another target
  // and runs on to its end in the next frame.
  Tweens::Kill(o->transform().sceneObject().components().back().get());  // by target: the swatch
  DOFade(*swatch, 0.0f, 1).SetEase(Ease::Linear);
  // Set after the tween was made but before it runs. The fade must read the current colour at each
  // write, or this red value would be overwritten.
  swatch->color.x = 0.25f;  // fading touches only alpha
  Frame(0.5);
  EXPECT_EQ(swatch->color, glm::vec4(0.25f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(rect->anchoredPosition, glm::vec2(100, -50));
}

TEST_F(TweenTest, SequenceTimingAndCallbackOrder) {
  float a = 0, b = 0, c = 0;
  auto build = [&] {
    calls.clear();
    a = b = c = 0;
    auto traced = [&](const char* name, float& slot, float duration) {
      // The callbacks run long after this lambda has returned, so each keeps its own copy of the
      // name. The slot may be held by reference because a, b and c live as long as the test.
      std::string n = name;
      return Tweens::Virtual(0, 1, duration, [&slot](float v) { slot = v; })
          .SetEase(Ease::Linear)
          .OnStart([this, n] { calls.push_back(n + ".start"); })
          .OnComplete([this, n] { calls.push_back(n + ".complete"); });
    };
    Sequence seq = Tweens::NewSequence();
    // Append starts at the current end, Join starts together with the last appended tween, and
    // InsertCallback takes a time counted from the start of the sequence. The shorter joined tween
    // does not move the end.
    seq.Append(traced("a", a, 1))                      // 0 .. 1
        .Append(traced("b", b, 1))                     // 1 .. 2
        .Join(traced("c", c, 0.5f))                    // 1 .. 1.5
        .AppendCallback([this] { calls.push_back("cb"); })  // 2
        .AppendInterval(0.5f)                          // ends at 2.5
        .InsertCallback(0.25f, [this] { calls.push_back("ins"); });
    seq.OnStart([this] { calls.push_back("seq.start"); }).OnComplete([this] { calls.push_back("seq.complete"); });
    return seq;
  };
  // The order follows the timeline. Where times are equal, what ends comes before what starts (a
  // before b at 1 s), and at 2 s b completes before the callback appended after it.
  const std::vector<std::string> order = {"seq.start", "a.start",    "ins",      "a.complete", "b.start",
                                          "c.start",   "c.complete", "b.complete", "cb",       "seq.complete"};

  Sequence seq = build();
  EXPECT_FLOAT_EQ(seq.Duration(), 2.5f);
  Frame(0.5);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_EQ(b, 0.0f);
  Frame(0.75);  // 1.25
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 0.25f);
  EXPECT_FLOAT_EQ(c, 0.5f);
  Frame(1.0);  // 2.25: the callback has run, the interval holds the sequence open
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_TRUE(seq.IsActive());
  Frame(0.25);
  EXPECT_EQ(calls, order);
  EXPECT_FALSE(seq.IsActive());

  build();
  // The frame goes past the whole 2.5 s. The calls must still be interleaved by time, not made
  // tween by tween.
  Frame(3.0);  // one long frame calls everything in the same order
  EXPECT_EQ(calls, order);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, SequenceLoopsRestartItsTimeline) {
  Transform& t = NewTransform();
  Sequence seq = Tweens::NewSequence();
  // Both tweens move the same transform. The second has to take its start from where the first
  // left it, (1, 0, 0), so that it changes y alone.
  seq.Append(DOLocalMove(t, {1, 0, 0}, 1).SetEase(Ease::Linear)).Append(DOLocalMove(t, {1, 2, 0}, 1).SetEase(Ease::Linear));
  int callbacks = 0;
  seq.AppendCallback([&] { ++callbacks; }).SetLoops(3);
  // Two loops of 2 s and half of the first move. Restarting has to put y back to 0, undoing the
  // second move before the first one runs again.
  Frame(4.5);  // third loop, halfway through the first move
  EXPECT_FLOAT_EQ(t.localPosition().x, 0.5f);
  EXPECT_FLOAT_EQ(t.localPosition().y, 0.0f);
  EXPECT_EQ(callbacks, 2);
  Frame(2.0);
  EXPECT_EQ(t.localPosition(), glm::vec3(1, 2, 0));
  EXPECT_EQ(callbacks, 3);
  EXPECT_FALSE(seq.IsActive());
}

TEST_F(TweenTest, KillAllByTargetAndById) {
  int completes = 0, kills = 0;
  auto counted = [&](Tween t) { return t.OnComplete([&] { ++completes; }).OnKill([&] { ++kills; }); };
  Transform& a = NewTransform("a");
  Transform& b = NewTransform("b");
  counted(DOLocalMove(a, {10, 0, 0}, 1));
  counted(DOLocalMove(b, {10, 0, 0}, 1));
  counted(Value(10, 1).SetId("mine"));
  counted(Value(10, 1).SetLoops(-1));
  Frame(0.5);
  const float aHalf = a.localPosition().x;
  // The argument says whether to complete first. With false the targets stay where they are and
  // OnComplete is not called, but OnKill is.
  EXPECT_EQ(Tweens::KillAll(false), 4);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 4);
  Frame(1.0);
  EXPECT_EQ(a.localPosition().x, aHalf);  // left where it was

  kills = 0;
  counted(DOLocalMove(a, {10, 0, 0}, 1));
  counted(DOLocalMove(b, {10, 0, 0}, 1));
  Tween mine = counted(Value(10, 1).SetId("mine"));
  counted(Value(10, 1).SetLoops(-1));
  EXPECT_EQ(Tweens::Kill(&b), 1);
  EXPECT_EQ(Tweens::Kill("mine", true), 1);
  EXPECT_EQ(completes, 1);
  // No frame has run since these tweens were made, so value can only be 10 because killing with
  // true completed the tween first.
  EXPECT_EQ(value, 10.0f);
  EXPECT_FALSE(mine.IsActive());
  // Two are left: the move of a, which completes, and the endless tween, which has no end to jump
  // to.
  EXPECT_EQ(Tweens::KillAll(true), 2);  // the endless one is killed, not completed
  EXPECT_EQ(completes, 2);
  EXPECT_EQ(a.localPosition().x, 10.0f);
  EXPECT_EQ(kills, 4);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, DestroyedTargetEndsItsTweenSilently) {
  SceneObject* o = SceneObject::Create("doomed");
  int completes = 0, kills = 0;
  Tween move = DOLocalMove(o->transform(), {10, 0, 0}, 1).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  Sequence seq = Tweens::NewSequence();
  seq.Append(DOScale(o->transform(), 3.0f, 1));
  Frame(0.25);
  // Destruction waits for the end of the frame, so the tweens still have a live target while the
  // next frame steps them. After that they must end by themselves, with OnKill called for the move
  // but not OnComplete. The sequence ends too, as its only child is gone.
  Object::Destroy(o);
  Frame(0.25);  // freed at the end of this frame
  Frame(0.25);
  EXPECT_FALSE(move.IsActive());
  EXPECT_FALSE(seq.IsActive());
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(log.Has("[Tween]"));
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, KilledInItsOwnCallback) {
  Tween self;
  int updates = 0, completes = 0;
  // The callback captures the handle by reference, so it sees the tween assigned to self here when
  // it runs later.
  self = Value(10, 1).OnUpdate([&] {
    ++updates;
    self.Kill();
  }).OnComplete([&] { ++completes; });
  // With auto-kill off, only its own OnComplete can end this tween.
  Tween other = Value(10, 1).SetAutoKill(false);
  other.OnComplete([&] { other.Kill(); });
  // A callback that clears everything while the step runs.
  Tweens::DelayedCall(0.5f, [] { Tweens::Clear(); });
  Frame(0.25);
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(self.IsActive());
  Tween reuse = Value(1, 1);  // may take the freed slot: the old handle must not reach it
  self.Kill();
  EXPECT_TRUE(reuse.IsActive());
  // The delayed call comes due during this frame and empties the registry while it is being
  // stepped. Afterwards no tween may remain active and no slot may remain in the pools.
  Frame(1.0);
  EXPECT_EQ(completes, 0);
  EXPECT_FALSE(other.IsActive());
  EXPECT_FALSE(reuse.IsActive());
  EXPECT_EQ(Tweens::PooledCount(), 0u);
}

TEST_F(TweenTest, RaisingCallbackIsLoggedAndKillsOnlyItsTween) {
  float other = 0;
  Tween bad = Value(10, 1).OnUpdate([] { throw std::runtime_error("boom"); });
  Tween good = Tweens::Virtual(0, 1, 1, [&](float v) { other = v; }).SetEase(Ease::Linear);
  Tween badSetter = Tweens::To([] { return 0.0f; }, [](float) { throw std::runtime_error("setter"); }, 1.0f, 1.0f);
  Frame(0.5);
  EXPECT_FALSE(bad.IsActive());
  EXPECT_FALSE(badSetter.IsActive());
  EXPECT_TRUE(good.IsActive());
  // One message for the raising callback and one for the raising setter. The step carries on past
  // both, and the healthy tween goes on to 0.75 in the next frame.
  EXPECT_EQ(log.Count("[Tween]"), 2);
  EXPECT_TRUE(log.Has("boom"));
  Frame(0.25);
  EXPECT_FLOAT_EQ(other, 0.75f);
}

TEST_F(TweenTest, StepsAfterFrameTasksAndBeforeLateUpdate) {
  // Reads the tweened value twice in one frame. Update still sees 0 and LateUpdate already sees
  // 0.5, so the tween step has to lie between them.
  struct Probe : Behaviour {
    float* source = nullptr;
    float inUpdate = -1, inLate = -1;
    void Update() override { inUpdate = *source; }
    void LateUpdate() override { inLate = *source; }
  };
  auto* probe = SceneObject::Create("probe")->AddComponent<Probe>();
  probe->source = &value;
  Value(1, 1);
  Frame(0.5);
  EXPECT_EQ(probe->inUpdate, 0.0f);
  EXPECT_FLOAT_EQ(probe->inLate, 0.5f);
}

TEST_F(TweenTest, ClearEmptiesThePoolsAndRestoresDefaults) {
  // Defaults returns a reference to shared settings. All three are changed here so that each one
  // shows whether Clear restored it.
  Tweens::Defaults() = TweenDefaults{Ease::InBack, false, LoopType::Yoyo};
  for (int i = 0; i < 300; ++i) Value(1, 1);
  // The pool count includes tweens in use, as none of the 300 has ended yet.
  EXPECT_EQ(Tweens::PooledCount(), 300u);
  Tweens::Clear();
  EXPECT_EQ(Tweens::ActiveCount(), 0);
  EXPECT_EQ(Tweens::PooledCount(), 0u);
  EXPECT_EQ(Tweens::Defaults().ease, Ease::OutQuad);
  EXPECT_TRUE(Tweens::Defaults().autoKill);
  EXPECT_EQ(Tweens::Defaults().loopType, LoopType::Restart);

  value = 0;
  // Made without an ease so that it picks up the restored default: halfway through the second loop
  // OutQuad gives 0.75.
  Tween t = Tweens::To([this] { return value; }, [this](float v) { value = v; }, 1.0f, 1.0f).SetLoops(2);
  Frame(1.5);
  EXPECT_FLOAT_EQ(value, 0.75f);  // out-quad, restarted
  Frame(1.0);
  EXPECT_FALSE(t.IsActive());  // auto-killed
}

}  // namespace
