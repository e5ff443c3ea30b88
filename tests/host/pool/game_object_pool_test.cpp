// The object pool against real templates of a built-in content set and real Lua components
// that record the calls they receive.
#include "host/pool/game_object_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../engine/content/content_fixture.h"
#include "../lua/lua_host_fixture.h"
#include "engine/content/content_system.h"
#include "host/content/addressable_loader.h"
#include "host/lua/lua_component_types.h"

namespace vorlan {
namespace {

using engine::AssetType;
using engine::ContentSystem;
using engine::SceneObject;

// A root and two children, each with a Lua component; the inactive child's component is never
// initialised, so it has no table to call. "Bad" raises in both pool calls.
std::string Template(const std::string& name, const std::string& rootType) {
  // Both arguments are pasted into the JSON unescaped, so they must not contain quotes or
  // backslashes. Template("Piece", "Piece") gives three LuaComponents: one Piece on the root and
  // one Lid on each child, of which "Hidden" starts inactive.
  return R"({"name": ")" + name + R"(", "root": {"name": ")" + name +
         R"(", "components": [{"type": "LuaComponent", "fields": {"m_type": ")" + rootType +
         R"("}}], "children": [{"name": "Lid", "components": [{"type": "LuaComponent", "fields": {"m_type": "Lid"}}]},
         {"name": "Hidden", "active": false, "components": [{"type": "LuaComponent", "fields": {"m_type": "Lid"}}]}]}})";
}

// note() looks up the global poolCalls on each call, which is why ClearCalls can replace the whole
// table and the recorders still write to the new one. The functions of Bad raise without noting
// anything, so they never show up in Calls().
constexpr const char* kTypes = R"(
poolCalls = {}
local function recorder(name)
  local function note(s) poolCalls[#poolCalls + 1] = s end
  return {
    OnDestroy = function(self) note(name .. ' OnDestroy') end,
    ReinitFromPool = function(self) note(name .. ' ReinitFromPool') end,
  }
end
Types.Piece = recorder('Piece')
Types.Lid = recorder('Lid')
Types.Bad = {
  OnDestroy = function(self) error('bad OnDestroy') end,
  ReinitFromPool = function(self) error('bad ReinitFromPool') end,
}
)";

// Each test gets fresh content, an initialised manager, a pool that has run Init and a "Board"
// object as the default parent. Waiting is done by stepping frames, since loads finish through
// callbacks.
class PoolTest : public testing::LuaHostTest {
 protected:
  void SetUp() override {
    RegisterLuaComponents();
    RegisterPoolComponents();
    // Content system and loader hold static state, so whatever an earlier test left is dropped
    // before new content is built.
    ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    test::FixtureBundle builtin{"builtin", false, {}, {}};
    // The templates are loaded by their guid, the scene by its asset path, as it has no guid. The
    // scene is empty, so loading it adds no objects to the counts.
    builtin.assets = {
        {"Piece.prefab.json", AssetType::ObjectTemplate, "Assets/Prefabs/Piece.prefab", Template("Piece", "Piece"), {},
         "guid-piece"},
        {"Bad.prefab.json", AssetType::ObjectTemplate, "Assets/Prefabs/Bad.prefab", Template("Bad", "Bad"), {},
         "guid-bad"},
        {"Next.scene.json", AssetType::Scene, "Assets/Scenes/Next.scene", R"({"name": "Next", "objects": []})", {}, ""},
    };
    // The bundle has to be on disk before Initialize starts, because the settings are taken from
    // the same configured paths.
    test::ContentFixture(engine::Paths::DataPath(), dir.path() / "cdn").Build({builtin});
    auto init = ContentSystem::Initialize(engine::ContentSettings::FromPaths());
    ASSERT_TRUE(RunUntil([&] { return init.IsDone(); }));
    ASSERT_EQ(init.Status(), engine::OperationStatus::Succeeded) << init.Error();
    env->DoString(kTypes, "=types");
    CreateInitializedManager();
    auto* object = SceneObject::Create("GameObjectPool");
    // The idle release test replaces this pool by one with a step of 30 seconds.
    object->AddComponent<GameObjectPool>()->m_cleanupTimeStep = 0.0f;
    pool = GameObjectPool::Instance();
    ASSERT_NE(pool, nullptr);
    pool->Init();
    // The board lives in the active scene, so a Single scene load destroys it and leaves this
    // pointer dangling. A test that loads pieces after such a load must set a new parent first.
    parent = &SceneObject::Create("Board")->transform();
  }
  void TearDown() override {
    AddressableLoader::ResetForTests();
    ContentSystem::Shutdown();
  }

