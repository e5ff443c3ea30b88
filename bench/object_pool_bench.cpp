// The object pool against instantiation, on a three-object template whose root carries a Lua
// component (its "OnDestroy" and "ReinitFromPool" count calls).
//
// Cycle: ours recycles an instance and reuses it; the baseline instantiates the template from
// its loaded bundle and gives the instance back (destroyed at the end of the frame). Both run
// 16 cycles per frame and step the frame. Target: the pool at least 5 times faster.
// IdleFrame: a frame with 1,000 instances in the pool (the release timer runs; one instance is
// reused and recycled every 10 s, which keeps the list); the baseline is the same frame with
// the 1,000 instances parked under an inactive object and no pool.
// "cpp_allocs" (replaced operator new) and "lua_allocs" (the environment's allocator) per
// cycle or frame: target 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/content/content_fixture.h"
#include "engine/content/content_system.h"
#include "engine/core/clock.h"
#include "engine/core/paths.h"
#include "engine/core/player.h"
#include "host/content/addressable_loader.h"
#include "host/lua/lua_component_types.h"
#include "host/lua/lua_lua.h"
#include "host/lua/lua_manager.h"
#include "host/pool/game_object_pool.h"

namespace {

namespace fs = std::filesystem;
using vorlan::bench::CountingLuaAlloc;

constexpr const char* kKey = "guid-piece";
constexpr const char* kTemplate =
    R"({"name": "Piece", "root": {"name": "Piece", "components": [{"type": "LuaComponent", "fields": {"m_type": "Piece"}}],
       "children": [{"name": "Icon"}, {"name": "Label"}]}})";
constexpr const char* kLua = R"(
function LuaUpdate(dt) end
function LuaLateUpdate() end
function LuaFixedUpdate() end
function LuaDestroy() end
function Start() end
Piece = {}
function Piece.OnDestroy(self) self.n = self.n + 1 end
function Piece.ReinitFromPool(self) self.n = self.n + 1 end
function CreateLuaComponentByName(go, typeName) return setmetatable({n = 0}, {__index = _G[typeName]}) end
)";

// A player, a Lua environment with a manager, a built-in content set with the template, and
// (optionally) the pool.
struct Rig {
  fs::path dir;
  engine::ManualClock* clock = nullptr;
  std::unique_ptr<engine::Player> player;
  std::shared_ptr<vorlan::lua::LuaEnv> env;
  vorlan::GameObjectPool* pool = nullptr;
  engine::Transform* parent = nullptr;
  std::shared_ptr<engine::AssetReference> ref = std::make_shared<engine::AssetReference>(kKey);

