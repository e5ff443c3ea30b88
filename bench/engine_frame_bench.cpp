// Cost of the frame loop per behaviour, and heap allocations per frame in steady state.
//
// FrameLoop steps a player with N behaviours that override Update only (a little work each);
// the baseline is what a plain engine loop does with the same objects: three virtual hook calls
// (Update, LateUpdate, FixedUpdate, two of them empty) over the separately allocated
// behaviours, in the order they were created. Each figure is the median of interleaved pairs.
// "allocs_per_frame" comes from a replaced operator new and must be 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"

namespace {

class Spin : public engine::Behaviour {
 public:
  float angle = 0;

 protected:
  void Update() override { angle += 0.5f; }
};

// The same object shape as a behaviour with all three hooks virtual, as a plain loop sees it.
// The hooks are kept out of line: inlined into the loop, the compiler would devirtualise and
// drop the empty ones, which no engine calling through a base pointer can do.
class PlainHooks {
 public:
  virtual ~PlainHooks() = default;
  [[gnu::noinline]] virtual void Update() {}
  [[gnu::noinline]] virtual void LateUpdate() {}
  [[gnu::noinline]] virtual void FixedUpdate() {}
};
class PlainSpin : public PlainHooks {
 public:
  float angle = 0;
  [[gnu::noinline]] void Update() override { angle += 0.5f; }
  // Room for what an engine object carries beside its state, so both sides touch as many
  // cache lines per object.
  char payload[sizeof(Spin) > sizeof(float) + sizeof(void*) ? sizeof(Spin) - sizeof(float) - sizeof(void*) : 1] = {};
};

void SetCounters(benchmark::State& state, long long frames, long long count, long long allocs) {
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
  state.counters["ns_per_behaviour"] =
      benchmark::Counter(static_cast<double>(frames) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void FrameLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto clockOwned = std::make_unique<engine::ManualClock>();
  engine::ManualClock* clock = clockOwned.get();
  engine::Player player(std::move(clockOwned));
  player.SetFixedDeltaTime(1.0 / 60);  // one fixed step a frame, as the baseline makes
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
  SetCounters(state, frames, count, static_cast<long long>(vorlan::bench::CppAllocations()) - before);
}

void PlainVirtualLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<PlainHooks>> objects;
  for (int i = 0; i < count; ++i) objects.push_back(std::make_unique<PlainSpin>());
  long long frames = 0;
  for (auto _ : state) {
    for (auto& o : objects) o->FixedUpdate();
    for (auto& o : objects) o->Update();
    for (auto& o : objects) o->LateUpdate();
    benchmark::ClobberMemory();
    ++frames;
  }
  SetCounters(state, frames, count, 0);
}

}  // namespace

int main(int argc, char** argv) {
  vorlan::bench::RegisterPairs("FrameLoop", &FrameLoop, &PlainVirtualLoop, {10000, 100000});
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("frame with 10,000 Update-only behaviours / three-hook virtual loop", "FrameLoop/10000",
                      "none; the targets are the ns figures below");
  reporter.PrintRatio("frame with 100,000 Update-only behaviours / three-hook virtual loop", "FrameLoop/100000",
                      "none; the targets are the ns figures below");
  const double ns10k = reporter.MedianOurs("FrameLoop/10000") / 10000;
  const double ns100k = reporter.MedianOurs("FrameLoop/100000") / 100000;
  if (ns10k > 0 && ns100k > 0) {
    std::printf("ns per behaviour: %.2f at 10,000 (target at most 4), %.2f at 100,000: %.2fx (target at most 1.5)\n",
                ns10k, ns100k, ns100k / ns10k);
    std::printf("allocations per frame: %.0f (target 0)\n", reporter.Counter("FrameLoop/10000", "allocs_per_frame"));
  }
  benchmark::Shutdown();
  return 0;
}
