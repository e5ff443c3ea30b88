// Cost of the test-build overlays per frame, and heap allocations per frame.
//
// Overlays steps 10,000 frames of a player holding InGameProfiler, PerformanceInfo (frame rate,
// threads and memory texts) and FPS; the frame time alternates between 1/60 s and 1/30 s and the
// profiler closes its window every frame, so the frame-rate texts change every frame. The memory
// text is not refreshed (its period is far away). The baseline steps the same frames with three
// empty behaviours.
//
// RefreshFrames makes every frame a memory refresh (period 0); its baseline is the two bare
// reads a refresh makes, the resident set (statm through pread) and the heap in use (mallinfo2).
// StampOverlay steps frames with the stamp overlay on and records its draw list each frame, as
// a test build's host does (only its allocations are a target).
// "allocs_per_frame" comes from a replaced operator new and must be 0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench/allocation_counter.h"
#include "bench/paired.h"
#include "engine/core/clock.h"
#include "engine/core/gui.h"
#include "engine/core/player.h"
#include "engine/core/scene_object.h"
#include "engine/core/system_info.h"
#include "engine/ui/text.h"
#include "host/diagnostics/in_game_profiler.h"
#include "host/diagnostics/performance_info.h"
#include "host/diagnostics/time_stamp.h"
#include "host/diagnostics/time_stamp_window.h"

namespace {

constexpr int kFrames = 10000;

class Empty : public engine::Behaviour {
 protected:
  void Update() override {}
};

engine::Text* AddText(const char* name, engine::SceneObject* parent) {
  auto* holder = engine::SceneObject::Create(name);
  if (parent) holder->transform().SetParent(&parent->transform());
  return holder->AddComponent<engine::Text>();
}

// Builds the overlays in the running player's scene.
void BuildOverlays(float memCheckTime) {
  engine::SceneObject::Create("Profiler")->AddComponent<InGameProfiler>()->m_fpsCheckInterval = 0.0f;
  auto* root = engine::SceneObject::Create("PerformanceInfo");
  auto* memThread = engine::SceneObject::Create("MemThread");
  memThread->transform().SetParent(&root->transform());
  auto* info = root->AddComponent<PerformanceInfo>();
  info->m_fpsText = AddText("Fps", root);
  info->m_memText = AddText("Mem", memThread);
  info->m_threadText = AddText("Threads", memThread);
  info->m_memThreadInfo = memThread;
  info->m_memCheckTime = memCheckTime;
  AddText("FpsLabel", nullptr)->sceneObject().AddComponent<FPS>();
}

long long Allocations() { return static_cast<long long>(vorlan::bench::CppAllocations()); }

void SetCounters(benchmark::State& state, long long allocs) {
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / frames;
  state.counters["ns_per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Steps kFrames frames per iteration with alternating frame times, after warm-up frames that
// run the start steps and size the texts' buffers.
void StepFrames(benchmark::State& state, engine::Player& player, engine::ManualClock& clock) {
  auto frame = [&](int i) {
    clock.Advance(i % 2 ? 1.0 / 30 : 1.0 / 60);
    player.Step();
    if (engine::Gui::drawerCount() > 0) engine::Gui::Render();
  };
  for (int i = 0; i < 8; ++i) frame(i);
  const long long before = Allocations();
  for (auto _ : state)
    for (int i = 0; i < kFrames; ++i) frame(i);
  SetCounters(state, Allocations() - before);
}

template <typename Build>
void RunPlayer(benchmark::State& state, Build build) {
  auto clockOwned = std::make_unique<engine::ManualClock>();
  engine::ManualClock* clock = clockOwned.get();
  engine::Player player(std::move(clockOwned));
  build();
  StepFrames(state, player, *clock);
}

void Overlays(benchmark::State& state) {
  RunPlayer(state, [] { BuildOverlays(1e9f); });
}

void EmptyBehaviours(benchmark::State& state) {
  RunPlayer(state, [] {
    for (const char* name : {"A", "B", "C"}) engine::SceneObject::Create(name)->AddComponent<Empty>();
  });
}

void RefreshFrames(benchmark::State& state) {
  RunPlayer(state, [] { BuildOverlays(0.0f); });
}

void StampOverlay(benchmark::State& state) {
  TimeStamp::ClearForTests();
  for (const char* label : {"Preinit", "LoadContent", "InitLua", "Hotfix"}) TimeStamp::Create(label)->End();
  RunPlayer(state, [] {
    BuildOverlays(1e9f);
    engine::SceneObject::Create("Stamps")->AddComponent<TimeStampWindow>();
  });
  TimeStamp::ClearForTests();
}

void BareMemoryReads(benchmark::State& state) {
  for (auto _ : state)
    for (int i = 0; i < kFrames; ++i) {
      benchmark::DoNotOptimize(engine::ProcessMemory::ResidentBytes());
      benchmark::DoNotOptimize(engine::ProcessMemory::HeapInUseBytes());
    }
  SetCounters(state, 0);
}

void Tune(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); }

}  // namespace

int main(int argc, char** argv) {
  vorlan::bench::RegisterPairs("Overlays", &Overlays, &EmptyBehaviours, {}, vorlan::bench::kDefaultPairs, Tune);
  vorlan::bench::RegisterPairs("RefreshFrames", &RefreshFrames, &BareMemoryReads, {}, vorlan::bench::kDefaultPairs,
                               Tune);
  vorlan::bench::RegisterPairs("StampOverlay", &StampOverlay, &EmptyBehaviours, {}, vorlan::bench::kDefaultPairs,
                               Tune);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto slowdown = [&](const char* what, const char* stem, double target) {
    const double ratio = reporter.MedianRatio(stem);
    if (ratio <= 0) return;
    reporter.PrintRatio(what, stem, "inverse; see the line below");
    std::printf("  %s costs %.2fx its baseline (target at most %.1fx), %.1f ns a frame against %.1f ns\n", stem,
                1.0 / ratio, target, reporter.MedianOurs(stem) * 1e6 / kFrames,
                reporter.MedianBaseline(stem) * 1e6 / kFrames);
  };
  slowdown("three empty behaviours / overlays without a memory refresh", "Overlays", 3.0);
  slowdown("bare statm + mallinfo2 reads / overlay refresh frames", "RefreshFrames", 1.5);
  std::printf("allocations per frame: %.3f without refresh, %.3f refreshing, %.3f with the stamp overlay drawn "
              "(target 0)\n",
              reporter.Counter("Overlays", "allocs_per_frame"), reporter.Counter("RefreshFrames", "allocs_per_frame"),
              reporter.Counter("StampOverlay", "allocs_per_frame"));
  benchmark::Shutdown();
  return 0;
}
