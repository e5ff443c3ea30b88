// Lua host costs, each beside its baseline in the same run, as the median of interleaved rounds:
//  - the dispatch of 1,000 Lua component updates in one frame of the Lua manager vs 1,000 raw
//    lua_pcall of the same functions (target: at most 1.3x), with heap allocations per frame
//    (target 0: C++ operator new and the Lua allocator are both counted). A round runs three
//    benchmarks: the frame with 1,000 updating components, the raw calls, and the same frame
//    whose components have no Update; the round's dispatch cost is the first less the third;
//  - LuaFilePack::Unpack of a 5 MiB pack (3,000 and 30,000 modules) vs new + memcpy + delete of
//    the same bytes; both sides free what they made inside the timing (target at 30,000 modules:
//    at least 0.5 of memcpy, at most 15 ns per module beyond it). Unpack leaves the name index
//    to the first lookup; "UnpackAndIndex" adds that lookup, for the whole cost.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "bench/paired.h"

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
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
using vorlan::bench::CountingLuaAlloc;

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
    const auto n0 = vorlan::bench::CppAllocations(), l0 = vorlan::bench::LuaAllocations();
    scene.Frame();
    news += vorlan::bench::CppAllocations() - n0;
    luaAllocs += vorlan::bench::LuaAllocations() - l0;
    ++frames;
  }
  state.counters["cpp_allocs_per_frame"] = static_cast<double>(news) / static_cast<double>(frames);
  state.counters["lua_allocs_per_frame"] = static_cast<double>(luaAllocs) / static_cast<double>(frames);
}

// The same frame with 1,000 Lua components that have no Update: what the engine's own frame
// (1,000 behaviours in its update list) and the manager's fixed work cost without dispatch.
void BM_FrameWith1000IdleComponents(benchmark::State& state) {
  Scene scene("Idle");
  for (auto _ : state) scene.Frame();
}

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

constexpr std::size_t kPackBytes = 5 * 1024 * 1024;

std::string MakePack(int modules) {
  std::ostringstream out;
  const std::string body(kPackBytes / static_cast<std::size_t>(modules) - 22, 'x');  // names and lengths fill the rest
  vorlan::LuaFilePack::WriteInt(out, modules);
  for (int i = 0; i < modules; ++i) {
    vorlan::LuaFilePack::WriteString(out, "Game.Module" + std::to_string(i));
    vorlan::LuaFilePack::WriteInt(out, static_cast<std::int32_t>(body.size()));
    out << body;
  }
  return out.str();
}

const std::string& Pack(int modules) {
  static std::map<int, std::string> packs;
  auto it = packs.find(modules);
  if (it == packs.end()) it = packs.emplace(modules, MakePack(modules)).first;
  return it->second;
}

void BM_Unpack(benchmark::State& state) {
  const std::string& pack = Pack(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto set = std::make_unique<vorlan::LuaModuleSet>();
    vorlan::LuaFilePack::Unpack(pack, *set);
    benchmark::DoNotOptimize(set.get());
    set.reset();  // freed inside the timing, as the baseline deletes its copy
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pack.size()));
}

// The same, followed by the first lookup, which builds the name index Unpack leaves to it: the
// whole cost of a set ready for lookups, for reference.
void BM_UnpackAndIndex(benchmark::State& state) {
  const std::string& pack = Pack(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto set = std::make_unique<vorlan::LuaModuleSet>();
    vorlan::LuaFilePack::Unpack(pack, *set);
    benchmark::DoNotOptimize(set->Find("Game.Module0"));
    set.reset();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pack.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& pack = Pack(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh destination each time, as Unpack allocates its copy.
    std::unique_ptr<char[]> copy(new char[pack.size()]);
    std::memcpy(copy.get(), pack.data(), pack.size());
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pack.size()));
}

// Keeps every dispatch round's three times (frame, raw, idle frame) beside the pair figures.
class LuaReporter : public vorlan::bench::PairReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      for (const char* side : {"ours", "baseline", "idle"}) {
        const std::string prefix = std::string("Dispatch/") + side + "/";
        if (name.rfind(prefix, 0) == 0) rounds_[std::stoi(name.substr(prefix.size()))][side] = run.GetAdjustedRealTime();
      }
    }
    PairReporter::ReportRuns(runs);
  }

  void PrintDispatch() const {
    std::vector<double> ratios;
    for (const auto& [round, times] : rounds_) {
      if (times.size() != 3) continue;
      ratios.push_back((times.at("ours") - times.at("idle")) / times.at("baseline"));
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    std::printf("dispatch of 1,000 Lua updates / 1,000 raw lua_pcall: median %.3f over %zu rounds (spread %.3f-%.3f) "
                "(target at most 1.3)\n",
                ratios[ratios.size() / 2], ratios.size(), ratios.front(), ratios.back());
    std::printf("allocations per frame: %.0f C++, %.0f Lua (target 0)\n", Counter("Dispatch", "cpp_allocs_per_frame"),
                Counter("Dispatch", "lua_allocs_per_frame"));
  }

 private:
  std::map<int, std::map<std::string, double>> rounds_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto micro = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond)->UseRealTime(); };
  for (int round = 0; round < vorlan::bench::kDefaultPairs; ++round) {
    const std::string r = std::to_string(round);
    micro(benchmark::RegisterBenchmark(("Dispatch/ours/" + r).c_str(), &BM_LuaManagerFrame1000Components));
    micro(benchmark::RegisterBenchmark(("Dispatch/baseline/" + r).c_str(), &BM_Raw1000Pcalls));
    micro(benchmark::RegisterBenchmark(("Dispatch/idle/" + r).c_str(), &BM_FrameWith1000IdleComponents));
  }
  vorlan::bench::RegisterPairs("Unpack", &BM_Unpack, &BM_Memcpy, {3000, 30000}, vorlan::bench::kDefaultPairs, micro);
  vorlan::bench::RegisterPairs("UnpackAndIndex", &BM_UnpackAndIndex, &BM_Memcpy, {30000}, vorlan::bench::kDefaultPairs,
                               micro);
  benchmark::Initialize(&argc, argv);
  LuaReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintDispatch();
  reporter.PrintRatio("Unpack of 5 MiB, 3,000 modules / memcpy", "Unpack/3000", "at least 0.5");
  reporter.PrintRatio("Unpack of 5 MiB, 30,000 modules / memcpy", "Unpack/30000", "at least 0.5");
  reporter.PrintRatio("Unpack of 5 MiB, 30,000 modules, and the first lookup (the index) / memcpy",
                      "UnpackAndIndex/30000", "none (reference)");
  for (const char* name : {"Unpack/3000", "Unpack/30000", "UnpackAndIndex/30000"}) {
    const std::string stem = name;
    const int modules = std::stoi(stem.substr(stem.find('/') + 1));
    const double ours = reporter.MedianOurs(stem), memcpy = reporter.MedianBaseline(stem);
    if (ours > 0 && memcpy > 0)  // times are in microseconds
      std::printf("%s: %.1f ns per module beyond memcpy (target at most 15 for Unpack at 30,000)\n", name,
                  (ours - memcpy) * 1000.0 / modules);
  }
  benchmark::Shutdown();
  return 0;
}
