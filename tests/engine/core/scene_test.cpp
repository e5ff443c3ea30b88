/*
 * Checks how scenes are loaded, replaced, added and unloaded, and what lookups find afterwards. A
 * builder function fills the new scene. Plain loads take effect inside the call, while the async
 * calls wait for the next frame and then report through a callback. Refs show which objects went
 * away with their scene.
 */
#include <gtest/gtest.h>

#include "engine/core/find.h"
#include "engine/core/scene_object.h"
#include "fixtures/engine_fixture.h"

using namespace engine;
using vorlan::testing::EngineTest;

namespace {

class Marker : public Behaviour {};

SceneBuilder MakeObjects(std::vector<std::string> names) {
  // Captures the names by value, because an async load runs the builder in a later frame, when the
  // caller's list is gone.
  return [names](Scene& scene) {
    for (const auto& n : names) SceneObject::Create(n, &scene)->AddComponent<Marker>();
  };
}

class SceneTest : public EngineTest {};

TEST_F(SceneTest, SingleLoadReplacesScenesButKeepsKeptObjects) {
  auto& scenes = player->scenes();
  Scene* boot = scenes.LoadScene("Boot", LoadSceneMode::Single, MakeObjects({"manager", "view"}));
  SceneObject* manager = SceneObject::Find("manager");
  // Must come before the next single load, which destroys what is left in Boot, as `view` shows.
  SceneObject::DontDestroyOnLoad(manager);
  Ref<SceneObject> view = SceneObject::Find("view");
  EXPECT_EQ(scenes.GetActiveScene(), boot);

  Scene* loaded = nullptr;
  scenes.LoadSceneAsync("Init", LoadSceneMode::Single, MakeObjects({"init"}), [&](Scene* s) { loaded = s; });
  EXPECT_EQ(loaded, nullptr);  // takes effect at the next frame's scene step
  Frame();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->name(), "Init");
  EXPECT_EQ(scenes.GetActiveScene(), loaded);
  // Boot is gone, and whatever holds the kept manager is not counted as a scene.
  EXPECT_EQ(scenes.sceneCount(), 1u);
  EXPECT_FALSE(view);
  EXPECT_EQ(SceneObject::Find("manager"), manager);
  EXPECT_NE(SceneObject::Find("init"), nullptr);
}

TEST_F(SceneTest, AdditiveLoadKeepsActiveSceneAndUnloadCallsBack) {
  auto& scenes = player->scenes();
  Scene* first = scenes.LoadScene("A", LoadSceneMode::Single, MakeObjects({"a"}));
  Scene* second = scenes.LoadScene("B", LoadSceneMode::Additive, MakeObjects({"b"}));
  // An additive load leaves the active scene alone.
  EXPECT_EQ(scenes.GetActiveScene(), first);
  EXPECT_EQ(scenes.sceneCount(), 2u);
  bool unloaded = false;
  Ref<SceneObject> b = SceneObject::Find("b");
  EXPECT_TRUE(scenes.UnloadSceneAsync(second, [&] { unloaded = true; }));
  Frame();
  EXPECT_TRUE(unloaded);
  EXPECT_FALSE(b);
  EXPECT_EQ(scenes.sceneCount(), 1u);
  // The scene is already unloaded, so a second request is refused.
  EXPECT_FALSE(scenes.UnloadSceneAsync(second));
}

TEST_F(SceneTest, EmptySceneBecomesActiveAndOldUnloads) {
  auto& scenes = player->scenes();
  Scene* game = scenes.LoadScene("Game", LoadSceneMode::Single, MakeObjects({"g"}));
  Scene* quit = scenes.CreateScene("quit");
  // Made active before the unload, so an active scene remains once Game is gone.
  EXPECT_TRUE(scenes.SetActiveScene(quit));
  bool done = false;
  scenes.UnloadSceneAsync(game, [&] { done = true; });
  Frame();
  EXPECT_TRUE(done);
  EXPECT_EQ(scenes.GetActiveScene(), quit);
  EXPECT_EQ(scenes.sceneCount(), 1u);
}

TEST_F(SceneTest, FindsComponentsIncludingInactiveWhenAsked) {
  player->scenes().LoadScene("A", LoadSceneMode::Single, MakeObjects({"a", "b"}));
  SceneObject::Find("b")->SetActive(false);
  auto* root = SceneObject::Create("holder");
  // The holder has neither a Marker nor children; the next line shows that the search includes the
  // object itself.
  EXPECT_EQ(root->GetComponentInChildren<Marker>(), nullptr);
  EXPECT_EQ(SceneObject::Find("a")->GetComponentInChildren<Marker>(), SceneObject::Find("a")->GetComponent<Marker>());
  // The Marker on the inactive b is left out unless true is passed.
  EXPECT_EQ(FindObjectsOfType<Marker>().size(), 1u);
  EXPECT_EQ(FindObjectsOfType<Marker>(true).size(), 2u);
}

}  // namespace
