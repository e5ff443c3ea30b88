/*
 * Checks motion that depends on time and visibility that depends on the camera: keyframe curves,
 * an animator's state machine, seeded particles and bounding-sphere groups. The curve tests call
 * the code directly, while the component tests build scene objects in the engine fixture and
 * advance them with Frame before reading results. Animator clips are made of the same curves that
 * the first tests evaluate. VisibilityTest adds a camera with a known view on top of the shared
 * fixture.
 */
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

#include "engine/motion/animator.h"
#include "engine/motion/keyframe_curve.h"
#include "engine/motion/motion_components.h"
#include "engine/motion/particle_system.h"
#include "engine/motion/visibility_group.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "fixtures/engine_fixture.h"

using namespace engine;

namespace {

rapidjson::Document Json(const char* text) {
  rapidjson::Document doc;
  doc.Parse(text);
  // A parse error is reported with its text but does not stop the test, since a function that
  // returns a value cannot use ASSERT.
  EXPECT_FALSE(doc.HasParseError()) << text;
  return doc;
}

TEST(KeyframeCurveTest, EvaluatesHermiteStepsAndHeldEnds) {
  const float inf = std::numeric_limits<float>::infinity();
  const KeyframeCurve none;
  const KeyframeCurve one({{1.0f, 3.0f}});
  const KeyframeCurve flat({{0.0f, 0.0f}, {1.0f, 1.0f}});  // flat tangents
  // Key fields run time, value, in tangent, out tangent. The two tangents facing each other are
  // both 2, the slope from (0, 0) to (2, 4), so the segment is a straight line and gives 1 at 0.5.
  const KeyframeCurve linear({{0.0f, 0.0f, 0.0f, 2.0f}, {2.0f, 4.0f, 2.0f, 0.0f}});
  // An infinite tangent turns the segment into a step: the value stays 1 up to 0.99 and becomes 5
  // at time 1 itself.
  const KeyframeCurve step({{0.0f, 1.0f, 0.0f, inf}, {1.0f, 5.0f}});
  struct Case {
    const KeyframeCurve* curve;
    float time;
    float value;
  };
  // An empty curve gives 0, and outside its keys a curve holds the nearest end value. With flat
  // tangents the segment is t * t * (3 - 2t), so 0.25 gives 0.0625 * 2.5 = 0.15625.
  const Case cases[] = {
      {&none, 0.5f, 0.0f},  {&one, -1.0f, 3.0f},   {&one, 7.0f, 3.0f},       {&flat, -0.5f, 0.0f},
      {&flat, 2.0f, 1.0f},  {&flat, 0.25f, 0.15625f}, {&flat, 0.5f, 0.5f},   {&linear, 0.5f, 1.0f},
      {&step, 0.99f, 1.0f}, {&step, 1.0f, 5.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.time), c.value, 1e-6f) << c.time;

  // Finite keys at the ends of the float range: their span and a steep tangent overflow float,
  // yet the curve stays finite (the span is taken in double, the value clamped to the range).
  const float big = std::numeric_limits<float>::max();
  const KeyframeCurve wide({{-big, 0.0f}, {big, 1.0f}});
  // Halfway, the two values contribute 0.5 * big each and the start tangent another 0.125 * big.
  // The sum of 1.125 * big is past the float range and must be clamped to big.
  const KeyframeCurve steep({{0.0f, big, 0.0f, big}, {1.0f, big}});
  EXPECT_NEAR(wide.Evaluate(0.0f), 0.5f, 1e-6f);
  EXPECT_EQ(steep.Evaluate(0.5f), big);
}

TEST(KeyframeCurveTest, ReadingRefusesNonFiniteValuesButTakesInfiniteTangents) {
  KeyframeCurve curve;
  std::string error;
  EXPECT_TRUE(KeyframeCurve::Read(Json(R"({"keys": [{"time": 1, "value": 2, "outTangent": "Infinity"},
                                                    {"time": 0, "value": 0}]})"), curve, &error)) << error;
  EXPECT_EQ(curve.keys().front().time, 0.0f);  // sorted
  EXPECT_EQ(curve.endTime(), 1.0f);
  // In turn: a time that fits double but becomes infinite as a float, an infinite value, a missing
  // time, and a NaN tangent. Infinity is accepted for tangents only, where it means a step.
  for (const char* bad : {R"([{"time": 1e39, "value": 0}])", R"([{"time": 0, "value": "Infinity"}])",
                          R"([{"value": 0}])", R"([{"time": 0, "value": 0, "inTangent": "NaN"}])"})
    EXPECT_FALSE(KeyframeCurve::Read(Json(bad), curve, &error)) << bad;
}

class BoardMotionTest : public vorlan::testing::EngineTest {
 protected:
  BoardMotionTest() { RegisterMotionComponents(); }
};

struct Recorder : Behaviour {
  std::vector<std::string> calls;
};

class CountingBehaviour : public StateMachineBehaviour {
 public:
  // The log is static because the registered factory creates the instances and the test has no
  // access to them. It outlives a test, so it must be cleared before use.
  static inline std::vector<std::string> log;
  void OnStateEnter(Animator&, const AnimatorState& s) override { log.push_back("enter " + s.name); }
  void OnStateExit(Animator& a, const AnimatorState& s) override {
    log.push_back("exit " + s.name);
    // Switches the animator off in the middle of a transition. The change to the next state must
    // still finish, which the test sees as "enter Loop" in the log.
    if (s.name == "Once") a.SetEnabled(false);
  }
};

TEST_F(BoardMotionTest, AnimatorPlaysClipsFollowsNextStatesAndTellsBehaviours) {
  // Registration has to come before the controller is read, because Read refuses a behaviour type
  // it does not know.
  StateMachineBehaviours::Register("Counting", [] { return std::make_unique<CountingBehaviour>(); });
  CountingBehaviour::log.clear();
  std::string error;
  auto controller = AnimatorController::Read(Json(R"({"defaultState": "Once", "states": [
      {"name": "Once", "next": "Loop", "behaviours": [{"type": "Counting"}],
       "clip": {"animation": [{"path": "child", "property": "m_LocalScale.x",
                               "curve": [{"time": 0, "value": 0}, {"time": 0.5, "value": 2, "inTangent": 4, "outTangent": 4}]}]}},
      {"name": "Loop", "loop": true, "behaviours": [{"type": "Counting"}],
       "clip": {"animation": [{"path": "child", "property": "m_LocalPosition.y",
                               "curve": [{"time": 0, "value": 0, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1}]}]}}]})"),
                                                &error);
  ASSERT_TRUE(controller) << error;
  SceneObject* root = SceneObject::Create("root");
  SceneObject* child = SceneObject::Create("child");
  child->transform().SetParent(&root->transform());
  auto* animator = root->AddComponent<Animator>();
  animator->SetController(controller);
  EXPECT_EQ(animator->currentState(), "Once");
  Frame(0.25);  // half way with tangents 0 and 4 over 0.5 s: 1 - 0.125 * 0.5 * 4
  EXPECT_NEAR(child->transform().localScale().x, 0.75f, 1e-5f);
  // This frame lands exactly on the clip's end at 0.5 s. The last key's value 2 must be written
  // before the state changes, since "Loop" does not animate the scale and would leave it short.
  Frame(0.25);
  EXPECT_EQ(animator->currentState(), "Loop");
  EXPECT_EQ(child->transform().localScale().x, 2.0f);
  EXPECT_EQ(CountingBehaviour::log, (std::vector<std::string>{"enter Once", "exit Once", "enter Loop"}));
  EXPECT_FALSE(animator->enabled());  // the behaviour switched it off on leaving "Once"
  // Enabling again goes on in "Loop" from its start. Had it gone back to the default state, "Once"
  // would have used up 0.5 s of the next frame and y would be 0.75.
  animator->SetEnabled(true);
  Frame(1.25);  // loops: 1.25 wraps to 0.25
  EXPECT_NEAR(child->transform().localPosition().y, 0.25f, 1e-5f);
  EXPECT_TRUE(animator->Play("Once"));
  EXPECT_FALSE(animator->Play("Missing"));

  // In turn: a next state that does not exist, an unregistered behaviour type, and a speed beyond
  // the float range. Each makes Read return null instead of a partly built controller.
  for (const char* bad : {R"({"states": [{"name": "A", "next": "B"}]})",
                          R"({"states": [{"name": "A", "behaviours": [{"type": "Unknown"}]}]})",
                          R"({"states": [{"name": "A", "speed": 1e40}]})"})
    EXPECT_EQ(AnimatorController::Read(Json(bad), &error), nullptr) << bad;
}