  // Steps frames of dt (0 keeps the clocks still) until done, with a bound.
  template <typename F>
  bool RunUntil(F done, double dt = 1.0 / 60.0) {
    // The bound is real time, not engine time: with dt 0 the engine clock stands still and could
    // never end the loop.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      Frame(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asking once more counts work that finished in the very last frame before the limit as a
    // success.
    return done();
  }
  // Without further arguments the object goes under "Board". The argument "under" replaces that
  // parent, and useParent = false passes no parent at all, whatever "under" holds. Returns null if
  // the load gave no object.
  SceneObject* Load(const std::string& key = "guid-piece", engine::Transform* under = nullptr, glm::vec3 pos = {},
                    bool useParent = true) {
    // A Ref instead of a raw pointer, so an object destroyed before the return comes back as null.
    engine::Ref<SceneObject> out;
    bool done = false;
    pool->LoadPrefab(std::make_shared<engine::AssetReference>(key), useParent ? (under ? under : parent) : nullptr, pos,
                     [&](SceneObject* go) {
                       out = go;
                       done = true;
                     });
    // Frames of zero length keep the wait from adding to the idle time of pooled objects.
    EXPECT_TRUE(RunUntil([&] { return done; }, 0.0));
    return out.Get();
  }
  void LoadScene(const std::string& key) {
    bool done = false;
    AddressableLoader::LoadScene(key, engine::LoadSceneMode::Single, [&](engine::SceneInstance) { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }, 0.0));
    Frame(0.0);
  }

  // The joined string checks the order of the calls as well as their number.
  std::string Calls() { return Eval<std::string>("table.concat(poolCalls, ',')"); }
  void ClearCalls() { env->DoString("poolCalls = {}", "=test"); }

  GameObjectPool* pool = nullptr;
  engine::Transform* parent = nullptr;
};

TEST_F(PoolTest, RecycleThenLoadGivesTheSameObjectWithThePoolCalls) {
  SceneObject* piece = Load();
  ASSERT_NE(piece, nullptr);
  auto* container = piece->GetComponent<AssetRefContainer>();
  ASSERT_NE(container, nullptr);
  ASSERT_TRUE(container->m_luaComponents.has_value());
  EXPECT_EQ(container->m_luaComponents->size(), 3u);  // the inactive child's too
  // Taken while the piece is in use. The same number after the reuse shows that no second instance
  // was made.
  const std::size_t tracked = ContentSystem::TrackedInstanceCount();
  ClearCalls();

  pool->Recycle(piece);
  // Three components are held but only two calls arrive, as the one under "Hidden" has no table.
  // The root comes before its child.
  EXPECT_EQ(Calls(), "Piece OnDestroy,Lid OnDestroy");
  EXPECT_EQ(piece->transform().parent(), pool->poolTransform());
  EXPECT_FALSE(piece->activeInHierarchy());
  EXPECT_TRUE(container->inPool());
  ClearCalls();

  engine::Transform* other = &SceneObject::Create("Other")->transform();
  // Parent and position differ from those of the first load, so the checks below can only pass if
  // the reuse applies the new ones.
  EXPECT_EQ(Load("guid-piece", other, {1, 2, 3}), piece);
  EXPECT_EQ(Calls(), "Piece ReinitFromPool,Lid ReinitFromPool");
  EXPECT_EQ(piece->transform().parent(), other);
  EXPECT_EQ(piece->transform().localPosition(), glm::vec3(1, 2, 3));
  EXPECT_TRUE(piece->activeInHierarchy());
  EXPECT_EQ(ContentSystem::TrackedInstanceCount(), tracked);

  // Its own destruction still reaches "OnDestroy" once more.
  ClearCalls();
  AddressableLoader::Destroy(piece);
  Frame(0.0);
  EXPECT_EQ(Calls(), "Piece OnDestroy,Lid OnDestroy");
}