  explicit Rig(bool withPool) {
    dir = fs::temp_directory_path() / ("vorlan-pool-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    engine::Paths::Configure({dir / "data", dir / "app", dir / "res"});
    auto c = std::make_unique<engine::ManualClock>();
    clock = c.get();
    player = std::make_unique<engine::Player>(std::move(c));
    player->SetFixedDeltaTime(1000.0);
    vorlan::RegisterLuaComponents();
    vorlan::RegisterPoolComponents();
    engine::ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    vorlan::test::FixtureBundle builtin{"builtin", false, {}, {}};
    builtin.assets = {{"Piece.prefab.json", engine::AssetType::ObjectTemplate, "Assets/Prefabs/Piece.prefab", kTemplate, {},
                       kKey}};
    vorlan::test::ContentFixture(engine::Paths::DataPath(), dir / "cdn").Build({builtin});
    auto init = engine::ContentSystem::Initialize(engine::ContentSettings::FromPaths());
    StepUntil([&] { return init.IsDone(); });
    env = std::make_shared<vorlan::lua::LuaEnv>(&CountingLuaAlloc, nullptr);
    vorlan::RegisterLuaSubsystemClasses(*env);
    env->DoString(kLua, "=bench");
    engine::SceneObject::Create("LuaManager")->AddComponent<vorlan::LuaManager>()->Initialize(env);
    parent = &engine::SceneObject::Create("Board")->transform();
    if (withPool) {
      pool = engine::SceneObject::Create("GameObjectPool")->AddComponent<vorlan::GameObjectPool>();
      pool->m_cleanupTimeStep = 30.0f;
      pool->Init();
    }
  }
  ~Rig() {
    player.reset();
    engine::ContentSystem::Shutdown();
    AddressableLoader::ResetForTests();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Step(double dt = 1.0 / 60) {
    clock->Advance(dt);
    player->Step();
  }
  template <typename F>
  void StepUntil(F done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      Step();
      if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  engine::SceneObject* Instantiate() {
    auto op = engine::ContentSystem::Instantiate(kKey, parent, glm::vec3(0), glm::quat(1, 0, 0, 0));
    StepUntil([&] { return op.IsDone(); });
    return op.Result().Get();
  }
  engine::SceneObject* LoadThroughPool() {
    engine::SceneObject* out = nullptr;
    bool done = false;
    pool->LoadPrefab(ref, parent, glm::vec3(0), [&](engine::SceneObject* go) {
      out = go;
      done = true;
    });
    StepUntil([&] { return done; });
    return out;
  }
};

struct Counts {
  std::uint64_t cpp = vorlan::bench::CppAllocations();
  std::uint64_t lua = vorlan::bench::LuaAllocations();
  void Report(benchmark::State& state, long long n) const {
    const double per = n ? 1.0 / static_cast<double>(n) : 0.0;
    state.counters["cpp_allocs"] = static_cast<double>(vorlan::bench::CppAllocations() - cpp) * per;
    state.counters["lua_allocs"] = static_cast<double>(vorlan::bench::LuaAllocations() - lua) * per;
  }
};

constexpr int kPerFrame = 16;  // cycles per frame, so the frame's fixed cost weighs alike

void PoolCycle(benchmark::State& state) {
  Rig rig(true);
  std::vector<engine::SceneObject*> live;
  for (int i = 0; i < kPerFrame; ++i) live.push_back(rig.LoadThroughPool());
  auto cycle = [&] {
    for (auto*& go : live) {
      rig.pool->Recycle(go);
      go = rig.pool->Reuse(*rig.ref, rig.parent, glm::vec3(1, 2, 0));
    }
    rig.Step();
  };
  for (int i = 0; i < 3; ++i) cycle();  // warm the lists and the parents' child vectors
  long long n = 0;
  Counts counts;
  for (auto _ : state) {
    cycle();
    n += kPerFrame;
  }
  counts.Report(state, n);
  for (auto* go : live)
    if (!go) state.SkipWithError("the pool gave nothing back");
}

void InstantiateCycle(benchmark::State& state) {
  Rig rig(false);
  // One instance kept aside holds the template loaded, so each cycle instantiates from memory.
  if (!rig.Instantiate()) state.SkipWithError("instantiation failed");
  rig.Step();
  long long n = 0;
  Counts counts;
  for (auto _ : state) {
    for (int i = 0; i < kPerFrame; ++i) {
      engine::SceneObject* go = rig.Instantiate();
      if (!go) {
        state.SkipWithError("instantiation failed");
        break;
      }
      engine::ContentSystem::ReleaseInstance(go);
    }
    rig.Step();
    n += kPerFrame;
  }
  counts.Report(state, n);
}

constexpr int kPooled = 1000;
constexpr int kFramesBetweenReuses = 600;

void IdleFramePooled(benchmark::State& state) {
  Rig rig(true);
  std::vector<engine::SceneObject*> pieces;
  for (int i = 0; i < kPooled; ++i) pieces.push_back(rig.LoadThroughPool());
  for (auto* p : pieces) rig.pool->Recycle(p);
  for (int i = 0; i < 3; ++i) rig.Step();
  long long n = 0;
  Counts counts;
  for (auto _ : state) {
    if (++n % kFramesBetweenReuses == 0) rig.pool->Recycle(rig.pool->Reuse(*rig.ref, rig.parent, glm::vec3(0)));
    rig.Step();
  }
  counts.Report(state, n);
  if (rig.pool->PooledCount() != static_cast<std::size_t>(kPooled)) state.SkipWithError("the pool released its list");
}

void IdleFrameParked(benchmark::State& state) {
  Rig rig(false);
  auto* parked = engine::SceneObject::Create("parked");
  parked->SetActive(false);
  for (int i = 0; i < kPooled; ++i) rig.Instantiate()->transform().SetParent(&parked->transform(), false);
  for (int i = 0; i < 3; ++i) rig.Step();
  long long n = 0;
  Counts counts;
  for (auto _ : state) {
    rig.Step();
    ++n;
  }
  counts.Report(state, n);
}

}  // namespace

int main(int argc, char** argv) {
  vorlan::bench::RegisterPairs("Cycle", &PoolCycle, &InstantiateCycle);
  vorlan::bench::RegisterPairs("IdleFrame", &IdleFramePooled, &IdleFrameParked);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("instantiate and destroy / recycle and reuse", "Cycle", "at least 5");
  std::printf("allocations per recycle and reuse: C++ %.3f, Lua %.3f (target 0)\n", reporter.Counter("Cycle", "cpp_allocs"),
              reporter.Counter("Cycle", "lua_allocs"));
  reporter.PrintRatio("idle frame without pool / with 1,000 pooled", "IdleFrame", "informational");
  std::printf("allocations per idle frame with 1,000 pooled: C++ %.3f, Lua %.3f (target 0)\n",
              reporter.Counter("IdleFrame", "cpp_allocs"), reporter.Counter("IdleFrame", "lua_allocs"));
  benchmark::Shutdown();
  return 0;
}