TEST_F(BoardMotionTest, ParticlesRepeatWithTheSeedAndStopOnTheFrameTheLastOneDies) {
  auto make = [](std::uint32_t seed) {
    auto* p = SceneObject::Create("fx")->AddComponent<ParticleSystem>();
    p->main.playOnAwake = false;
    p->main.loop = false;
    p->main.duration = 0.5f;
    p->main.startLifetime = 1.0f;
    p->emission.rateOverTime = 20.0f;
    p->emission.bursts = {{0.0f, 3}};
    p->shape.shapeType = ParticleSystem::ShapeType::Sphere;
    p->randomSeed = seed;
    p->Stop(true, ParticleSystem::StopBehavior::StopEmittingAndClear);  // it played on enabling
    return p;
  };
  ParticleSystem* a = make(7);
  ParticleSystem* b = make(7);
  ParticleSystem* c = make(8);
  SceneObject* childObject = SceneObject::Create("child");
  childObject->transform().SetParent(&a->transform());
  auto* child = childObject->AddComponent<ParticleSystem>();
  child->main.playOnAwake = false;
  // The child was parented before this call, so playing the parent reaches it as well.
  for (ParticleSystem* p : {a, b, c}) p->Play();
  EXPECT_TRUE(child->isPlaying());  // played with its parent
  child->Stop(false, ParticleSystem::StopBehavior::StopEmittingAndClear);
  Frame(0.1);
  EXPECT_EQ(a->particleCount(), 3 + 2);  // the burst at 0 and 0.1 s of 20 per second
  ASSERT_EQ(a->particles().size(), b->particles().size());
  for (std::size_t i = 0; i < a->particles().size(); ++i) EXPECT_EQ(a->particles()[i].position, b->particles()[i].position);
  EXPECT_NE(a->particles()[0].position, c->particles()[0].position);
  // With the first frame this makes 0.5 s, the whole duration. Emission is over, but the system
  // does not count as stopped while particles are still alive.
  Frames(4, 0.1);  // 0.5 s: emission ends
  EXPECT_FALSE(a->isEmitting());
  EXPECT_FALSE(a->isStopped());
  // The last particles were born at 0.5 s and live 1 s.
  int frames = 0;
  // Each pass expects live particles before its frame, so stopping and running empty must happen
  // on the same frame. Ten frames of 0.1 s take the time from 0.5 to 1.5 s. The limit of 100 keeps
  // a system that never stops from hanging the test.
  while (!a->isStopped() && frames < 100) {
    EXPECT_GT(a->particleCount(), 0);
    Frame(0.1);
    ++frames;
  }
  EXPECT_TRUE(a->isStopped());
  EXPECT_EQ(a->particleCount(), 0);
  EXPECT_EQ(frames, 10);
  b->Clear();
  EXPECT_EQ(b->particleCount(), 0);
}

