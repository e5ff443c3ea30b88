/*
 * Checks a plain singleton and four kinds that live as components in scenes. The Mono kinds look
 * for a component on the first Instance() call and create one if there is none. The InScene kinds
 * are filled by components placed in a scene, and the first one wins. The engine fixture supplies
 * the player, the log capture and Frame(), which the tests run before they check a destruction.
 */
#include <gtest/gtest.h>

#include "engine/core/find.h"
#include "host/common/singleton.h"
#include "fixtures/engine_fixture.h"

using namespace engine;
using vorlan::testing::EngineTest;

namespace {

class Counter : public vorlan::Singleton<Counter> {
 public:
  int value = 0;
};

class MonoManager : public vorlan::SingletonMono<MonoManager> {
 public:
  // Log lines carry this full name, while a created object shows only the part after the dot, in
  // brackets.
  static constexpr const char* kTypeName = "Tests.MonoManager";
};

class KeptMono : public vorlan::SingletonMonoDontDestroy<KeptMono> {
 public:
  static constexpr const char* kTypeName = "Tests.KeptMono";
};

class InScene : public vorlan::SingletonInScene<InScene> {
 public:
  static constexpr const char* kTypeName = "Tests.InScene";
};

class KeptManager : public vorlan::SingletonInSceneDontDestroy<KeptManager> {
 public:
  static constexpr const char* kTypeName = "NetLib.KeptManager";
  // Counted per object, to show that a later duplicate does not wake the registered manager again.
  int awakes = 0;

 protected:
  void OnSingletonAwake() override { ++awakes; }
};

class SingletonTest : public EngineTest {
 protected:
  SceneBuilder With(std::function<void(Scene&)> fn) { return fn; }
};

TEST_F(SingletonTest, PlainSingletonIsCreatedOnceOnFirstRead) {
  Counter::Instance().value = 5;
  EXPECT_EQ(Counter::Instance().value, 5);
}

TEST_F(SingletonTest, MonoFindsAnExistingComponentSilently) {
  auto* existing = SceneObject::Create("Holder")->AddComponent<MonoManager>();
  EXPECT_FALSE(MonoManager::exists());  // the slot only; reading exists never searches
  EXPECT_EQ(MonoManager::Instance(), existing);
  EXPECT_TRUE(MonoManager::exists());
  // A component that was found keeps its object's name; only a created one gets the bracketed
  // name.
  EXPECT_EQ(existing->sceneObject().name(), "Holder");
  EXPECT_EQ(log.Count("creating singleton"), 0);
  Object::Destroy(&existing->sceneObject());
  Frame();
  EXPECT_EQ(log.Count("destroying singleton Tests.MonoManager"), 1);
  // Destroying the registered component empties the slot, so a later read cannot return a dead
  // object.
  EXPECT_FALSE(MonoManager::exists());
}

TEST_F(SingletonTest, MonoCreatesOnceWithBracketedName) {
  MonoManager* created = MonoManager::Instance();
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(MonoManager::Instance(), created);
  EXPECT_EQ(log.Count("creating singleton Tests.MonoManager"), 1);
  EXPECT_EQ(created->sceneObject().name(), "[MonoManager]");

  KeptMono* kept = KeptMono::Instance();
  // Single mode replaces the current scene, which takes MonoManager's object with it and leaves
  // the kept one.
  player->scenes().LoadScene("Other", LoadSceneMode::Single, {});
  Frame();
  EXPECT_EQ(KeptMono::Instance(), kept);  // created by itself, so kept across loads
  EXPECT_EQ(log.Count("creating singleton Tests.KeptMono"), 1);
  EXPECT_EQ(log.Count("creating singleton Tests.MonoManager"), 1);
  EXPECT_NE(MonoManager::Instance(), nullptr);  // the scene change destroyed the first one
  EXPECT_EQ(log.Count("creating singleton Tests.MonoManager"), 2);
}

TEST_F(SingletonTest, InSceneDuplicateStaysUnregisteredAndLogsNothingWhenDestroyed) {
  auto* first = SceneObject::Create("a")->AddComponent<InScene>();
  auto* second = SceneObject::Create("b")->AddComponent<InScene>();
  EXPECT_EQ(InScene::Instance(), first);
  // Registering renames the object even though the test made it. The duplicate keeps its name "b".
  EXPECT_EQ(first->sceneObject().name(), "[InScene]");
  EXPECT_EQ(second->sceneObject().name(), "b");
  // The duplicate does not own the slot, so its end must neither clear it nor log.
  Object::Destroy(&second->sceneObject());
  Frame();
  EXPECT_EQ(log.Count("destroying singleton"), 0);
  EXPECT_EQ(InScene::Instance(), first);
}

TEST_F(SingletonTest, KeptManagerSurvivesLoadsAndADuplicateDestroysItsObject) {
  auto bootScene = [](Scene& scene) {
    auto* object = SceneObject::Create("Managers", &scene);
    object->AddComponent<KeptManager>();
    SceneObject::Create("Sibling", &scene);
  };
  player->scenes().LoadScene("Boot", LoadSceneMode::Single, bootScene);
  KeptManager* first = KeptManager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->sceneObject().name(), "[KeptManager]");
  // The second scene brings another manager, which finds the slot taken and destroys its own
  // object.
  player->scenes().LoadScene("Boot", LoadSceneMode::Single, bootScene);  // a second boot scene
  Frame();
  EXPECT_EQ(KeptManager::Instance(), first);
  EXPECT_EQ(FindObjectsOfType<KeptManager>(true).size(), 1u);
  EXPECT_EQ(first->awakes, 1);
  // Only the manager's object was kept; Sibling from the first load went away with its scene.
  EXPECT_EQ(player->scenes().keptScene()->rootCount(), 1u);
}

}  // namespace
