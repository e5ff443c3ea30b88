/*
 * Checks the order in which the engine calls a behaviour's hooks, and how parenting, disabling,
 * destruction, pausing and quitting change it. Test behaviours append "tag:Hook" strings through
 * one global pointer, which the fixture aims at its own vector while a test lives. A test steps
 * the player frame by frame and compares the whole vector, clearing it between phases so that a
 * comparison covers only what happened since. Within a frame the expected order is Start,
 * FixedUpdate, Update, LateUpdate, then queued destruction. Further tests cover the clock, lookups
 * by name, path and tag, and world transforms.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "fixtures/engine_fixture.h"

using namespace engine;
using vorlan::testing::EngineTest;

namespace {

// Null unless a LifecycleTest is alive, so the recording hooks test it before they push.
std::vector<std::string>* g_events = nullptr;

class Recorder : public Behaviour {
 public:
  explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
  std::string tag;
  bool destroySelfInUpdate = false;
  bool spawnInStart = false;

 protected:
  void Awake() override { Add("Awake"); }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override {
    Add("Start");
    if (spawnInStart) {
      // The new Recorder keeps spawnInStart false, so its own Start creates nothing and the chain
      // ends after one object.
      auto* child = SceneObject::Create("spawned");
      child->AddComponent<Recorder>("spawned");
    }
  }
  void Update() override {
    Add("Update");
    // Destroys the whole scene object, not just this component; the call only queues it, so the
    // rest of the frame still runs.
    if (destroySelfInUpdate) Object::Destroy(&sceneObject());
  }
  void LateUpdate() override { Add("LateUpdate"); }
  void FixedUpdate() override { Add("FixedUpdate"); }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }
  void OnApplicationPause(bool p) override { Add(p ? "Pause" : "Resume"); }
  void OnApplicationFocus(bool f) override { Add(f ? "Focus" : "Blur"); }
  void OnApplicationQuit() override { Add("Quit"); }

 private:
  void Add(const std::string& what) {
    if (g_events) g_events->push_back(tag + ":" + what);
  }
};

class LifecycleTest : public EngineTest {
 protected:
  LifecycleTest() { g_events = &events; }
  // This body runs before `events` is destroyed and before the EngineTest destructor, so hooks
  // that fire during the engine's teardown find null instead of a dead vector.
  ~LifecycleTest() override { g_events = nullptr; }
  std::vector<std::string> events;
};

TEST_F(LifecycleTest, OrderFromCreationToDestructionAtEndOfFrame) {
  auto* object = SceneObject::Create("a");
  auto* r = object->AddComponent<Recorder>();
  // Awake and OnEnable have already run inside AddComponent; Start waits for the first frame.
  EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
  events.clear();

  Frame(0.02);  // exactly one fixed step
  EXPECT_EQ(events, (std::vector<std::string>{"r:Start", "r:FixedUpdate", "r:Update", "r:LateUpdate"}));
  events.clear();

  r->destroySelfInUpdate = true;
  Ref<Recorder> ref(r);
  // Half a fixed step (0.01 of 0.02), so no FixedUpdate is expected in this frame.
  Frame(0.01);
  // Destruction waits for the end of the frame: LateUpdate still runs.
  EXPECT_EQ(events, (std::vector<std::string>{"r:Update", "r:LateUpdate", "r:OnDisable", "r:OnDestroy"}));
  // The Ref tests false once its target is gone, which the raw pointer `r` cannot show.
  EXPECT_FALSE(ref);
  events.clear();
  Frame();
  EXPECT_TRUE(events.empty());
}

TEST_F(LifecycleTest, DisableEnableAndInactiveParent) {
  auto* parent = SceneObject::Create("p");
  auto* child = SceneObject::Create("c");
  child->transform().SetParent(&parent->transform());
  auto* r = child->AddComponent<Recorder>();
  Frame();
  events.clear();

  // No frame runs between these calls: each change delivers its hook at once.
  r->SetEnabled(false);
  r->SetEnabled(true);
  // The child's behaviour gets OnDisable through its parent, while the child's own flag stays
  // true; activeInHierarchy and activeSelf tell the two states apart.
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  // Adds no event: a behaviour under an inactive parent gets no Update.
  Frame();
  parent->SetActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"r:OnDisable", "r:OnEnable", "r:OnDisable", "r:OnEnable"}));
}

TEST_F(LifecycleTest, AwakeWaitsForActivation) {
  auto* object = SceneObject::Create("a");
  object->SetActive(false);
  object->AddComponent<Recorder>();
  // An inactive object holds back Awake as well as OnEnable; activation then runs both without
  // needing a frame.
  EXPECT_TRUE(events.empty());
  object->SetActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
}

TEST_F(LifecycleTest, CreatedDuringStartStartsNextFrame) {
  auto* r = SceneObject::Create("a")->AddComponent<Recorder>();
  r->spawnInStart = true;
  events.clear();
  // Both frames together last 0.002, far below the fixed step of 0.02, so FixedUpdate stays out of
  // the lists.
  Frame(0.001);
  // The spawned behaviour gets Awake and OnEnable nested inside r's Start, but its Start, Update
  // and LateUpdate all wait for the next frame.
  EXPECT_EQ(events, (std::vector<std::string>{"r:Start", "spawned:Awake", "spawned:OnEnable", "r:Update",
                                              "r:LateUpdate"}));
  events.clear();
  Frame(0.001);
  EXPECT_EQ(events, (std::vector<std::string>{"spawned:Start", "r:Update", "spawned:Update", "r:LateUpdate",
                                              "spawned:LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyingParentTakesChildrenAndComponents) {
  auto* parent = SceneObject::Create("p");
  auto* child = SceneObject::Create("c");
  child->transform().SetParent(&parent->transform());
  Ref<Recorder> childRec = child->AddComponent<Recorder>();
  Ref<SceneObject> childRef = child;
  Object::Destroy(parent);
  Object::Destroy(child);  // also queued: must not be destroyed twice
  // Both Destroy calls only queue, so the reference holds until the frame ends.
  EXPECT_TRUE(childRef);
  Frame();
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(childRec);
  // The child could be reached through its parent and through its own queue entry, yet it gets one
  // OnDestroy.
  EXPECT_EQ(std::count(events.begin(), events.end(), "r:OnDestroy"), 1);
}

TEST_F(LifecycleTest, PauseFocusQuitReachLiveBehaviours) {
  SceneObject::Create("a")->AddComponent<Recorder>();
  Frame();
  events.clear();
  // The events arrive inside these calls; no frame is stepped before the comparison.
  player->SetFocus(false);
  player->SetPaused(true);
  player->SetPaused(true);  // no change, no event
  player->Quit();
  EXPECT_EQ(events, (std::vector<std::string>{"r:Blur", "r:Pause", "r:Quit"}));
  EXPECT_FALSE(player->Step());
}

TEST_F(LifecycleTest, TimeFollowsTheClockAndTimeScale) {
  Frame(0.5);
  EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.5);
  player->SetTimeScale(2.0);
  Frame(0.25);
  // 0.25 seconds of real time at scale 2 make a scaled delta of 0.5.
  EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.5);
  EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), 0.25);
  // Scaled time is 0.5 + 0.25 * 2 = 1.0, while real time is 0.5 + 0.25 = 0.75.
  EXPECT_DOUBLE_EQ(Time::time(), 1.0);
  EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 0.75);
  // Scale zero stops scaled time, but the frame itself still runs and is counted.
  player->SetTimeScale(0.0);
  Frame(1.0);
  EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.0);
  EXPECT_EQ(Time::frameCount(), 3);
}

TEST_F(LifecycleTest, FindByNamePathAndTag) {
  auto* root = SceneObject::Create("Root");
  auto* a = SceneObject::Create("A");
  a->transform().SetParent(&root->transform());
  auto* b = SceneObject::Create("B");
  b->transform().SetParent(&a->transform());
  b->SetTag("MainCamera");
  EXPECT_EQ(b->HierarchyPath(), "/Root/A/B");
  EXPECT_EQ(SceneObject::Find("B"), b);
  EXPECT_EQ(SceneObject::Find("/Root/A/B"), b);
  // Without a leading slash a path may begin at any depth, so A/B matches below Root. With one it
  // must begin at a root object, so /A/B finds nothing.
  EXPECT_EQ(SceneObject::Find("A/B"), b);
  EXPECT_EQ(SceneObject::Find("/A/B"), nullptr);
  EXPECT_EQ(SceneObject::FindWithTag("MainCamera"), b);
  EXPECT_EQ(root->transform().Find("A/B"), &b->transform());
  a->SetActive(false);
  // B is still active itself, but its inactive parent A hides it from the scene-wide search.
  EXPECT_EQ(SceneObject::Find("B"), nullptr);
  EXPECT_EQ(root->transform().Find("A/B"), &b->transform());  // transform search sees inactive ones
}

TEST_F(LifecycleTest, WorldTransformsFollowParents) {
  auto* parent = SceneObject::Create("p");
  parent->transform().SetLocalPosition({10, 0, 0});
  parent->transform().SetLocalScale({2, 2, 2});
  auto* child = SceneObject::Create("c");
  child->transform().SetLocalPosition({1, 1, 0});
  child->transform().SetParent(&parent->transform(), true);
  // With true, the world position is kept and the local one worked out: (1 - 10) / 2 = -4.5.
  EXPECT_NEAR(child->transform().position().x, 1.0f, 1e-5);
  EXPECT_NEAR(child->transform().localPosition().x, -4.5f, 1e-5);
  // With false, the local values are kept instead, so the child is at -4.5 while it has no parent,
  // and under the parent again at 10 + 2 * -4.5 = 1.
  child->transform().SetParent(nullptr, false);
  child->transform().SetParent(&parent->transform(), false);
  EXPECT_NEAR(child->transform().position().x, 10.0f + 2.0f * -4.5f, 1e-5);
}

}  // namespace

namespace {

// Overrides one hook only; counts the calls it gets.
class UpdateOnly : public Behaviour {
 public:
  explicit UpdateOnly(std::string t) : tag(std::move(t)) {}
  std::string tag;
  bool destroyAtOnce = false;

 protected:
  void Update() override {
    // Recorded first, because `tag` belongs to the object that the next statement may destroy.
    if (g_events) g_events->push_back(tag + ":Update");
    if (destroyAtOnce) Object::DestroyImmediate(&sceneObject());
  }
};

class LateOnly : public Behaviour {
 protected:
  void LateUpdate() override {
    if (g_events) g_events->push_back("late:LateUpdate");
  }
};

class Idle : public Behaviour {};

// A hook overridden again further down, and Behaviour as the second base of its class: each hook
// must reach the most derived override with the object it belongs to.
class UpdateAgain : public UpdateOnly {
 public:
  using UpdateOnly::UpdateOnly;

 protected:
  void Update() override {
    if (g_events) g_events->push_back(tag + ":UpdateAgain");
  }
};
// Polymorphic and listed first in SecondBase, so the Behaviour part does not share the object's
// start address in the usual layouts. A hook called without adjusting the pointer would read a
// wrong `label`.
struct OtherBase {
  virtual ~OtherBase() = default;
  std::string label = "second";
};
class SecondBase : public OtherBase, public Behaviour {
 protected:
  void FixedUpdate() override {
    if (g_events) g_events->push_back(label + ":FixedUpdate");
  }
};

}  // namespace

TEST_F(LifecycleTest, EachHookRunsOnlyTheBehavioursThatOverrideIt) {
  SceneObject::Create("a")->AddComponent<UpdateOnly>("a");
  SceneObject::Create("idle")->AddComponent<Idle>();
  auto* late = SceneObject::Create("late")->AddComponent<LateOnly>();
  auto* b = SceneObject::Create("b")->AddComponent<UpdateOnly>("b");
  auto* doomed = SceneObject::Create("doomed")->AddComponent<UpdateOnly>("doomed");
  for (int i = 0; i < 3; ++i) Frame(0.02);
  // Per frame a, b and doomed record one Update each and late one LateUpdate, and Idle nothing: 3
  // * 4 = 12.
  EXPECT_EQ(events.size(), 12u);
  events.clear();

  // Disabling and enabling again keeps the behaviour's hooks, in its new place in the order.
  b->SetEnabled(false);
  late->SetEnabled(false);
  b->SetEnabled(true);
  late->SetEnabled(true);
  doomed->destroyAtOnce = true;
  Frame(0.02);
  // Re-enabling moved b behind doomed. Doomed destroys itself in the middle of the pass, and b,
  // which follows it, must still get its call in the same frame.
  EXPECT_EQ(events, (std::vector<std::string>{"a:Update", "doomed:Update", "b:Update", "late:LateUpdate"}));
  events.clear();
  Frame(0.02);
  EXPECT_EQ(events, (std::vector<std::string>{"a:Update", "b:Update", "late:LateUpdate"}));
  // Idle counts as live although no hook ever calls it: a, idle, late and b.
  EXPECT_EQ(player->liveBehaviourCount(), 4u);
}

TEST_F(LifecycleTest, HooksReachTheMostDerivedOverrideThroughAnyBase) {
  SceneObject::Create("again")->AddComponent<UpdateAgain>("again");
  SceneObject::Create("second")->AddComponent<SecondBase>();
  player->SetFixedDeltaTime(0.02);
  for (int i = 0; i < 2; ++i) Frame(0.02);
  events.clear();
  Frame(0.02);
  // FixedUpdate comes before Update although "again" was created first, and the Update of
  // UpdateOnly leaves no entry because UpdateAgain replaces it.
  EXPECT_EQ(events, (std::vector<std::string>{"second:FixedUpdate", "again:UpdateAgain"}));
}
