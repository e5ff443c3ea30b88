// Cost of stepping running tweens, and heap allocations per frame in steady state.
//
// Tweens steps a player whose only work is N endless yoyo position tweens (out-quad, 1 s) on N
// transforms. The baseline is the least a frame must do for the same motion: a plain loop over
// the same handles that advances each elapsed time, finds the loop and the position in it, eases
// it and writes the position through the resolved handle. Each figure is the median of
// interleaved pairs. "allocs_per_frame" comes from a replaced operator new and must be 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/clock.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"
#include "engine/motion/shortcuts.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

std::vector<engine::Transform*> MakeTransforms(int count) {
  std::vector<engine::Transform*> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(&engine::SceneObject::Create("moving")->transform());
  return out;
}

void SetCounters(benchmark::State& state, long long frames, long long count, long long allocs) {
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0;
  state.counters["ns_per_tween"] =
      benchmark::Counter(static_cast<double>(frames) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Tweens(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  auto clockOwned = std::make_unique<engine::ManualClock>();
  engine::ManualClock* clock = clockOwned.get();
  engine::Player player(std::move(clockOwned));
  engine::Tweens::Clear();
  for (engine::Transform* t : MakeTransforms(count))
    engine::DOLocalMove(*t, {10, 5, 0}, 1).SetLoops(-1, engine::LoopType::Yoyo);
  for (int i = 0; i < 3; ++i) {  // tweens start, lists settle
    clock->Advance(kDt);
    player.Step();
  }
  long long frames = 0;
  const long long before = static_cast<long long>(vorlan::bench::CppAllocations());
  for (auto _ : state) {
    clock->Advance(kDt);
    player.Step();
    ++frames;
  }
  SetCounters(state, frames, count, static_cast<long long>(vorlan::bench::CppAllocations()) - before);
  engine::Tweens::Clear();
}

struct Raw {
  engine::Ref<engine::Transform> target;
  glm::vec3 start, change;
  double elapsed = 0;
};

void RawLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  engine::Player player(std::make_unique<engine::ManualClock>());
  std::vector<Raw> items;
  for (engine::Transform* t : MakeTransforms(count)) items.push_back(Raw{t, t->localPosition(), glm::vec3(10, 5, 0)});
  long long frames = 0;
  for (auto _ : state) {
    for (Raw& r : items) {
      r.elapsed += kDt;
      const double k = std::floor(r.elapsed);
      const double n = r.elapsed - k;
      const bool backward = static_cast<long long>(k) & 1;
      const float eased = engine::EaseValue(engine::Ease::OutQuad, static_cast<float>(backward ? 1.0 - n : n));
      if (engine::Transform* t = r.target.Get()) t->SetLocalPosition(r.start + r.change * eased);
    }
    benchmark::ClobberMemory();
    ++frames;
  }
  SetCounters(state, frames, count, 0);
}

}  // namespace

int main(int argc, char** argv) {
  vorlan::bench::RegisterPairs("Tweens", &Tweens, &RawLoop, {10000});
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("frame with 10,000 running tweens / raw eased loop over the same handles", "Tweens/10000",
                      "at least 0.667, i.e. at most 1.5x");
  const double ratio = reporter.MedianRatio("Tweens/10000");
  if (ratio > 0) std::printf("tweens cost %.2fx the raw loop (target at most 1.5)\n", 1.0 / ratio);
  std::printf("allocations per frame: %.0f (target 0)\n", reporter.Counter("Tweens/10000", "allocs_per_frame"));
  benchmark::Shutdown();
  return 0;
}
