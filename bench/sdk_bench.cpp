// One million results from four producer threads drained by the main thread in per-frame
// steps: the SDK manager's queue against a mutex-guarded std::deque in the same run; and the
// allocations of the drain itself when no Lua handler is attached.
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/allocation_counter.h"
#include "engine/core/player.h"
#include "host/platform/login_client.h"
#include "host/platform/sdk_manager.h"

namespace {

constexpr int kProducers = 4;
constexpr int kTotal = 1'000'000;

struct LockedDeque {
  std::mutex mutex;
  std::deque<Tarrow::AdReadyEventArgs> items;
  void push(const Tarrow::AdReadyEventArgs& e) {
    std::lock_guard lock(mutex);
    items.push_back(e);
  }
  bool try_pop(Tarrow::AdReadyEventArgs& out) {
    std::lock_guard lock(mutex);
    if (items.empty()) return false;
    out = items.front();
    items.pop_front();
    return true;
  }
};

template <typename Queue>
void Run(benchmark::State& state, Queue& queue) {
  for (auto _ : state) {
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&queue] {
        for (int i = 0; i < kTotal / kProducers; ++i) queue.push(Tarrow::AdReadyEventArgs{(i & 1) != 0});
      });
    }
    int delivered = 0;
    Tarrow::AdReadyEventArgs item;
    while (delivered < kTotal) {  // one loop pass per frame
      while (queue.try_pop(item)) ++delivered;
    }
    for (auto& t : producers) t.join();
    benchmark::DoNotOptimize(delivered);
  }
  state.SetItemsProcessed(state.iterations() * kTotal);
}

void BM_SdkQueue(benchmark::State& state) {
  tbb::concurrent_queue<Tarrow::AdReadyEventArgs> queue;
  Run(state, queue);
}
BENCHMARK(BM_SdkQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutexDeque(benchmark::State& state) {
  LockedDeque queue;
  Run(state, queue);
}
BENCHMARK(BM_MutexDeque)->Unit(benchmark::kMillisecond)->UseRealTime();

// The manager's drain with results queued and only the empty handlers attached.
void BM_DrainAllocations(benchmark::State& state) {
  engine::Player player;
  auto* object = engine::SceneObject::Create("SDKManager");
  auto* sdk = object->AddComponent<Tarrow::SDKManager>();
  sdk->Drain();  // the first drain creates the sign-in client
  std::uint64_t allocations = 0, delivered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 1000; ++i) sdk->adReadyEventArgsQueue.push(Tarrow::AdReadyEventArgs{true});
    state.ResumeTiming();
    const std::uint64_t before = vorlan::bench::CppAllocations();
    sdk->Drain();
    allocations += vorlan::bench::CppAllocations() - before;
    delivered += 1000;
  }
  state.counters["allocs_per_event"] = static_cast<double>(allocations) / static_cast<double>(delivered);
}
BENCHMARK(BM_DrainAllocations);

}  // namespace

BENCHMARK_MAIN();