class VisibilityTest : public BoardMotionTest {
 protected:
  VisibilityTest() {
    // On a square screen the width equals the height, so an orthographicSize of 5, which is half
    // the height, also gives 5 to the left and right.
    Screen::SetResolution(1000, 1000);
    SceneObject* object = SceneObject::Create("Camera");
    object->SetTag("MainCamera");
    object->transform().SetPosition({0.0f, 0.0f, -10.0f});
    camera = object->AddComponent<Camera>();
    camera->orthographicSize = 5.0f;  // sees x and y in [-5, 5]
  }
  // The resolution is static and outlives the fixture, so the square size must not reach the tests
  // that follow.
  ~VisibilityTest() override { Screen::SetResolution(1280, 720); }
  Camera* camera = nullptr;
};

TEST_F(VisibilityTest, SpheresInsideTouchingAndOutsideEachPlane) {
  const float r = 1.0f, eps = 1e-3f;
  // For each side plane: centre just inside, touching, just outside.
  std::vector<BoundingSphere> spheres;
  const glm::vec2 dirs[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const glm::vec2& d : dirs)
    for (float offset : {r - eps, r, r + eps}) spheres.push_back({{d * (5.0f + offset), 0.0f}, r});
  // The camera stands at z = -10, which puts the near plane at -9.7. A centre at -10.7 with radius
  // 1 just reaches it.
  spheres.push_back({{0.0f, 0.0f, -9.7f - r}, r});          // touching the near plane (0.3 ahead)
  spheres.push_back({{0.0f, 0.0f, -9.7f - r - 0.01f}, r});  // behind it
  auto group = VisibilityGroup::Create();
  group->SetTargetCamera(camera);
  group->SetBoundingSpheres(spheres.data(), static_cast<int>(spheres.size()));
  group->SetBoundingSphereCount(static_cast<int>(spheres.size()));
  // Three entries for each direction in dirs, then the two near-plane spheres. Touching counts as
  // visible: a centre at x = 6 with radius 1 reaches the edge at 5, while one at 6.001 does not.
  // No frame has run, so IsVisible has to work out its answer when asked.
  const bool expected[] = {true, true, false, true, true, false, true, true, false, true, true, false, true, false};
  for (std::size_t i = 0; i < spheres.size(); ++i) EXPECT_EQ(group->IsVisible(static_cast<int>(i)), expected[i]) << i;
}

