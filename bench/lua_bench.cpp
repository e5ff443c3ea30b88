// Lua host costs, each beside its baseline in the same run:
//  - the dispatch of 1,000 Lua component updates in one frame of the Lua manager vs 1,000 raw
//    lua_pcall of the same functions (target: at most 1.3x), with heap allocations per frame
//    (target 0: C++ operator new and the Lua allocator are both counted). The dispatch cost is
//    BM_LuaManagerFrame1000Components less BM_FrameWith1000IdleComponents (the same frame whose
//    components have no Update), set against BM_Raw1000Pcalls;
//  - LuaFilePack::Unpack of a 5 MiB pack of 3,000 modules vs memcpy of the same bytes
//    (target: at least 0.5 of memcpy's bytes per second).
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "host/lua/bridge/bridge.h"
#include "host/lua/lua_component.h"
#include "host/lua/lua_file_pack.h"
#include "host/lua/lua_lua.h"
#include "host/lua/lua_manager.h"


namespace {
std::atomic<std::uint64_t> g_luaAllocs{0};

void* CountingLuaAlloc(void*, void* ptr, std::size_t, std::size_t nsize) {
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  if (!ptr) g_luaAllocs.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(ptr, nsize);
}

constexpr int kComponents = 1000;
constexpr const char* kLua = R"(
function LuaUpdate(dt) end
function LuaLateUpdate() end
function LuaFixedUpdate() end
function LuaDestroy() end
function Start() end
Counter = {}
function Counter.Update(self, dt) self.n = self.n + dt end
Idle = {}
function CreateLuaComponentByName(go, typeName) return setmetatable({n = 0}, {__index = _G[typeName]}) end
)";

struct Scene {
  engine::ManualClock* clock = nullptr;
  std::unique_ptr<engine::Player> player;
  std::shared_ptr<vorlan::lua::LuaEnv> env;
  std::vector<vorlan::LuaComponent*> components;

  explicit Scene(const char* type = "Counter") {
    auto c = std::make_unique<engine::ManualClock>();
    clock = c.get();
    player = std::make_unique<engine::Player>(std::move(c));
    player->SetFixedDeltaTime(1000.0);
    env = std::make_shared<vorlan::lua::LuaEnv>(&CountingLuaAlloc, nullptr);
    vorlan::RegisterLuaSubsystemClasses(*env);
    env->DoString(kLua, "=bench");
    auto* manager = engine::SceneObject::Create("LuaManager")->AddComponent<vorlan::LuaManager>();
    manager->Initialize(env);
    for (int i = 0; i < kComponents; ++i) {
      std::string name = "c";
      name += std::to_string(i);
      auto* object = engine::SceneObject::Create(name);
      object->SetActive(false);
      auto* component = object->AddComponent<vorlan::LuaComponent>();
      component->m_type = type;
      object->SetActive(true);
      components.push_back(component);
    }
    for (int i = 0; i < 120; ++i) Frame();  // warm up pools and the Lua stack
  }
  ~Scene() {
    components.clear();
    player.reset();
  }
  void Frame() {
    clock->Advance(1.0 / 60.0);
    player->Step();
  }
};

void BM_LuaManagerFrame1000Components(benchmark::State& state) {
  Scene scene;
  std::uint64_t news = 0, luaAllocs = 0, frames = 0;
  for (auto _ : state) {
    const auto n0 = vorlan::bench::CppAllocations(), l0 = g_luaAllocs.load();
    scene.Frame();
    news += vorlan::bench::CppAllocations() - n0;
    luaAllocs += g_luaAllocs.load() - l0;
    ++frames;
  }
  state.counters["cpp_allocs_per_frame"] = static_cast<double>(news) / static_cast<double>(frames);
  state.counters["lua_allocs_per_frame"] = static_cast<double>(luaAllocs) / static_cast<double>(frames);
}
BENCHMARK(BM_LuaManagerFrame1000Components)->Unit(benchmark::kMicrosecond);

// The same frame with 1,000 Lua components that have no Update: what the engine's own frame
// (1,000 behaviours in its update list) and the manager's fixed work cost without dispatch.
void BM_FrameWith1000IdleComponents(benchmark::State& state) {
  Scene scene("Idle");
  for (auto _ : state) scene.Frame();
}
BENCHMARK(BM_FrameWith1000IdleComponents)->Unit(benchmark::kMicrosecond);

// The same 1,000 Update functions and tables, called with raw lua_pcall.
void BM_Raw1000Pcalls(benchmark::State& state) {
  Scene scene;
  lua_State* L = scene.env->state();
  std::vector<std::pair<int, int>> refs;
  for (auto* c : scene.components) {
    vorlan::lua::LuaTable t = c->GetLuaTable();
    t.Push(L);
    lua_getfield(L, -1, "Update");
    const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    const int table = luaL_ref(L, LUA_REGISTRYINDEX);
    refs.emplace_back(fn, table);
  }
  for (auto _ : state) {
    for (const auto& [fn, table] : refs) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
      lua_rawgeti(L, LUA_REGISTRYINDEX, table);
      lua_pushnumber(L, 1.0 / 60.0);
      if (lua_pcall(L, 2, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
  }
  for (const auto& [fn, table] : refs) {
    luaL_unref(L, LUA_REGISTRYINDEX, fn);
    luaL_unref(L, LUA_REGISTRYINDEX, table);
  }
}
BENCHMARK(BM_Raw1000Pcalls)->Unit(benchmark::kMicrosecond);

std::string MakePack() {
  std::ostringstream out;
  constexpr int kModules = 3000;
  const std::string body(5 * 1024 * 1024 / kModules, 'x');
  vorlan::LuaFilePack::WriteInt(out, kModules);
  for (int i = 0; i < kModules; ++i) {
    vorlan::LuaFilePack::WriteString(out, "Game.Module" + std::to_string(i));
    vorlan::LuaFilePack::WriteInt(out, static_cast<std::int32_t>(body.size()));
    out << body;
  }
  return out.str();
}

void BM_Unpack5MiB(benchmark::State& state) {
  const std::string pack = MakePack();
  for (auto _ : state) {
    auto set = std::make_unique<vorlan::LuaModuleSet>();
    vorlan::LuaFilePack::Unpack(pack, *set);
    benchmark::DoNotOptimize(set.get());
    state.PauseTiming();  // freeing the module set is not part of unpacking
    set.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pack.size()));
}
BENCHMARK(BM_Unpack5MiB)->Unit(benchmark::kMillisecond);

void BM_Memcpy5MiB(benchmark::State& state) {
  const std::string pack = MakePack();
  for (auto _ : state) {
    // A fresh destination each time, as Unpack allocates its bodies.
    std::unique_ptr<char[]> copy(new char[pack.size()]);
    std::memcpy(copy.get(), pack.data(), pack.size());
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pack.size()));
}
BENCHMARK(BM_Memcpy5MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