TEST_F(PoolTest, PooledInstancesComeBackLastInFirstOutAndADoubleRecyclePoolsOnce) {
  SceneObject* a = Load();
  SceneObject* b = Load();
  ASSERT_TRUE(a && b && a != b);
  pool->Recycle(a);
  pool->Recycle(b);
  ClearCalls();
  // b is already pooled, so this call must neither reach Lua again nor add a second entry. A
  // duplicate would hand the same object to two callers.
  pool->Recycle(b);
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(pool->PooledCount("guid-piece"), 2u);
  EXPECT_EQ(Load(), b);
  EXPECT_EQ(Load(), a);
  // Both pooled objects are out again, so this load has to create a new one.
  SceneObject* c = Load();
  EXPECT_TRUE(c && c != a && c != b);
}

TEST_F(PoolTest, RecycleDestroysWhatThePoolDoesNotKeep) {
  struct Case {
    const char* what;
    bool recycleEnabled;
    bool madeByPool;
  };
  // Each case breaks one condition for keeping an object: the first has a container but recycling
  // is off, the second is a bare object the pool did not make.
  for (const Case& c : {Case{"recycling off", false, true}, Case{"no container", true, false}}) {
    SCOPED_TRACE(c.what);
    pool->recycleEnabled = c.recycleEnabled;
    SceneObject* go = c.madeByPool ? Load() : SceneObject::Create("plain");
    ASSERT_NE(go, nullptr);
    engine::Ref<SceneObject> handle(go);
    const std::size_t tracked = ContentSystem::TrackedInstanceCount();
    pool->Recycle(go);
    Frame(0.0);
    EXPECT_FALSE(handle);
    EXPECT_EQ(pool->PooledCount(), 0u);
    // A pool-made object was tracked and lowers the count by one. The plain object never was, so
    // the count stays.
    EXPECT_EQ(ContentSystem::TrackedInstanceCount(), tracked - (c.madeByPool ? 1 : 0));
  }
}

TEST_F(PoolTest, AReuseWithoutParentLivesInTheActiveSceneAndDiesWithTheNextLoad) {
  SceneObject* piece = Load();
  pool->Recycle(piece);
  ASSERT_EQ(Load("guid-piece", nullptr, {}, false), piece);
  EXPECT_EQ(piece->transform().parent(), nullptr);
  EXPECT_EQ(piece->scene(), player->scenes().GetActiveScene());
  engine::Ref<SceneObject> handle(piece);
  LoadScene("Assets/Scenes/Next.scene");
  EXPECT_FALSE(handle);
  EXPECT_TRUE(pool->poolTransform() != nullptr);  // the pool itself is kept
}

