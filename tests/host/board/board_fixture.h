/*
 * Builds a small content set on disk, starts the content system on it and then brings up the Lua
 * side and the object pool, so that tests can load and pool objects as the program does. SetUp
 * depends on its order: component types, then content files, then content start-up, then Lua and
 * the pool. Start-up is asynchronous, and RunUntil pumps frames until such work is done; tests can
 * use it for their own waits.
 */
#pragma once
// The board's components against a real built-in content set, the real object pool and Lua.
#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <thread>

#include "../../engine/content/content_fixture.h"
#include "../lua/lua_host_fixture.h"
#include "engine/content/content_system.h"
#include "host/board/board_components.h"
#include "host/content/addressable_loader.h"
#include "host/lua/lua_component_types.h"
#include "host/pool/game_object_pool.h"

namespace vorlan::testing {

class BoardTest : public LuaHostTest {
 protected:
  // Templates "guid-fx<n>" (n = 0..5): an effect with a particle system; "guid-plain": no
  // particle system.
  void SetUp() override {
    // The templates below name their components by type string, so the types are registered before
    // any content is loaded.
    RegisterLuaComponents();
    RegisterPoolComponents();
    RegisterBoardComponents();
    // The content system and the loader are reached through static calls, so their state outlives
    // a single test and is cleared here before new content is set up.
    engine::ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    test::FixtureBundle builtin{"builtin", false, {}, {}};
    // Each effect ends quickly: it emits for 0.2 s at 50 per second, about 10 particles, each
    // living 0.3 s, so it is over after roughly 0.5 s.
    for (int i = 0; i < 6; ++i) {
      const std::string name = "Fx" + std::to_string(i);
      builtin.assets.push_back({name + ".prefab.json", engine::AssetType::ObjectTemplate, "Assets/Fx/" + name + ".prefab",
                                R"({"name": ")" + name + R"(", "root": {"name": ")" + name + R"(", "components": [
                                  {"type": "ParticleSystem", "fields": {"main": {"loop": false, "duration": 0.2,
                                   "startLifetime": 0.3}, "emission": {"rateOverTime": 50}}}]}})",
                                {}, "guid-fx" + std::to_string(i)});
    }
    // Doubles the x scale within half a second. The animated template below refers to this asset
    // by its path, so the two strings must stay equal.
    builtin.assets.push_back({"Pop.asset.json", engine::AssetType::DataAsset, "Assets/Anim/Pop.asset",
                              R"({"type": "ElementAnimationData", "value": {"name": "Pop", "animation": [
                                {"path": "", "property": "m_LocalScale.x",
                                 "curve": [{"time": 0, "value": 1}, {"time": 0.5, "value": 2}]}]}})",
                              {}, "guid-pop"});
    builtin.assets.push_back({"Animated.prefab.json", engine::AssetType::ObjectTemplate, "Assets/Elements/Animated.prefab",
                              R"({"name": "Animated", "root": {"name": "Animated", "components": [
                                {"type": "ElementAnimation", "fields": {"animations": [{"asset": "Assets/Anim/Pop.asset"}]}}]}})",
                              {}, "guid-animated"});
    // Refers to an animation path that no asset in this bundle has, for tests of a reference that
    // cannot be resolved.
    builtin.assets.push_back({"Broken.prefab.json", engine::AssetType::ObjectTemplate, "Assets/Elements/Broken.prefab",
                              R"({"name": "Broken", "root": {"name": "Broken", "components": [
                                {"type": "ElementAnimation", "fields": {"animations": [{"asset": "Assets/Anim/None.asset"}]}}]}})",
                              {}, "guid-broken"});
    // Pictures "guid-coin" (60 x 50), "guid-gem" (80 x 40), "guid-big" (300 x 250).
    for (auto [name, w, h] : {std::tuple{"coin", 60, 50}, std::tuple{"gem", 80, 40}, std::tuple{"big", 300, 250}}) {
      // The tuple holds plain character pointers, which cannot be joined with +, hence the
      // std::string around each name.
      builtin.assets.push_back({std::string(name) + ".png", engine::AssetType::Sprite,
                                "Assets/Elements/" + std::string(name) + ".png", test::Png(w, h, 100), {},
                                "guid-" + std::string(name)});
    }
    // A fog piece: fog sprite and collider on the root, overlay sprite on an inactive child.
    builtin.assets.push_back({"FogPiece.prefab.json", engine::AssetType::ObjectTemplate, "Assets/Fog/FogPiece.prefab",
                              R"({"name": "FogPiece", "root": {"id": "root", "name": "FogPiece", "components": [
                                {"type": "SpriteRenderer", "fields": {"color": [1, 1, 1, 0.8]}},
                                {"type": "BoxCollider2D", "fields": {"size": [1, 1]}},
                                {"type": "FogPieceView", "fields": {"m_renderer": {"ref": "root"},
                                  "m_extraRenderer": {"ref": "overlay"}, "m_collider": {"ref": "root"}}}],
                               "children": [{"id": "overlay", "name": "Overlay", "active": false, "components": [
                                {"type": "SpriteRenderer", "fields": {"color": [1, 1, 1, 0.9]}}]}]}})",
                              {}, "guid-fogpiece"});
    builtin.assets.push_back({"Plain.prefab.json", engine::AssetType::ObjectTemplate, "Assets/Fx/Plain.prefab",
                              R"({"name": "Plain", "root": {"name": "Plain"}})", {}, "guid-plain"});
    // The files have to be in place before Initialize, which takes its settings from the engine's
    // paths.
    test::ContentFixture(engine::Paths::DataPath(), dir.path() / "cdn").Build({builtin});
    auto init = engine::ContentSystem::Initialize(engine::ContentSettings::FromPaths());
    // A failed assertion leaves SetUp early: the test body is skipped, but TearDown still runs, so
    // it must cope with a half-finished start.
    ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
    ASSERT_EQ(init.Status(), engine::OperationStatus::Succeeded) << init.Error();
    CreateInitializedManager();
    engine::SceneObject::Create("GameObjectPool")->AddComponent<GameObjectPool>();
    // The pool is fetched through its static accessor, which also checks that adding the component
    // made it the current instance; Init follows only then.
    pool = GameObjectPool::Instance();
    ASSERT_NE(pool, nullptr);
    pool->Init();
  }
  // Resets the loader while the content system is still up, then shuts that down.
  void TearDown() override {
    AddressableLoader::ResetForTests();
    engine::ContentSystem::Shutdown();
  }
  // Steps frames until done() holds and returns its final value, so a condition met by the very
  // last frame still counts. If it holds at the start, no frame runs. The limit is 20 s of real
  // time, while dt is simulated time: with at least 1 ms of sleep per frame, that is at most
  // 20,000 frames, or about 333 simulated seconds at the default dt. The sleep gives background
  // work time to proceed.
  template <typename F>
  bool RunUntil(F done, double dt = 1.0 / 60.0) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      Frame(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // Not owned: the component belongs to its scene object. It stays null if SetUp stops early.
  GameObjectPool* pool = nullptr;
};

}  // namespace vorlan::testing
