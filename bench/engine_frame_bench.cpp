// Cost of the frame loop per behaviour, and heap allocations per frame in steady state.
//
// BM_FrameLoop steps a player with N behaviours whose Update does a little work;
// BM_RawVirtualLoop is the baseline: the same behaviours called through a plain vector in the
// same run. The "allocs_per_frame" counter comes from a replaced operator new and must be 0.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"
#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"

namespace {

class Spin : public engine::Behaviour {
 public:
  float angle = 0;
  void Tick() { angle += 0.5f; }

 protected:
  void Update() override { Tick(); }
};

void BM_FrameLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto clockOwned = std::make_unique<engine::ManualClock>();
  engine::ManualClock* clock = clockOwned.get();
  engine::Player player(std::move(clockOwned));
  for (int i = 0; i < count; ++i) engine::SceneObject::Create("spin")->AddComponent<Spin>();
  for (int i = 0; i < 3; ++i) {  // start steps and first frames
    clock->Advance(1.0 / 60);
    player.Step();
  }
  long long frames = 0;
  const long long before = static_cast<long long>(vorlan::bench::CppAllocations());
  for (auto _ : state) {
    clock->Advance(1.0 / 60);
    player.Step();
    ++frames;
  }
  const long long allocs = static_cast<long long>(vorlan::bench::CppAllocations()) - before;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
  state.counters["ns_per_behaviour"] =
      benchmark::Counter(static_cast<double>(frames) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RawVirtualLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  engine::Player player(std::make_unique<engine::ManualClock>());
  std::vector<Spin*> spins;
  for (int i = 0; i < count; ++i) spins.push_back(engine::SceneObject::Create("spin")->AddComponent<Spin>());
  long long frames = 0;
  for (auto _ : state) {
    for (Spin* s : spins) s->Tick();
    benchmark::ClobberMemory();
    ++frames;
  }
  state.counters["ns_per_behaviour"] =
      benchmark::Counter(static_cast<double>(frames) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FrameLoop)->Arg(10000);
BENCHMARK(BM_RawVirtualLoop)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