TEST_F(VisibilityTest, FirstEvaluationReportsTheVisibleInOrderThenOneChangePerCrossing) {
  std::vector<BoundingSphere> spheres = {{{0, 0, 0}, 0.5f}, {{20, 0, 0}, 0.5f}, {{3, 0, 0}, 0.5f}};
  auto group = VisibilityGroup::Create();
  std::vector<VisibilityGroup::StateChange> changes;
  group->SetTargetCamera(camera);
  group->SetBoundingSpheres(spheres.data(), 3);
  group->SetBoundingSphereCount(3);
  group->SetCallback([&](const VisibilityGroup::StateChange& c) { changes.push_back(c); });
  Frame();
  // Every sphere starts out as not visible, so the first evaluation has nothing to report for
  // sphere 1, which lies outside at x = 20.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].index, 0);
  EXPECT_EQ(changes[1].index, 2);
  EXPECT_TRUE(changes[1].isVisible);
  EXPECT_FALSE(changes[1].wasVisible);
  changes.clear();
  // Pan right in steps of 1: sphere 0 leaves once (x > 5.5), sphere 1 enters once (x > 14.5).
  for (int step = 1; step <= 16; ++step) {
    camera->transform().SetPosition({static_cast<float>(step), 0.0f, -10.0f});
    Frame();
  }
  // Sphere 0 leaves at step 6 and sphere 2, at x = 3, once the camera passes 8.5, so at step 9.
  // Sphere 1 enters at step 15. Each is reported once, not on every frame it stays in or out.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].index, 0);
  EXPECT_FALSE(changes[0].isVisible);
  EXPECT_EQ(changes[1].index, 2);
  EXPECT_EQ(changes[2].index, 1);
  EXPECT_TRUE(changes[2].isVisible);

  // Disposing (and dropping the last share) inside the callback is safe.
  std::shared_ptr<VisibilityGroup> owned = group;
  group.reset();
  int calls = 0;
  owned->SetCallback([&](const VisibilityGroup::StateChange&) {
    ++calls;
    owned->Dispose();
    owned.reset();
  });
  // From x = 16 back to 0 all three spheres change state, so three reports are due. Disposing in
  // the first one must cancel the other two, and the second frame must add none.
  camera->transform().SetPosition({0.0f, 0.0f, -10.0f});
  Frame();
  Frame();
  EXPECT_EQ(calls, 1);
}

}  // namespace