// Frames of one second; the pool's rounds fall at 40, 70, 100, 130, 160 (it starts at 10).
TEST_F(PoolTest, IdleReleaseWaitsForTheYoungestOfAList) {
  // Times are values of t below. recycledAt must be ascending, because one index walks through it.
  struct Case {
    const char* what;
    std::vector<int> recycledAt;
    int sceneLoadAt;  // 0: none
    int releasedAt;
  };
  // Rounds come every 30 seconds from 10 on. With pieces recycled at 100 and 110, the round at 130
  // finds the younger idle for only 20 seconds and keeps both; at 160 it has been idle for 50 and
  // both go.
  const Case cases[] = {
      {"one at 100", {100}, 0, 130},
      {"a second at 110 holds both", {100, 110}, 0, 160},
      {"a scene load between changes nothing", {100}, 115, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<engine::Ref<SceneObject>> pieces;
    for (std::size_t i = 0; i < c.recycledAt.size(); ++i) pieces.emplace_back(Load());
    // Counted before the pool is replaced; the pieces hang under "Board", not under the pool, and
    // so outlive it.
    const std::size_t tracked = ContentSystem::TrackedInstanceCount();
    // A fresh pool whose rounds start at 10.
    engine::Object::DestroyImmediate(pool);
    for (int t = 1; t <= 10; ++t) Frame(1.0);
    auto* object = SceneObject::Create("GameObjectPool2");
    // The member is reassigned so that Load and the next case work with this pool.
    pool = object->AddComponent<GameObjectPool>();
    pool->Init();
    pool->m_cleanupTimeStep = 30.0f;
    std::size_t next = 0;
    for (int t = 11; t <= 200; ++t) {
      Frame(1.0);
      if (t == c.sceneLoadAt) LoadScene("Assets/Scenes/Next.scene");
      while (next < c.recycledAt.size() && c.recycledAt[next] == t) {
        pool->Recycle(pieces[next].Get());
        EXPECT_NEAR(pieces[next]->GetComponent<AssetRefContainer>()->deadTime, engine::Time::timeSinceLevelLoad(), 1e-3);
        ++next;
      }
      // The frame before the expected round must still hold all pieces, which rules out an early
      // release.
      if (t == c.releasedAt - 1) {
        EXPECT_EQ(pool->PooledCount(), c.recycledAt.size());
      }
      if (t == c.releasedAt) {
        EXPECT_EQ(pool->PooledCount(), 0u);
        Frame(0.0);
        for (const auto& p : pieces) EXPECT_FALSE(p);
        EXPECT_EQ(ContentSystem::TrackedInstanceCount(), tracked - c.recycledAt.size());
        break;
      }
    }
    parent = &SceneObject::Create("Board")->transform();  // a scene load took the old one
  }
}

TEST_F(PoolTest, LoaderClearEmptiesThePoolFirst) {
  std::vector<SceneObject*> pieces = {Load(), Load(), Load("guid-bad")};
  for (SceneObject* p : pieces) pool->Recycle(p);
  EXPECT_EQ(pool->PooledCount(), 3u);
  // 99 cannot be a real count here, so a 0 afterwards also proves that the hook ran.
  std::size_t pooledWhenHooksRan = 99;
  AddressableLoader::SetSpriteAtlasClear([&] { pooledWhenHooksRan = pool->PooledCount(); });
  engine::Task<> clear = AddressableLoader::Clear();
  ASSERT_TRUE(RunUntil([&] { return clear.IsDone(); }, 0.0));
  Frame(0.0);
  EXPECT_EQ(pooledWhenHooksRan, 0u);
  EXPECT_EQ(ContentSystem::TrackedInstanceCount(), 0u);
}

TEST_F(PoolTest, ARaisingPoolCallIsLoggedAndTheOthersStillRun) {
  SceneObject* bad = Load("guid-bad");
  ClearCalls();
  // Cleared after the load, so the count below covers only the recycle and the reuse.
  log.Clear();
  pool->Recycle(bad);
  EXPECT_EQ(Calls(), "Lid OnDestroy");
  EXPECT_EQ(pool->PooledCount("guid-bad"), 1u);
  EXPECT_EQ(bad->transform().parent(), pool->poolTransform());
  EXPECT_EQ(Load("guid-bad"), bad);
  EXPECT_EQ(Calls(), "Lid OnDestroy,Lid ReinitFromPool");
  int withTraceback = 0;
  for (const auto& line : log.lines()) {
    if (line.message.find("bad ") != std::string::npos && line.stack.find("traceback") != std::string::npos)
      ++withTraceback;
  }
  // One line for OnDestroy and one for ReinitFromPool, each with its Lua stack.
  EXPECT_EQ(withTraceback, 2);
}

TEST_F(PoolTest, ContainersHoldTheirLuaComponentsByWeakHandle) {
  SceneObject* piece = Load();
  auto* lid = piece->transform().Find("Lid");
  ASSERT_NE(lid, nullptr);
  engine::Object::DestroyImmediate(&lid->sceneObject());
  // Destroying the lid may itself reach its OnDestroy, so the list is emptied before the recycle
  // is observed.
  ClearCalls();
  pool->Recycle(piece);
  EXPECT_EQ(Calls(), "Piece OnDestroy");
}

}  // namespace
}  // namespace vorlan
